// The expression compiler and evaluator on any text, the way the curve
// editor uses them (a table of 5 with x declared, no auto-declare, a
// 430-byte code buffer, x sampled over [0, 1)), then with auto-declare and a
// buffer cut short, and as the curve editor's fill of a curve of a size
// taken from the input. The buffers are exactly their stated size on the
// heap, so a write or read past them is the sanitizer's finding. Needs no
// window.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ops/curves.h"
#include "ops/expr/expression.h"

namespace {

bool Produced(int16_t status) {
    switch (status) {
    case ExprUnbalancedParenthesis: case ExprCommaExpected: case ExprOpenParenthesisExpected:
    case ExprTooManyVariablesInExpression: case ExprExecutionError: case ExprSyntaxError:
    case ExprUndefinedVariable: case ExprDivisionByZero: case ExprTooLong: case ExprNestedTooDeeply:
    case ExprTooManyVariables: case ExprTooComplex: case ExprTooLongIdentifier: case ExprNoErrors:
        return true;
    }
    return false;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// Compiles a copy of the text into a buffer of `capacity` and, whatever the
// status, evaluates it at a few values of x (code that failed to compile
// must not be used, but it must not fault either).
void CompileAndEvaluate(const std::string& input, size_t capacity, int16_t autoDeclare) {
    std::string text = input;
    auto code = std::make_unique<uint8_t[]>(capacity);
    ExprResetStatus();
    const int16_t status = ExprCompile(text, code.get(), capacity, autoDeclare);
    Check(Produced(status) && status == ExprStatus());
    Check(text.size() <= input.size());
    if (capacity == 0) return;
    Check(std::memchr(code.get(), 0, capacity) != nullptr);
    // Remains of a failed compile are evaluated once.
    const bool usable = status == ExprNoErrors || status == ExprExecutionError;
    for (float x : {0.0f, 0.5f, 127.0f / 128.0f, -1.0f}) {
        ExprSetValue(0, x);
        const float r = ExprEvaluate(code.get());
        Check(Produced(ExprStatus()));
        Check(r - r == 0.0f);   // never an infinity or a NaN
        if (!usable) break;
    }
}

// The curve filled from the text: nothing past the samples it reports,
// every level written a level.
void FillCurve(const std::string& input, int32_t samples) {
    auto curve = std::make_unique<uint8_t[]>(size_t(samples));
    std::memset(curve.get(), 0xA5, size_t(samples));
    const CurveFill f = CurveFromFunction(input, curve.get(), samples);
    Check(Produced(f.status) && f.filled >= 0 && f.filled <= samples);
    Check(f.status != ExprNoErrors || f.filled == samples);
    Check(f.compiled || f.filled == 0);
    for (int32_t i = f.filled; i < samples; ++i) Check(curve[size_t(i)] == 0xA5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Check(ExprInit(5) == 1);
    Check(ExprDeclare("x", 0, 0, 0, 0) == 0);
    CompileAndEvaluate(input, kExprCodeBytes, 0);
    CompileAndEvaluate(input, kExprCodeBytes, 1);
    CompileAndEvaluate(input, size % 32, 1);
    std::string again = input;
    (void)ExprCompute(again, 1);
    Check(Produced(ExprStatus()));
    ExprRelease();
    FillCurve(input, 1 + int32_t(size % 300));
    return 0;
}

// Compiling a text into the caller's code buffer. The first error ends the
// parse through an exception private to this module, caught right here, so
// no half-parsed state outlives it; the code then holds what was emitted
// before the error, followed by the end byte.
//
// The buffer is never written past its capacity: the code of a text grows
// faster than the text (a one-digit number and an operator take 6 bytes), so
// 255 characters can need more than the 430 bytes the curve editor gives.
#include <algorithm>
#include <bit>

#include "ops/expr/expr_internal.h"

namespace expr {

namespace {

struct CompileError {};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void Fail(int16_t status) {
    Status = status;
    throw CompileError{};
}

void CodeWriter::Append(Bytes bytes, size_t n) {
    if (capacity_ - length_ <= n) Fail(ExprTooLong);   // the end byte must still fit
    std::copy(bytes.b, bytes.b + n, code_ + length_);
    length_ += n;
}

void CodeWriter::EmitLiteral(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    Append({kPushLiteral, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)}, 5);
}

void CodeWriter::EmitEnd() {
    if (length_ < capacity_) code_[length_] = kEnd;
}

}  // namespace expr

using namespace expr;

int16_t ExprCompile(std::string& text, uint8_t* code, size_t capacity, int16_t autoDeclare) {
    std::erase_if(text, IsBlank);
    if (!code || capacity == 0) {
        Status = ExprTooLong;
        return Status;
    }
    CodeWriter out(code, capacity);
    Lexer in(text);
    try {
        ParseExpression(in, out, autoDeclare != 0);
        if (!in.AtTextEnd()) Status = ExprSyntaxError;
    } catch (const CompileError&) {
        // The status says why.
    }
    out.EmitEnd();
    return Status;
}

float ExprCompute(std::string& text, int16_t autoDeclare) {
    ExprResetStatus();
    uint8_t code[kExprCodeBytes];
    const int16_t status = ExprCompile(text, code, sizeof code, autoDeclare);
    if (status != ExprNoErrors && status != ExprExecutionError) return 0.0f;
    return ExprEvaluate(code);
}

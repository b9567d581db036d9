// Running compiled code on a stack of 20 floats, and the function table.
//
// Each operation computes in double and rounds its result to single
// precision as it is pushed. A pushed value that is infinite or not a
// number is how the math library and the floating-point unit report a
// domain, singularity or range error here: it becomes 0 with status 4 and
// the evaluation goes on, so the caller sees the status without any box.
//
// Code from ExprCompile is well formed. Code that is not (a failed compile's
// remains, a variable index beyond the table after it was replaced) ends the
// evaluation with status 4 rather than reading outside the stack or table.
#include <bit>
#include <cmath>

#include "ops/expr/expr_internal.h"

namespace expr {

namespace {

float Stack[kExprStackEntries];
int Count = 0;
bool Running = false;   // false once the evaluation has to end

void Stop(int16_t status) {
    Status = status;
    Running = false;
}

void Push(float value) {
    if (!std::isfinite(value)) {
        Status = ExprExecutionError;
        value = 0.0f;
    }
    if (Count >= kExprStackEntries) {
        Stop(ExprTooComplex);
        return;
    }
    Stack[Count++] = value;
}

void Push(double value) { Push(float(value)); }

float Pop() {
    if (Count == 0) {
        Stop(ExprExecutionError);
        return 0.0f;
    }
    return Stack[--Count];
}

// A library result that is not finite: the function gives 0 instead.
float Library(double value) {
    const float f = float(value);
    if (std::isfinite(f)) return f;
    Status = ExprExecutionError;
    return 0.0f;
}

double Arg() { return double(Pop()); }

// Both logarithms in single precision, then their quotient.
double Log() {
    const float base = Library(std::log(Pop()));
    const float value = Library(std::log(Pop()));
    return double(value) / double(base);
}
double Ln() { return std::log(Arg()); }
double Exp() { return std::exp(Arg()); }
double Sin() { return std::sin(Arg()); }
double Cos() { return std::cos(Arg()); }
double Tan() { return std::tan(Arg()); }
double Cotg() { return 1.0 / std::tan(Arg()); }
double Sec() { return 1.0 / std::cos(Arg()); }
double Cosec() { return 1.0 / std::sin(Arg()); }
double Atan() { return std::atan(Arg()); }
double Asin() { return std::asin(Arg()); }
double Acos() { return std::acos(Arg()); }
double Abs() { return std::fabs(Arg()); }
double Sinh() { return std::sinh(Arg()); }
double Cosh() { return std::cosh(Arg()); }
double Tanh() { return std::tanh(Arg()); }

float ReadFloat(const uint8_t* p) {
    return std::bit_cast<float>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

// The index of a function is its place here, stored in the code.
const Function kFunctions[kFunctionCount] = {
    {"Log", 2, Log},     {"Ln", 1, Ln},       {"Exp", 1, Exp},     {"Sin", 1, Sin},
    {"Cos", 1, Cos},     {"Tan", 1, Tan},     {"Cotg", 1, Cotg},   {"Sec", 1, Sec},
    {"Cosec", 1, Cosec}, {"Atan", 1, Atan},   {"Asin", 1, Asin},   {"Acos", 1, Acos},
    {"Abs", 1, Abs},     {"Sinh", 1, Sinh},   {"Cosh", 1, Cosh},   {"Tanh", 1, Tanh},
};

int FindFunction(std::string_view name) {
    for (int i = 0; i < kFunctionCount; ++i)
        if (SameName(name, kFunctions[i].name)) return i;
    return -1;
}

}  // namespace expr

using namespace expr;

float ExprEvaluate(const uint8_t* code) {
    Status = ExprNoErrors;
    Count = 0;
    Running = code != nullptr;
    if (!Running) Status = ExprExecutionError;
    const uint8_t* pc = code;
    while (Running) {
        const uint8_t op = *pc++;
        switch (op) {
        case kEnd:
            if (Count == 0) Stop(ExprExecutionError);
            else return Stack[0];
            break;
        case kPushVariable: {
            const uint8_t index = *pc++;
            if (index >= Variables.count) Stop(ExprExecutionError);
            else Push(Variables.records[index].value);
            break;
        }
        case kCallFunction: {
            const uint8_t index = *pc++;
            if (index >= kFunctionCount) Stop(ExprExecutionError);
            else Push(kFunctions[index].routine());
            break;
        }
        case kPushLiteral:
            Push(ReadFloat(pc));
            pc += 4;
            break;
        case kNot: Push(Pop() == 0.0f ? 1.0f : 0.0f); break;
        case kNegate: Push(-Pop()); break;
        case kAssign: {
            // The push of the variable that follows is executed next.
            const float v = Pop();
            if (pc[0] != kPushVariable || pc[1] >= Variables.count) Stop(ExprExecutionError);
            else Variables.records[pc[1]].value = v;
            break;
        }
        case '?': {
            const float f = Pop(), t = Pop(), c = Pop();
            Push(c != 0.0f ? t : f);
            break;
        }
        default: {
            const float b = Pop(), a = Pop();
            if (!Running) break;
            switch (op) {
            case '+': Push(double(a) + double(b)); break;
            case '-': Push(double(a) - double(b)); break;
            case '*': Push(double(a) * double(b)); break;
            case '/':
                if (b == 0.0f) Stop(ExprDivisionByZero);
                else Push(double(a) / double(b));
                break;
            case '%': {
                // The remainder of the floors, with the sign of the first,
                // as 16-bit integers give it; computed on the floors
                // themselves so that no value outside 16 bits faults. A
                // divisor whose floor is 0 divides by zero.
                const double divisor = std::floor(double(b));
                if (divisor == 0.0) Stop(ExprDivisionByZero);
                else Push(float(std::fmod(std::floor(double(a)), divisor)) + 0.0f);
                break;
            }
            case '^': Push(std::pow(double(a), double(b))); break;
            case '<': Push(a < b ? 1.0f : 0.0f); break;
            case '>': Push(a > b ? 1.0f : 0.0f); break;
            case kLessOrEqual: Push(a <= b ? 1.0f : 0.0f); break;
            case kGreaterOrEqual: Push(a >= b ? 1.0f : 0.0f); break;
            case kEqual: Push(a == b ? 1.0f : 0.0f); break;
            case kNotEqual: Push(a != b ? 1.0f : 0.0f); break;
            case kAnd: Push(a != 0.0f && b != 0.0f ? 1.0f : 0.0f); break;
            case kOr: Push(a != 0.0f || b != 0.0f ? 1.0f : 0.0f); break;
            default: Stop(ExprExecutionError); break;
            }
        }
        }
    }
    return 0.0f;
}

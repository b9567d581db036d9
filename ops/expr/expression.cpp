// The evaluator's state: the status with its message table and the variable
// table. Only one evaluator exists, so the state is this module's own.
#include <cstring>
#include <new>

#include "ops/expr/expr_internal.h"

namespace expr {

int16_t Status = ExprNoErrors;
VariableTable Variables;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A name as the table keeps it: at most 32 characters, no trailing blanks.
std::string_view Stored(std::string_view name) {
    name = name.substr(0, kExprNameChars);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

// Euclidean, so that a negative index also names a variable.
ExprVariable* At(int16_t index) {
    const int count = Variables.count;
    if (count <= 0) return nullptr;
    return &Variables.records[((index % count) + count) % count];
}

const char* const kMessages[] = {
    "Unbalanced Parenthesis",
    "Comma expected",
    "Open Parenthesis expected",
    "Too many variables in expression",
    "Execution Error",
    "Syntax Error",
    "Undefined Function",
    "Undefined Variable",
    "Division by Zero",
    "Overflow",
    "Expression too Long",
    "Expression too Complex",
    "Too Many Variables",
    "Expression too Complex",
    "Too Long Identifier",
    "No Errors",
};
static_assert(sizeof kMessages / sizeof kMessages[0] == ExprNoErrors + 1, "one text per status code");

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

int FindVariable(std::string_view name) {
    name = Stored(name);
    for (int i = 0; i < Variables.count; ++i)
        if (SameName(Variables.records[i].name, name)) return i;
    return -1;
}

}  // namespace expr

using namespace expr;

// The math library reports its errors through the results it returns (an
// infinity or a NaN), which the evaluator tests; no trap or signal handler
// is installed, so the floating-point mode of the rest of the program stays
// as it was.
int16_t ExprInit(int16_t capacity) {
    ExprRelease();
    Status = ExprNoErrors;
    if (capacity < 0) return 0;
    Variables.records.reset(new (std::nothrow) ExprVariable[size_t(capacity)]());
    if (!Variables.records) return 0;
    Variables.capacity = capacity;
    return 1;
}

void ExprRelease() {
    Variables.records.reset();
    Variables.capacity = 0;
    Variables.count = 0;
}

int16_t ExprDeclare(std::string_view name, float value, float minimum, float maximum, int16_t steps) {
    if (Variables.count >= Variables.capacity) {
        Status = ExprTooManyVariables;
        return -1;
    }
    ExprVariable& v = Variables.records[Variables.count];
    v = ExprVariable{};
    name = Stored(name);
    std::memcpy(v.name, name.data(), name.size());
    v.value = value;
    v.minimum = minimum;
    v.maximum = maximum;
    v.step = steps == 0 ? 0.0f : float((double(maximum) - double(minimum)) / steps);
    return Variables.count++;
}

ExprVariable* ExprFind(std::string_view name) {
    int i = FindVariable(name);
    return i < 0 ? nullptr : &Variables.records[i];
}

void ExprSetValue(int16_t index, float value) {
    if (ExprVariable* v = At(index)) v->value = value;
}

float ExprGetValue(int16_t index) {
    const ExprVariable* v = At(index);
    return v ? v->value : 0.0f;
}

void ExprSetByName(std::string_view name, float value) {
    if (ExprVariable* v = ExprFind(name)) v->value = value;
}

float ExprGetByName(std::string_view name) {
    const ExprVariable* v = ExprFind(name);
    return v ? v->value : 0.0f;
}

void ExprResetToMinimum(int16_t index) {
    if (ExprVariable* v = At(index)) v->value = v->minimum;
}

// A tenth of a step beyond the maximum absorbs the rounding of the sums, so
// that the maximum itself is still visited. A sweep downwards (negative
// step) mirrors it; a zero step would never end.
int16_t ExprAdvance(int16_t index) {
    ExprVariable* v = At(index);
    if (!v || v->step == 0.0f) return 0;
    v->value = float(double(v->value) + v->step);
    const float limit = float(double(v->maximum) + v->step / 10.0);
    return v->step > 0 ? v->value < limit : v->value > limit;
}

int16_t ExprStatus() { return Status; }

void ExprResetStatus() { Status = ExprNoErrors; }

const char* ExprMessage(int16_t code) {
    if (code < 0 || code > ExprNoErrors) return "Unknown Error";
    return kMessages[code];
}

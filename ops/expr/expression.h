// The expression evaluator behind typed mapping functions such as the f(x)
// of the RGB curves: a text is compiled once into byte code, and the code is
// evaluated many times with new variable values, which is why compiling and
// evaluating are separate steps.
//
// There is one evaluator in the program (its state is module-level): the
// variable table, the status and the evaluation stack. It never shows a
// message; every failure is a status code whose text comes from
// ExprMessage, so that a dialog shows it in its box and the converter on its
// standard error.
//
// Numbers are single precision wherever they are stored (literals in the
// code, variables, the stack, the result); one operation computes in double
// and rounds its result. A result that is infinite or not a number, and a
// domain or range error of a function (Ln(0), Asin(2), an overflowing Exp or
// power), gives 0 in its place and status 4, and evaluation goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The status codes, in the order of the message table. 3, 6 and 9 are
// never produced; 10 means the caller's code buffer was too small, 11 that
// the text nests deeper than any text of 255 characters can, 3 that a
// variable's index does not fit the byte the code keeps it in.
enum ExprStatusCode : int16_t {
    ExprUnbalancedParenthesis = 0,
    ExprCommaExpected = 1,
    ExprOpenParenthesisExpected = 2,
    ExprTooManyVariablesInExpression = 3,
    ExprExecutionError = 4,
    ExprSyntaxError = 5,
    ExprUndefinedFunction = 6,
    ExprUndefinedVariable = 7,
    ExprDivisionByZero = 8,
    ExprOverflow = 9,
    ExprTooLong = 10,
    ExprNestedTooDeeply = 11,
    ExprTooManyVariables = 12,
    ExprTooComplex = 13,
    ExprTooLongIdentifier = 14,
    ExprNoErrors = 15,
};

// The code buffer the curve editor gives the compiler. Some texts of 255
// characters need more code than that; they get status 10.
constexpr size_t kExprCodeBytes = 430;
// Entries of the evaluation stack; code that needs more is status 13.
constexpr int kExprStackEntries = 20;
// Longest variable name kept; the compiler refuses identifiers of 32
// characters or more, so a name of exactly 32 can be declared but not typed.
constexpr int kExprNameChars = 32;

struct ExprVariable {
    char name[kExprNameChars + 1];
    float value;
    // Minimum, maximum and step serve only the sweep operations.
    float minimum;
    float maximum;
    float step;
};

// Allocates a table for `capacity` variables (any previous table goes) and
// sets the status to 15. 0 when the table could not be had.
int16_t ExprInit(int16_t capacity);
// Frees the table. Code compiled against it must not be evaluated after.
void ExprRelease();

// Appends a variable; its step is (maximum - minimum) / steps, or 0 for no
// steps. Index of the new variable, or -1 with status 12 when the table is
// full. A name already declared is not looked for: the first one wins.
int16_t ExprDeclare(std::string_view name, float value, float minimum, float maximum, int16_t steps);
// Names are compared without regard to the case of a-z. nullptr if unknown.
ExprVariable* ExprFind(std::string_view name);
// The index is taken modulo the number of variables, so any index names
// one; with no variable the value is not stored and reads 0.
void ExprSetValue(int16_t index, float value);
float ExprGetValue(int16_t index);
// An unknown name stores nothing and reads 0.
void ExprSetByName(std::string_view name, float value);
float ExprGetByName(std::string_view name);
// A sweep over a variable from its minimum by its step: ExprAdvance steps
// once and tells whether the sweep goes on (the value has not passed the
// maximum by more than a tenth of a step). A zero step ends at once.
void ExprResetToMinimum(int16_t index);
int16_t ExprAdvance(int16_t index);

// Compiles `text` into `code`, never writing past `capacity` bytes; the code
// always ends with its end byte 0 (when capacity is at least 1). Blanks,
// tabs and line breaks are removed from `text` first, in place, which the
// caller sees. The status is not reset first (so call ExprResetStatus or
// ExprInit before); compiling stops at the first error. Returns the status:
// 15, or 4 when a literal is beyond single precision (the code is complete
// and its use will fail again at evaluation). With any other status the
// code must not be evaluated. With `autoDeclare` an unknown name is
// declared with value 0; without it, it is status 7.
int16_t ExprCompile(std::string& text, uint8_t* code, size_t capacity, int16_t autoDeclare);
// Runs code from ExprCompile with the current variable values; resets the
// status first. Division by zero (8) and a full stack (13) end it with 0.
float ExprEvaluate(const uint8_t* code);
// Compiles into a buffer of kExprCodeBytes and evaluates; 0 when compiling
// failed. Resets the status first.
float ExprCompute(std::string& text, int16_t autoDeclare);

int16_t ExprStatus();
void ExprResetStatus();
// The text of a status code, exactly as users see it; "Unknown Error" for
// codes outside the table.
const char* ExprMessage(int16_t code);

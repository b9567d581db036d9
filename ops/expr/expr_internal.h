// What the evaluator's files share and nobody else sees: the module state,
// the byte code's instruction bytes, the function table, and the scanner
// and code writer the parser drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ops/expr/expression.h"

namespace expr {

// ---- Module state (expression.cpp) ----

extern int16_t Status;

struct VariableTable {
    std::unique_ptr<ExprVariable[]> records;
    int16_t capacity = 0;
    int16_t count = 0;
};
extern VariableTable Variables;

// Names of functions, constants and variables match without regard to the
// case of a-z; other bytes must be equal.
bool SameName(std::string_view a, std::string_view b);
// Index of the first variable of that name, or -1.
int FindVariable(std::string_view name);

// ---- Byte code ----

// Instructions with operands. Every other instruction is the byte of its
// operator's character; the folded pairs keep the bytes users may also type.
enum Instruction : uint8_t {
    kEnd = 0,            // the result is the bottom stack entry
    kPushVariable = 1,   // + variable index
    kCallFunction = 2,   // + function index
    kPushLiteral = 3,    // + float, 4 bytes little-endian
};
constexpr uint8_t kNot = '!';
constexpr uint8_t kNegate = '~';
constexpr uint8_t kEqual = '$';
constexpr uint8_t kNotEqual = '#';
constexpr uint8_t kLessOrEqual = '"';
constexpr uint8_t kGreaterOrEqual = ';';
constexpr uint8_t kAnd = '&';
constexpr uint8_t kOr = '|';
constexpr uint8_t kAssign = '=';   // + kPushVariable and the index it stores to

// The index of a variable is one byte of code.
constexpr int kMaxCodedVariables = 256;

// ---- Functions (evaluator.cpp) ----

struct Function {
    const char* name;
    uint8_t arguments;
    // Pops its own arguments, the last one first.
    double (*routine)();
};
constexpr int kFunctionCount = 16;
extern const Function kFunctions[kFunctionCount];
// Index in kFunctions, or -1.
int FindFunction(std::string_view name);

// ---- Compiling (lexer.cpp, parser.cpp, compiler.cpp) ----

// Ends a compile at its first error: sets the status and unwinds to
// ExprCompile, which writes the end byte.
[[noreturn]] void Fail(int16_t status);

// Reads the text one character at a time. Next returns an operator token:
// the character itself, or for a folded pair ("==", "!=", ">=", "<=", "&&",
// "||") the byte that stands for it; 0 at the end of the text or at a NUL.
class Lexer {
public:
    explicit Lexer(const std::string& text) : text_(text) {}
    uint8_t Next();
    // Undoes the last Next: two characters for a folded pair, one for a
    // single character, none at the end. Only one step back is kept.
    void PushBack();
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    // True only when every character was read (a NUL inside is left over).
    bool AtTextEnd() const { return pos_ >= text_.size(); }
    // At a digit: the longest decimal number (digits, optional fraction,
    // optional exponent) converted as the C library does in the C locale.
    double Number();
    // At a letter: letters and "_".
    std::string_view Identifier();

private:
    const std::string& text_;
    size_t pos_ = 0;
    size_t last_ = 0;
};

// Appends instructions to the caller's buffer, each one whole or not at all,
// always keeping the last byte free for the end byte; an instruction that
// does not fit fails the compile with status 10.
class CodeWriter {
public:
    CodeWriter(uint8_t* code, size_t capacity) : code_(code), capacity_(capacity) {}
    void Emit(uint8_t op) { Append({op}, 1); }
    void Emit(uint8_t op, uint8_t operand) { Append({op, operand}, 2); }
    void EmitLiteral(float value);
    void EmitAssign(uint8_t variable) { Append({kAssign, kPushVariable, variable}, 3); }
    void EmitEnd();

private:
    struct Bytes { uint8_t b[5]; };
    void Append(Bytes bytes, size_t n);
    uint8_t* code_;
    size_t capacity_;
    size_t length_ = 0;
};

// Parses the whole expression grammar from the lexer's position, emitting
// as it goes; leaves the lexer after the last character it used.
void ParseExpression(Lexer& in, CodeWriter& out, bool autoDeclare);

}  // namespace expr

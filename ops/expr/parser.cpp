// The expression grammar, by recursive descent, from the lowest precedence
// to the highest; code is emitted as the parse goes, operands before their
// operator. Binary operators group to the left except "^"; a chain of
// conditionals groups to the left as well, a ? b : c ? d : e being
// (a ? b : c) ? d : e, since each branch is an or-level, not a conditional.
#include <cmath>
#include <numbers>

#include "ops/expr/expr_internal.h"

namespace expr {

namespace {

// Nesting of parentheses, arguments and unary signs. Each one takes at
// least one character, so a text of 255 characters (the longest a dialog
// lets through) never comes near this; a far longer text would otherwise
// run the recursion off the stack.
constexpr int kMaxNesting = 512;

struct Constant {
    const char* name;
    float value;
};
// Found after the functions and before the variables: a variable named e
// is never reached.
constexpr Constant kConstants[] = {
    {"e", std::numbers::e_v<float>},
    {"pi", std::numbers::pi_v<float>},
};

class Parser {
public:
    Parser(Lexer& in, CodeWriter& out, bool autoDeclare) : in_(in), out_(out), autoDeclare_(autoDeclare) {}

    void Conditional() {
        Level level(*this);
        OrLevel();
        while (in_.Next() == '?') {
            OrLevel();
            if (in_.Next() != ':') Fail(ExprSyntaxError);
            OrLevel();
            out_.Emit('?');
        }
        in_.PushBack();
    }

private:
    // One step deeper for as long as it lives.
    struct Level {
        explicit Level(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxNesting) Fail(ExprNestedTooDeeply);
        }
        ~Level() { --parser.depth_; }
        Parser& parser;
    };

    // "and" and "or" share one precedence.
    void OrLevel() {
        Relational();
        for (;;) {
            const uint8_t op = in_.Next();
            if (op != kAnd && op != kOr) break;
            Relational();
            out_.Emit(op);
        }
        in_.PushBack();
    }

    void Relational() {
        Additive();
        for (;;) {
            const uint8_t op = in_.Next();
            if (op != kEqual && op != kNotEqual && op != '>' && op != '<' && op != kGreaterOrEqual && op != kLessOrEqual) break;
            Additive();
            out_.Emit(op);
        }
        in_.PushBack();
    }

    void Additive() {
        Multiplicative();
        for (;;) {
            const uint8_t op = in_.Next();
            if (op != '+' && op != '-') break;
            Multiplicative();
            out_.Emit(op);
        }
        in_.PushBack();
    }

    void Multiplicative() {
        Power();
        for (;;) {
            const uint8_t op = in_.Next();
            if (op != '*' && op != '/' && op != '%') break;
            Power();
            out_.Emit(op);
        }
        in_.PushBack();
    }

    // All operands first, then all the operators: a ^ b ^ c = a ^ (b ^ c).
    void Power() {
        Unary();
        int powers = 0;
        while (in_.Next() == '^') {
            Unary();
            ++powers;
        }
        in_.PushBack();
        while (powers-- > 0) out_.Emit('^');
    }

    // A sign binds tighter than "^", so -2^2 is 4.
    void Unary() {
        const uint8_t op = in_.Next();
        if (op == '!' || op == '-' || op == '+') {
            Level level(*this);
            Unary();
            if (op == '!') out_.Emit(kNot);
            if (op == '-') out_.Emit(kNegate);
            return;
        }
        in_.PushBack();
        Primary();
    }

    void Primary() {
        const char c = in_.Peek();
        if (c == '(') {
            in_.Next();
            Conditional();
            if (in_.Next() != ')') Fail(ExprUnbalancedParenthesis);
        } else if (c >= '0' && c <= '9') {
            // Beyond single precision: status 4, and the infinity stays in
            // the code so that using it fails again at evaluation.
            const float value = float(in_.Number());
            if (!std::isfinite(value)) Status = ExprExecutionError;
            out_.EmitLiteral(value);
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            Name();
        } else {
            Fail(ExprSyntaxError);
        }
    }

    void Name() {
        const std::string_view name = in_.Identifier();
        if (name.size() >= kExprNameChars) Fail(ExprTooLongIdentifier);
        if (int f = FindFunction(name); f >= 0) {
            Call(f);
            return;
        }
        for (const Constant& k : kConstants) {
            if (SameName(name, k.name)) {
                out_.EmitLiteral(k.value);
                return;
            }
        }
        int v = FindVariable(name);
        if (v < 0) {
            // Blanks are gone before the parse, so "sin x" arrives as one
            // name; a name that only begins with a function's is taken as
            // that function missing its parenthesis, the likelier mistake.
            if (!autoDeclare_ && StartsWithFunction(name)) Fail(ExprOpenParenthesisExpected);
            if (!autoDeclare_) Fail(ExprUndefinedVariable);
            v = ExprDeclare(name, 0.0f, 0.0f, 0.0f, 0);
            if (v < 0) Fail(ExprTooManyVariables);
        }
        if (v >= kMaxCodedVariables) Fail(ExprTooManyVariablesInExpression);
        if (in_.Next() == kAssign) {
            Conditional();
            out_.EmitAssign(uint8_t(v));
            return;
        }
        in_.PushBack();
        out_.Emit(kPushVariable, uint8_t(v));
    }

    void Call(int f) {
        if (in_.Next() != '(') Fail(ExprOpenParenthesisExpected);
        for (int a = 0; a < kFunctions[f].arguments; ++a) {
            if (a > 0 && in_.Next() != ',') Fail(ExprCommaExpected);
            Conditional();
        }
        if (in_.Next() != ')') Fail(ExprUnbalancedParenthesis);
        out_.Emit(kCallFunction, uint8_t(f));
    }

    static bool StartsWithFunction(std::string_view name) {
        for (const Function& f : kFunctions) {
            const std::string_view fn(f.name);
            if (name.size() > fn.size() && SameName(name.substr(0, fn.size()), fn)) return true;
        }
        return false;
    }

    Lexer& in_;
    CodeWriter& out_;
    const bool autoDeclare_;
    int depth_ = 0;
};

}  // namespace

void ParseExpression(Lexer& in, CodeWriter& out, bool autoDeclare) {
    Parser(in, out, autoDeclare).Conditional();
}

}  // namespace expr

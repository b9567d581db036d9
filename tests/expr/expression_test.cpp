// The expression evaluator, driven the way the curve editor drives it:
// a table of 5 variables with x declared, a text compiled into a 430-byte
// buffer without auto-declare, then evaluated with a value of x.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "ops/expr/expression.h"

namespace {

enum Stage { Compiles, FailsToCompile };

// Nested sums 1+(1+(...(1)...)) with `parens` opening parentheses: one
// stack entry per 1.
std::string Nested(int parens) {
    std::string s;
    for (int i = 0; i < parens; ++i) s += "1+(";
    s += "1";
    s += std::string(size_t(parens), ')');
    return s;
}

std::string Letters(int n) { return std::string(size_t(n), 'a'); }

class ExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ExprInit(5), 1);
        ASSERT_EQ(ExprDeclare("x", 0, 0, 0, 0), 0);
    }
    void TearDown() override { ExprRelease(); }

    struct Outcome {
        int16_t compileStatus;
        int16_t status;   // after evaluating, or after compiling when that failed
        float value;
    };
    // The curve editor's sequence: compile on a fresh status, and on 15 or
    // 4 reset, set x and evaluate.
    Outcome Run(std::string text, float x, int16_t autoDeclare = 0) {
        uint8_t code[kExprCodeBytes];
        ExprResetStatus();
        const int16_t compiled = ExprCompile(text, code, sizeof code, autoDeclare);
        EXPECT_EQ(compiled, ExprStatus());
        if (compiled != ExprNoErrors && compiled != ExprExecutionError) return {compiled, compiled, NAN};
        ExprResetStatus();
        ExprSetValue(0, x);
        const float value = ExprEvaluate(code);
        return {compiled, ExprStatus(), value};
    }
};

TEST_F(ExprTest, ExpressionTable) {
    struct Case {
        std::string text;
        float x;
        Stage stage;
        int16_t status;
        const char* message;
        float value;
        float tolerance = 0;
    };
    const float nan = NAN;
    const Case cases[] = {
        // Precedence and grouping.
        {"2*+3+4", 0, Compiles, 15, "No Errors", 10},
        {"-2^2", 0, Compiles, 15, "No Errors", 4},
        {"2^3^2", 0, Compiles, 15, "No Errors", 512},
        {"2^-1", 0, Compiles, 15, "No Errors", 0.5f},
        {"1+2*3", 0, Compiles, 15, "No Errors", 7},
        {"8/2/2", 0, Compiles, 15, "No Errors", 2},
        {"8-2-2", 0, Compiles, 15, "No Errors", 4},
        {"!0+!3+!!3", 0, Compiles, 15, "No Errors", 2},
        {"--3", 0, Compiles, 15, "No Errors", 3},
        {"1 2", 0, Compiles, 15, "No Errors", 12},   // blanks go before the parse
        // Remainders: of the floors, with the sign of the first.
        {"7%3", 0, Compiles, 15, "No Errors", 1},
        {"-7%3", 0, Compiles, 15, "No Errors", -1},
        {"7.9%2.5", 0, Compiles, 15, "No Errors", 1},
        {"7%-3", 0, Compiles, 15, "No Errors", 1},
        {"-7.5%2", 0, Compiles, 15, "No Errors", 0},
        {"70000%3", 0, Compiles, 15, "No Errors", 1},     // beyond 16 bits
        {"-32768%-1", 0, Compiles, 15, "No Errors", 0},   // no fault
        {"7%0", 0, Compiles, 8, "Division by Zero", 0},
        {"7%0.5", 0, Compiles, 8, "Division by Zero", 0},   // a floor of 0
        // Conditionals group to the left.
        {"1?2:3", 0, Compiles, 15, "No Errors", 2},
        {"0?2:3", 0, Compiles, 15, "No Errors", 3},
        {"1?0:1?5:6", 0, Compiles, 15, "No Errors", 6},
        {"(1?2:3)?4:5", 0, Compiles, 15, "No Errors", 4},
        {"1?2", 0, FailsToCompile, 5, "Syntax Error", nan},
        // Comparisons, typed as pairs or as the bytes they stand for.
        {"1>=1", 0, Compiles, 15, "No Errors", 1},
        {"2>=3", 0, Compiles, 15, "No Errors", 0},
        {"1<=1", 0, Compiles, 15, "No Errors", 1},
        {"2<=1", 0, Compiles, 15, "No Errors", 0},
        {"1<2", 0, Compiles, 15, "No Errors", 1},
        {"1>2", 0, Compiles, 15, "No Errors", 0},
        {"1==1", 0, Compiles, 15, "No Errors", 1},
        {"1!=1", 0, Compiles, 15, "No Errors", 0},
        {"1$1", 0, Compiles, 15, "No Errors", 1},
        {"1#2", 0, Compiles, 15, "No Errors", 1},
        {"2;3", 0, Compiles, 15, "No Errors", 0},
        {"2\"3", 0, Compiles, 15, "No Errors", 1},
        {"1<2==1", 0, Compiles, 15, "No Errors", 1},
        {"x==0.5", 0.5f, Compiles, 15, "No Errors", 1},
        {"1&0", 0, Compiles, 15, "No Errors", 0},
        {"1&&2", 0, Compiles, 15, "No Errors", 1},
        {"0|0", 0, Compiles, 15, "No Errors", 0},
        {"0||3", 0, Compiles, 15, "No Errors", 1},
        {"1|0&0", 0, Compiles, 15, "No Errors", 0},   // one precedence, left to right
        // Functions and constants; names ignore case.
        {"Log(8,2)", 0, Compiles, 15, "No Errors", 3, 3e-7f},
        {"log(100, 10)", 0, Compiles, 15, "No Errors", 2, 3e-7f},
        {"SIN(0)+cOs(0)", 0, Compiles, 15, "No Errors", 1},
        {"X*2", 0.25f, Compiles, 15, "No Errors", 0.5f},
        {"pi", 0, Compiles, 15, "No Errors", 3.14159274f},
        {"PI", 0, Compiles, 15, "No Errors", 3.14159274f},
        {"e", 0, Compiles, 15, "No Errors", 2.71828175f},
        // Compile errors.
        {"sin x", 0, FailsToCompile, 2, "Open Parenthesis expected", nan},
        {"Sin", 0, FailsToCompile, 2, "Open Parenthesis expected", nan},
        {"sin(x", 0, FailsToCompile, 0, "Unbalanced Parenthesis", nan},
        {"Sin(1,2)", 0, FailsToCompile, 0, "Unbalanced Parenthesis", nan},
        {"(x", 0, FailsToCompile, 0, "Unbalanced Parenthesis", nan},
        {"Log(8)", 0, FailsToCompile, 1, "Comma expected", nan},
        {"x2", 0, FailsToCompile, 5, "Syntax Error", nan},
        {".5", 0, FailsToCompile, 5, "Syntax Error", nan},
        {"", 0, FailsToCompile, 5, "Syntax Error", nan},
        {"1+", 0, FailsToCompile, 5, "Syntax Error", nan},
        {"0x10", 0, FailsToCompile, 5, "Syntax Error", nan},   // decimal only
        {"x=", 0, FailsToCompile, 5, "Syntax Error", nan},
        {"1=2", 0, FailsToCompile, 5, "Syntax Error", nan},
        {Letters(32), 0, FailsToCompile, 14, "Too Long Identifier", nan},
        {Letters(31), 0, FailsToCompile, 7, "Undefined Variable", nan},   // past the length check
        {"y", 0, FailsToCompile, 7, "Undefined Variable", nan},
        {"sqrt(x)", -1, FailsToCompile, 7, "Undefined Variable", nan},
        // Evaluation errors: 8 and 13 end with 0, 4 gives 0 and goes on.
        {"x/0", 0.5f, Compiles, 8, "Division by Zero", 0},
        {"Ln(0)", 0, Compiles, 4, "Execution Error", 0},
        {"Ln(0)+5", 0, Compiles, 4, "Execution Error", 5},
        {"Ln(x)", -1, Compiles, 4, "Execution Error", 0},
        {"Asin(2)", 0, Compiles, 4, "Execution Error", 0},
        {"Exp(100)", 0, Compiles, 4, "Execution Error", 0},
        {"Cotg(0)", 0, Compiles, 4, "Execution Error", 0},
        {"Log(8,1)", 0, Compiles, 4, "Execution Error", 0},
        {"0^-1", 0, Compiles, 4, "Execution Error", 0},
        {"(-8)^(1/3)", 0, Compiles, 4, "Execution Error", 0},
        {"3e38*10", 0, Compiles, 4, "Execution Error", 0},
        {"1e39", 0, Compiles, 4, "Execution Error", 0},
        {"1e-50", 0, Compiles, 15, "No Errors", 0},   // underflow is no error
        {Nested(19), 0, Compiles, 15, "No Errors", 20},
        {Nested(20), 0, Compiles, 13, "Expression too Complex", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome got = Run(c.text, c.x);
        if (c.stage == FailsToCompile) {
            EXPECT_EQ(got.compileStatus, c.status);
        } else {
            EXPECT_TRUE(got.compileStatus == 15 || got.compileStatus == 4) << got.compileStatus;
            if (c.tolerance > 0) EXPECT_NEAR(got.value, c.value, c.tolerance);
            else EXPECT_EQ(got.value, c.value);
        }
        EXPECT_EQ(got.status, c.status);
        EXPECT_STREQ(ExprMessage(got.status), c.message);
    }
}

// Rounded from a double computation on the float argument, each routine in
// its place of the function table.
TEST_F(ExprTest, EveryFunctionByItsFormula) {
    struct Case { const char* text; float x; double value; };
    auto f = [](float v) { return double(v); };
    const float a = 0.3f;
    const Case cases[] = {
        {"Log(x,2)", 8.5f, double(std::log(8.5f)) / double(std::log(2.0f))},
        {"LN(x)", 8.5f, std::log(f(8.5f))},
        {"exp(x)", a, std::exp(f(a))},
        {"Sin(x)", a, std::sin(f(a))},
        {"Cos(x)", a, std::cos(f(a))},
        {"Tan(x)", a, std::tan(f(a))},
        {"Cotg(x)", a, 1 / std::tan(f(a))},
        {"Sec(x)", a, 1 / std::cos(f(a))},
        {"Cosec(x)", a, 1 / std::sin(f(a))},
        {"Atan(x)", a, std::atan(f(a))},
        {"Asin(x)", a, std::asin(f(a))},
        {"Acos(x)", a, std::acos(f(a))},
        {"Abs(x)", -a, f(a)},
        {"Sinh(x)", a, std::sinh(f(a))},
        {"Cosh(x)", a, std::cosh(f(a))},
        {"Tanh(x)", a, std::tanh(f(a))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome got = Run(c.text, c.x);
        EXPECT_EQ(got.status, ExprNoErrors);
        EXPECT_EQ(got.value, float(c.value));
    }
}

// The performance case without the clock: one compile, 256 samples of the
// same code, every one exact and without error, and the code unchanged.
TEST_F(ExprTest, CompiledOnceSampled256Times) {
    for (const char* text : {"1-x", "x*x", "x^0.5"}) {
        SCOPED_TRACE(text);
        std::string source = text;
        uint8_t code[kExprCodeBytes];
        ExprResetStatus();
        ASSERT_EQ(ExprCompile(source, code, sizeof code, 0), ExprNoErrors);
        uint8_t copy[kExprCodeBytes];
        std::memcpy(copy, code, sizeof code);
        for (int i = 0; i < 256; ++i) {
            const float x = float(i) / 256;
            ExprSetValue(0, x);
            const float got = ExprEvaluate(code);
            ASSERT_EQ(ExprStatus(), ExprNoErrors) << i;
            const double want = text[0] == '1' ? 1 - double(x) : text[1] == '*' ? double(x) * x : std::pow(double(x), 0.5);
            ASSERT_EQ(got, float(want)) << i;
        }
        EXPECT_EQ(std::memcmp(copy, code, sizeof code), 0);
    }
}

TEST_F(ExprTest, AssignmentStoresAndYields) {
    const Outcome got = Run("x=x*2", 3);
    EXPECT_EQ(got.status, ExprNoErrors);
    EXPECT_EQ(got.value, 6);
    EXPECT_EQ(ExprGetValue(0), 6);
    // The assigned value is also the operand of what follows.
    EXPECT_EQ(Run("(x=4)+x", 1).value, 8);
    EXPECT_EQ(ExprGetValue(0), 4);
}

TEST_F(ExprTest, ConstantIsFoundBeforeAVariableOfItsName) {
    ASSERT_EQ(ExprDeclare("e", 5, 0, 0, 0), 1);
    EXPECT_EQ(Run("e", 0).value, std::numbers::e_v<float>);
    EXPECT_EQ(ExprGetByName("E"), 5);
}

// Blanks of every kind leave the caller's text, which is how the dialog's
// text loses them; a NUL inside the text is a character left over.
TEST_F(ExprTest, BlanksAreRemovedInPlace) {
    std::string text = " \t1\n+\r2\v*\f3 ";
    uint8_t code[kExprCodeBytes];
    ASSERT_EQ(ExprCompile(text, code, sizeof code, 0), ExprNoErrors);
    EXPECT_EQ(text, "1+2*3");
    EXPECT_EQ(ExprEvaluate(code), 7);

    std::string withNul("1\0+2", 4);
    ExprResetStatus();
    EXPECT_EQ(ExprCompile(withNul, code, sizeof code, 0), ExprSyntaxError);
}

// The code never passes the buffer it is given, and a code that does not fit
// is status 10 with the end byte inside the buffer. "1+2" takes 12 bytes.
TEST_F(ExprTest, CodeStaysInsideTheCallersBuffer) {
    constexpr uint8_t kGuard = 0xA5;
    for (size_t capacity = 0; capacity <= 13; ++capacity) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> buffer(capacity + 8, kGuard);
        std::string text = "1+2";
        ExprResetStatus();
        const int16_t status = ExprCompile(text, buffer.data(), capacity, 0);
        EXPECT_EQ(status, capacity >= 12 ? ExprNoErrors : ExprTooLong);
        EXPECT_STREQ(ExprMessage(status), capacity >= 12 ? "No Errors" : "Expression too Long");
        for (size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << i;
        if (capacity > 0) {
            EXPECT_NE(std::memchr(buffer.data(), 0, capacity), nullptr);
            const float value = ExprEvaluate(buffer.data());   // the remains must not fault either
            if (capacity >= 12) {
                EXPECT_EQ(value, 3);
            }
        }
    }
    // A sum of n ones takes 6n bytes: 71 fit the curve editor's buffer, 72 do
    // not, and neither does a text of 255 characters.
    auto ones = [](int n) {
        std::string s = "1";
        for (int i = 1; i < n; ++i) s += "+1";
        return s;
    };
    for (int n : {71, 72, 128}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> buffer(kExprCodeBytes + 8, kGuard);
        std::string text = ones(n);
        ExprResetStatus();
        const int16_t status = ExprCompile(text, buffer.data(), kExprCodeBytes, 0);
        EXPECT_EQ(status, n == 71 ? ExprNoErrors : ExprTooLong);
        for (size_t i = kExprCodeBytes; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << i;
        if (n == 71) {
            EXPECT_EQ(ExprEvaluate(buffer.data()), 71);
        }
    }
}

// Any text of 255 characters nests within the limit; a far longer one is
// refused instead of running the parser off the stack.
TEST_F(ExprTest, NestingIsBoundedFarBeyondWhatADialogLetsThrough) {
    struct Case { std::string text; int16_t status; float value; };
    const Case cases[] = {
        {std::string(127, '(') + "1" + std::string(127, ')'), ExprNoErrors, 1},
        {std::string(254, '-') + "1", ExprNoErrors, 1},
        {std::string(126, '!') + std::string(128, '-') + "1", ExprNoErrors, 1},
        {std::string(100000, '(') + "1" + std::string(100000, ')'), ExprNestedTooDeeply, NAN},
        {std::string(100000, '-') + "1", ExprNestedTooDeeply, NAN},
        {std::string(100000, '('), ExprNestedTooDeeply, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        const Outcome got = Run(c.text, 0);
        EXPECT_EQ(got.status, c.status);
        if (c.status == ExprNoErrors) EXPECT_EQ(got.value, c.value);
        else EXPECT_STREQ(ExprMessage(got.status), "Expression too Complex");
    }
}

TEST_F(ExprTest, StatusIsResetByEvaluateAndComputeButNotByCompile) {
    std::string text = "1/0";
    uint8_t code[kExprCodeBytes];
    ASSERT_EQ(ExprCompile(text, code, sizeof code, 0), ExprNoErrors);
    EXPECT_EQ(ExprEvaluate(code), 0);
    EXPECT_EQ(ExprStatus(), ExprDivisionByZero);
    std::string good = "2";
    EXPECT_EQ(ExprCompile(good, code, sizeof code, 0), ExprDivisionByZero);   // still the old one
    EXPECT_EQ(ExprEvaluate(code), 2);
    EXPECT_EQ(ExprStatus(), ExprNoErrors);

    std::string sum = "2 * 3";
    EXPECT_EQ(ExprCompute(sum, 0), 6);
    EXPECT_EQ(ExprStatus(), ExprNoErrors);
    EXPECT_EQ(sum, "2*3");
    std::string unknown = "y+1";
    EXPECT_EQ(ExprCompute(unknown, 0), 0);
    EXPECT_EQ(ExprStatus(), ExprUndefinedVariable);
    std::string tooLong = "1";
    for (int i = 0; i < 100; ++i) tooLong += "+1";
    EXPECT_EQ(ExprCompute(tooLong, 0), 0);
    EXPECT_EQ(ExprStatus(), ExprTooLong);
}

TEST_F(ExprTest, AutoDeclareFillsTheTableThenStops) {
    std::string text = "a+b*2";
    EXPECT_EQ(ExprCompute(text, 1), 0);
    EXPECT_EQ(ExprStatus(), ExprNoErrors);
    ASSERT_NE(ExprFind("A"), nullptr);
    ASSERT_NE(ExprFind("b"), nullptr);
    ExprSetByName("a", 1);
    ExprSetByName("B", 2);
    std::string again = "a+b*2";
    EXPECT_EQ(ExprCompute(again, 1), 5);
    // x, a, b and two more fill the five places.
    std::string more = "c+d+f";
    EXPECT_EQ(ExprCompute(more, 1), 0);
    EXPECT_EQ(ExprStatus(), ExprTooManyVariables);
    EXPECT_STREQ(ExprMessage(ExprStatus()), "Too Many Variables");
    EXPECT_EQ(ExprFind("f"), nullptr);
    EXPECT_EQ(ExprDeclare("g", 0, 0, 0, 0), -1);
}

TEST_F(ExprTest, VariableTable) {
    ASSERT_EQ(ExprDeclare("Level  ", 2, 0, 0, 0), 1);
    ASSERT_EQ(ExprDeclare(std::string(40, 'L'), 3, 0, 0, 0), 2);
    EXPECT_STREQ(ExprFind("LEVEL")->name, "Level");   // trailing blanks go
    EXPECT_EQ(std::strlen(ExprFind(std::string(32, 'l'))->name), 32u);
    EXPECT_EQ(ExprFind("Lev"), nullptr);
    // Indices are taken modulo the count, negative ones included.
    ExprSetValue(4, 7);   // 4 mod 3 = 1
    EXPECT_EQ(ExprGetByName("level"), 7);
    ExprSetValue(-1, 9);   // the last one
    EXPECT_EQ(ExprGetValue(2), 9);
    // Unknown names store nothing and read 0.
    ExprSetByName("nothing", 1);
    EXPECT_EQ(ExprGetByName("nothing"), 0);

    ExprRelease();
    ExprSetValue(3, 1);   // no table: no fault
    EXPECT_EQ(ExprGetValue(3), 0);
    EXPECT_EQ(ExprInit(-1), 0);
}

TEST_F(ExprTest, SweepVisitsTheMaximum) {
    const int16_t t = ExprDeclare("t", 5, 0, 1, 4);
    ASSERT_EQ(ExprFind("t")->step, 0.25f);
    ExprResetToMinimum(t);
    std::vector<float> seen{ExprGetValue(t)};
    while (ExprAdvance(t)) seen.push_back(ExprGetValue(t));
    EXPECT_EQ(seen, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
    const int16_t still = ExprDeclare("s", 5, 0, 1, 0);
    EXPECT_EQ(ExprFind("s")->step, 0);
    EXPECT_EQ(ExprAdvance(still), 0);
}

// A variable's index is one byte of code: the 257th cannot be coded.
TEST_F(ExprTest, VariableBeyondTheCodedIndexIsRefused) {
    ExprRelease();
    ASSERT_EQ(ExprInit(300), 1);
    auto name = [](int i) { return std::string("v") + char('a' + i / 26) + char('a' + i % 26); };
    for (int i = 0; i < 257; ++i) ASSERT_EQ(ExprDeclare(name(i), float(i), 0, 0, 0), i);
    EXPECT_EQ(Run(name(255), 0).value, 255);
    const Outcome got = Run(name(256), 0);
    EXPECT_EQ(got.status, ExprTooManyVariablesInExpression);
    EXPECT_STREQ(ExprMessage(got.status), "Too many variables in expression");
}

// Code refers to variables by index: after the table is replaced, old code
// finds its variable missing and fails instead of reading outside.
TEST_F(ExprTest, StaleCodeFailsWithoutFault) {
    std::string text = "x+1";
    uint8_t code[kExprCodeBytes];
    ASSERT_EQ(ExprCompile(text, code, sizeof code, 0), ExprNoErrors);
    ExprRelease();
    ASSERT_EQ(ExprInit(5), 1);
    EXPECT_EQ(ExprEvaluate(code), 0);
    EXPECT_EQ(ExprStatus(), ExprExecutionError);
    EXPECT_EQ(ExprEvaluate(nullptr), 0);
}

TEST(ExprMessages, CodesOutsideTheTable) {
    EXPECT_STREQ(ExprMessage(16), "Unknown Error");
    EXPECT_STREQ(ExprMessage(-1), "Unknown Error");
    EXPECT_STREQ(ExprMessage(11), "Expression too Complex");
    EXPECT_STREQ(ExprMessage(13), "Expression too Complex");
}

// The desktop sets the user's locale, whose decimal sign may be a comma;
// numbers in expressions keep the point.
TEST_F(ExprTest, NumbersIgnoreTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    bool found = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) { found = true; break; }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
    const Outcome got = Run("0.5+x", 0.25f);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(got.status, ExprNoErrors);
    EXPECT_EQ(got.value, 0.75f);
}

}  // namespace

// Tone curves on plain arrays: the identity, the order constraints, the
// colour map a curve makes, and filling a curve from a typed f(x), with the
// dialog's 128 samples and the converter's 256.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "ops/curves.h"
#include "ops/expr/expression.h"

namespace {

// Checks the curve functions on vectors built here, with no window involved. The identity curve
// feeds BuildCurveMap, which turns n samples into a map of 256 levels. The order functions repair
// a curve around one sample that was just set. CurveLevel turns a value of f into a byte, and the
// fixture's tests run typed text through the expression compiler into a curve that starts out at
// 77.
std::vector<uint8_t> Identity(int32_t n) {
    std::vector<uint8_t> c(size_t(n), 0);
    FillIdentityCurve(c.data(), n);
    return c;
}

TEST(CurvesTest, TheIdentityOf128SamplesDropsOddLevelsAndOf256KeepsThemAll) {
    std::vector<uint8_t> c = Identity(128);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[127], 254);
    uint16_t map[256];
    BuildCurveMap(c.data(), 128, map);
    // With 128 samples, level a reads sample a * 128 / 256 and two neighbouring levels share it: 7
    // reads sample 3, which holds 6.
    for (int a = 0; a < 256; ++a) ASSERT_EQ(map[a], 2 * (a / 2)) << a;

    c = Identity(256);
    BuildCurveMap(c.data(), 256, map);
    for (int a = 0; a < 256; ++a) ASSERT_EQ(map[a], a) << a;

    // A curve area wider than 128 pixels: a × N passes 32767 and must not
    // wrap (a = 255, N = 300 reads sample 298).
    c = Identity(300);
    // The planted 7 stands out from the high levels around it, so reading a wrong sample for level
    // 255 would show.
    c[298] = 7;
    BuildCurveMap(c.data(), 300, map);
    EXPECT_EQ(map[255], 7);
    EXPECT_EQ(map[128], c[150]);
}

TEST(CurvesTest, OrdersMoveTheNeighboursAndNeverTheAnchor) {
    struct Case {
        const char* what;
        bool increasing;
        int32_t k;
        uint8_t level;
        std::vector<uint8_t> before, after;
    } cases[] = {
        {"increasing, a low point lowers everything before it", true, 3, 0, {0, 2, 4, 6, 8, 10}, {0, 0, 0, 0, 8, 10}},
        {"increasing, a high point raises everything after it", true, 2, 255, {0, 2, 4, 6, 8, 10},
         {0, 2, 255, 255, 255, 255}},
        {"increasing, a run carries on from the last point that stayed", true, 0, 5, {9, 1, 7, 3, 8, 2},
         {5, 5, 7, 7, 8, 8}},
        {"decreasing, a low point lowers everything after it", false, 1, 3, {10, 8, 6, 4, 2, 0}, {10, 3, 3, 3, 2, 0}},
        {"decreasing, a high point raises everything before it", false, 4, 200, {10, 8, 6, 4, 2, 0},
         {200, 200, 200, 200, 200, 0}},
        {"decreasing from the last sample", false, 5, 4, {1, 9, 3, 7, 5, 0}, {9, 9, 7, 7, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> curve = c.before;
        // The anchor takes its new level before the order is restored, and the function gets only
        // its index. With k = 0 and level 5 the curve starts as 5 1 7 3 8 2, and the largest value
        // so far is carried to the right: 5 5 7 7 8 8.
        curve[size_t(c.k)] = c.level;
        if (c.increasing) MakeCurveIncreasing(curve.data(), int32_t(curve.size()), c.k);
        else MakeCurveDecreasing(curve.data(), int32_t(curve.size()), c.k);
        EXPECT_EQ(curve, c.after);
    }
}

TEST(CurvesTest, LevelsOfAFunctionsValuesAreTruncatedAndHeldToTheByte) {
    struct Case {
        float value;
        int level;
    } cases[] = {{0.0f, 0},   {1.0f / 256, 1}, {0.5f, 128},  {0.99f, 253}, {254.9f / 256, 254}, {1.0f, 255},
                 {300.0f, 255}, {1e30f, 255},  {-1.0f, 0},   {-0.001f, 0}, {-1e30f, 0}};
    // The level is value * 256 cut down, not rounded: 0.99 gives 253.44 and so 253. The huge
    // values are here because converting a float that does not fit an integer is undefined in C++,
    // so the limits must apply before the conversion.
    for (const Case& c : cases) EXPECT_EQ(CurveLevel(c.value), c.level) << c.value;
}

class CurveFromFunctionTest : public ::testing::Test {
protected:
    // A curve of n samples, each 77 before the fill, so that a sample the
    // fill did not reach is seen.
    CurveFill Fill(const std::string& text, int32_t n = 128) {
        curve.assign(size_t(n), 77);
        return CurveFromFunction(text, curve.data(), n);
    }
    std::vector<uint8_t> curve;
};

TEST_F(CurveFromFunctionTest, FunctionsFillEverySampleFromXOverZeroToJustBelowOne) {
    CurveFill f = Fill("x");
    EXPECT_EQ(f.status, ExprNoErrors);
    EXPECT_EQ(f.filled, 128);
    // Sample i is computed at x = i / 128. Dividing and multiplying by powers of two is exact in
    // floating point, so i / 128 * 256 gives 2i with no level lost to truncation.
    EXPECT_EQ(curve, Identity(128)) << "x reproduces the identity exactly";
    EXPECT_EQ(Fill("x", 256).status, ExprNoErrors);
    EXPECT_EQ(curve, Identity(256));

    Fill("1-x");
    EXPECT_EQ(curve[0], 255) << "256 held to 255";
    EXPECT_EQ(curve[1], 254);
    EXPECT_EQ(curve[127], 2) << "(1 - 127/128) x 256: x never reaches 1";

    Fill("300");
    EXPECT_EQ(curve, std::vector<uint8_t>(128, 255));
    Fill("-1");
    EXPECT_EQ(curve, std::vector<uint8_t>(128, 0));
    Fill(" x ^ 2 ");
    EXPECT_EQ(curve[64], 64) << "(1/2)^2 x 256; blanks go before compiling";
}

TEST_F(CurveFromFunctionTest, AnErrorLeavesTheSamplesItDidNotReach) {
    struct Case {
        const char* text;
        int16_t status;
        bool compiled;
        int32_t filled;
    } cases[] = {
        {"y", ExprUndefinedVariable, false, 0},
        {"sqrt(x)", ExprUndefinedVariable, false, 0},
        {"sin x", ExprOpenParenthesisExpected, false, 0},
        {"(x", ExprUnbalancedParenthesis, false, 0},
        {"Ln(x)", ExprExecutionError, true, 0},           // Ln(0) at the first sample
        {"1/(x-0.5)", ExprDivisionByZero, true, 64},      // x = 64/128 divides by 0
        {"1e39*x", ExprExecutionError, true, 0},          // a literal beyond single precision
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CurveFill f = Fill(c.text);
        EXPECT_EQ(f.status, c.status) << ExprMessage(f.status);
        EXPECT_EQ(f.compiled, c.compiled);
        EXPECT_EQ(f.filled, c.filled);
        // The marker value must survive from the failing sample on. For 1/(x-0.5) that is index
        // 64, the first one not written.
        for (size_t i = size_t(c.filled); i < curve.size(); ++i) ASSERT_EQ(curve[i], 77) << i;
    }
    // The samples before the one that failed are the function's.
    Fill("1/(x-0.5)");
    EXPECT_EQ(curve[0], 0) << "-2 held to 0";
    // Just before the pole x - 0.5 is -1/128, so the function gives -128, which is held to 0.
    EXPECT_EQ(curve[63], 0);
    EXPECT_EQ(curve[64], 77);
}

TEST_F(CurveFromFunctionTest, TheTextLosesItsBlanksAsTheCompilerTakesThem) {
    std::string text = "1 - x";
    // FillCurveFromFunction is called directly here, so the test opens the compiler itself and
    // must pair that with ExprRelease.
    ASSERT_EQ(ExprInit(5), 1);
    std::vector<uint8_t> c(16, 0);
    // EXPECT rather than ASSERT lets the test go on to the release even when the status is wrong.
    EXPECT_EQ(FillCurveFromFunction(text, c.data(), 16).status, ExprNoErrors);
    ExprRelease();
    EXPECT_EQ(text, "1-x");
}

}  // namespace

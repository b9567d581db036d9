#include "ops/curves.h"

#include "ops/expr/expression.h"

void FillIdentityCurve(uint8_t* curve, int32_t n) {
    for (int32_t j = 0; j < n; ++j) curve[j] = uint8_t((int64_t(j) * 256) / n);
}

void MakeCurveIncreasing(uint8_t* curve, int32_t n, int32_t k) {
    if (k < 0 || k >= n) return;
    uint8_t m = curve[k];
    for (int32_t j = k + 1; j < n; ++j) {
        if (curve[j] < m) curve[j] = m;
        else m = curve[j];
    }
    m = curve[k];
    for (int32_t j = k - 1; j >= 0; --j) {
        if (curve[j] > m) curve[j] = m;
        else m = curve[j];
    }
}

void MakeCurveDecreasing(uint8_t* curve, int32_t n, int32_t k) {
    if (k < 0 || k >= n) return;
    uint8_t m = curve[k];
    for (int32_t j = k - 1; j >= 0; --j) {
        if (curve[j] < m) curve[j] = m;
        else m = curve[j];
    }
    m = curve[k];
    for (int32_t j = k + 1; j < n; ++j) {
        if (curve[j] > m) curve[j] = m;
        else m = curve[j];
    }
}

// The product a × n is taken in 64 bits: a curve area wider than 128 pixels
// would overflow a 16-bit product, and nothing limits n to 32 bits' worth
// of levels either.
void BuildCurveMap(const uint8_t* curve, int32_t n, uint16_t map[256]) {
    for (int32_t a = 0; a < 256; ++a) map[a] = n > 0 ? curve[(int64_t(a) * n) / 256] : uint16_t(a);
}

uint8_t CurveLevel(float value) {
    // In double, where value × 256 cannot overflow; the comparisons send a
    // value that is not a number to 0 as well.
    const double v = double(value) * 256.0;
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return uint8_t(v);
}

CurveFill FillCurveFromFunction(std::string& text, uint8_t* curve, int32_t n) {
    CurveFill result{ExprNoErrors, false, 0};
    const int16_t x = ExprDeclare("x", 0.0f, 0.0f, 0.0f, 0);
    if (x < 0) {
        result.status = ExprStatus();
        return result;
    }
    uint8_t code[kExprCodeBytes];
    const int16_t compiled = ExprCompile(text, code, sizeof code, 0);
    if (compiled != ExprNoErrors && compiled != ExprExecutionError) {
        result.status = compiled;
        return result;
    }
    result.compiled = true;
    ExprResetStatus();
    for (int32_t i = 0; i < n; ++i) {
        ExprSetValue(x, float(i) / float(n));
        const float r = ExprEvaluate(code);
        if (ExprStatus() != ExprNoErrors) {
            result.status = ExprStatus();
            return result;
        }
        curve[i] = CurveLevel(r);
        result.filled = i + 1;
    }
    return result;
}

CurveFill CurveFromFunction(std::string text, uint8_t* curve, int32_t n) {
    if (!ExprInit(5)) return CurveFill{kCurveNoEvaluator, false, 0};
    CurveFill result = FillCurveFromFunction(text, curve, n);
    ExprRelease();
    return result;
}

// Tone curves: what the RGB curves dialog edits and the converter's --curve
// options build. A curve of N samples gives, for input sample i (input level
// i × 256 / N), an output level of 0 to 255. The dialog's N is the width of
// its curve area in pixels, so a curve is coarser than the 256 levels it
// maps; the converter takes N = 256, where sample i is level i.
//
// Everything here is arithmetic on plain arrays: the identity, the two order
// constraints the dialog keeps while the user draws, the colour map a curve
// makes for ApplyColorMaps, and filling a curve from a typed f(x) through
// the expression evaluator.
#pragma once

#include <cstdint>
#include <string>

// Channel orders of the dialog, in the order of its radio buttons.
enum CurveOrder : int16_t { CurveOrderNone = 0, CurveOrderIncreasing = 1, CurveOrderDecreasing = 2 };

// Every sample j its own level: (j × 256) / n.
void FillIdentityCurve(uint8_t* curve, int32_t n);

// Makes the curve increasing around sample k, which keeps its level: later
// samples below it are raised to it, earlier ones above it lowered to it,
// each run carried on from the last sample that did not move.
void MakeCurveIncreasing(uint8_t* curve, int32_t n, int32_t k);
// The same for a decreasing curve: earlier samples rise to k's level, later
// ones fall to it.
void MakeCurveDecreasing(uint8_t* curve, int32_t n, int32_t k);

// The colour map of a curve: level a goes to sample (a × n) / 256, so with
// fewer than 256 samples neighbouring levels share one.
void BuildCurveMap(const uint8_t* curve, int32_t n, uint16_t map[256]);

// The level of a mapping function's value: value × 256 truncated toward
// zero and held to 0..255, so f(x) = 1 gives 255 and anything above it too.
uint8_t CurveLevel(float value);

// How filling a curve from a function went.
struct CurveFill {
    int16_t status;    // 15 when every sample was filled, else the evaluator's status
    bool compiled;     // false: the text did not compile and the curve is as it was
    int32_t filled;    // samples written, from 0 on; those after them keep their levels
};

// Fills the curve from f(x) typed in `text`, sample i from f(i / n), so x
// runs over 0, 1/n, ... (n - 1)/n and never reaches 1. The evaluator must be
// initialised (ExprInit) with no variable declared; this declares x and
// compiles without declaring other names, so any other name is "Undefined
// Variable". The text loses its blanks, as the compiler does to it. A
// compile that ends with status 4 (a literal beyond single precision) still
// fills, as the first sample then shows the failure. The first sample
// whose evaluation fails ends the fill.
CurveFill FillCurveFromFunction(std::string& text, uint8_t* curve, int32_t n);

// The same with the evaluator set up and released around it, for callers
// that have no evaluator of their own (the converter, the benchmark). When
// the evaluator's table could not be had, nothing is filled and the status
// is kCurveNoEvaluator, which the caller reports as a shortage of memory.
constexpr int16_t kCurveNoEvaluator = -1;
CurveFill CurveFromFunction(std::string text, uint8_t* curve, int32_t n);

/*
 * Recolours pictures by table look-up: each operation reduces its settings to 256 output bytes per
 * channel, then hands those tables to the shared driver, which applies them to colour-table
 * entries or pixel rows. The contrast and gamma builders only fill a caller's 16-bit map and touch
 * no picture; such a map takes effect once it is passed to MapThroughTables. Balance and
 * colour-table gamma skip that step and build their byte tables directly.
 */
#include "ops/color_maps.h"

#include <algorithm>
#include <cmath>

uint16_t RedMap[256];
uint16_t GreenMap[256];
uint16_t BlueMap[256];

namespace {

// Three byte tables, one per channel, in the order of a pixel's bytes.
struct ByteTables {
    uint8_t Blue[256], Green[256], Red[256];
};

// The per-channel table operation over colours and rows.
struct TableOp {
    const ByteTables& t;
    // The fourth byte of the target entry is left as it was.
    void Color(const plat::RGBQUAD& from, plat::RGBQUAD& to) const {
        to.rgbBlue = t.Blue[from.rgbBlue];
        to.rgbGreen = t.Green[from.rgbGreen];
        to.rgbRed = t.Red[from.rgbRed];
    }
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const {
        // Four pixels at a time: twelve independent look-ups keep the
        // loads in flight instead of waiting on each other.
        int32_t x = 0;
        // Each group is read in full before any of it is written, so source and target may be the
        // same row. A width of 10 takes two groups here and leaves two pixels to the loop below.
        for (; x + 4 <= width; x += 4, from += 12, to += 12) {
            uint8_t b0 = t.Blue[from[0]], g0 = t.Green[from[1]], r0 = t.Red[from[2]];
            uint8_t b1 = t.Blue[from[3]], g1 = t.Green[from[4]], r1 = t.Red[from[5]];
            uint8_t b2 = t.Blue[from[6]], g2 = t.Green[from[7]], r2 = t.Red[from[8]];
            uint8_t b3 = t.Blue[from[9]], g3 = t.Green[from[10]], r3 = t.Red[from[11]];
            to[0] = b0, to[1] = g0, to[2] = r0, to[3] = b1, to[4] = g1, to[5] = r1;
            to[6] = b2, to[7] = g2, to[8] = r2, to[9] = b3, to[10] = g3, to[11] = r3;
        }
        for (; x < width; ++x, from += 3, to += 3) {
            uint8_t b = t.Blue[from[0]], g = t.Green[from[1]], r = t.Red[from[2]];
            to[0] = b, to[1] = g, to[2] = r;
        }
    }
};

void RunTables(const ImageView& from, const ColorTarget& to, const ByteTables& t) {
    RunColorOperation(from, to, TableOp{t});
}

uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void MapThroughTables(const ImageView& from, const ColorTarget& to, const uint16_t* red, const uint16_t* green,
                      const uint16_t* blue) {
    ByteTables t;
    for (int i = 0; i < 256; ++i) {
        // Masking wraps instead of clamping: an entry of 256 becomes 0, not 255.
        t.Red[i] = uint8_t(red[i] & 255);
        t.Green[i] = uint8_t(green[i] & 255);
        t.Blue[i] = uint8_t(blue[i] & 255);
    }
    RunTables(from, to, t);
}

void BalanceColors(const ImageView& from, const ColorTarget& to, int16_t red, int16_t green, int16_t blue) {
    ByteTables t;
    for (int32_t i = 0; i < 256; ++i) {
        // The sum is 32-bit, so no 16-bit offset can overflow it before the clamp: 230 + 40 gives
        // 255, 20 - 40 gives 0.
        t.Red[i] = Clamp255(i + red);
        t.Green[i] = Clamp255(i + green);
        t.Blue[i] = Clamp255(i + blue);
    }
    RunTables(from, to, t);
}

void BuildContrastCurve(int16_t level, uint16_t curve[256]) {
    const int32_t c = std::clamp<int32_t>(level, -64, 64);
    if (c == 0) {
        for (int32_t j = 0; j < 256; ++j) curve[j] = uint16_t(j);
        return;
    }
    if (c == -64) {
        std::fill(curve, curve + 256, uint16_t(128));
        return;
    }
    // The general formula would fail here: y2 would be 256, and entries of 256 read as 0 once
    // masked to a byte.
    if (c == 64) {
        for (int32_t j = 0; j < 256; ++j) curve[j] = uint16_t(j < 128 ? 0 : 255);
        return;
    }
    // Three straight pieces through (A, y1) and (B, y2): the middle one
    // steeper than 1 for a positive level, flatter for a negative one.
    const int32_t a = c + 64, b = 192 - c, y1 = 64 - c, y2 = 192 + c;
    for (int32_t j = 0; j < a; ++j) curve[j] = uint16_t(((j + 1) * y1) / (a + 1));
    for (int32_t j = a; j < b; ++j) curve[j] = uint16_t(((j - a + 1) * (y2 - y1)) / (b - a + 1) + y1);
    for (int32_t j = b; j < 256; ++j) curve[j] = uint16_t(((j - b + 1) * (255 - y2)) / (256 - b) + y2);
}

float GammaOf(int16_t position) {
    // The lower limit keeps gamma at 0.01 or more, so its reciprocal stays finite.
    const int32_t p = std::clamp<int32_t>(position, -99, 300);
    return float(p + 100) / 100.0f;
}

uint8_t GammaValue(uint8_t v, float gamma) {
    double g = double(gamma);
    // Adding 0.5 before truncating rounds to nearest: 64 at gamma 2 gives 127.75, stored as 128.
    return uint8_t(int32_t(std::pow(double(v) / 255.0, 1.0 / g) * 255.0 + 0.5));
}

void BuildGammaMap(float gamma, uint16_t map[256]) {
    const float exponent = 1.0f / gamma;
    for (int32_t i = 0; i < 256; ++i) {
        const float x = float(i) / 255.0f;
        int32_t v = int32_t(std::pow(double(x), double(exponent)) * 255.0 + 0.5);
        map[i] = uint16_t(v > 255 ? 255 : v);
    }
}

void GammaColorTable(const ImageView& from, const ColorTarget& to, float red, float green, float blue) {
    // At any other depth the target is left untouched.
    if (from.Depth != 8) return;
    ByteTables t;
    for (int32_t i = 0; i < 256; ++i) {
        t.Red[i] = GammaValue(uint8_t(i), red);
        t.Green[i] = GammaValue(uint8_t(i), green);
        t.Blue[i] = GammaValue(uint8_t(i), blue);
    }
    RunTables(from, to, t);
}

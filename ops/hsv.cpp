#include "ops/hsv.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Division of a 16-bit numerator by a divisor of 1..255 as a multiplication:
// with m = floor(2^32 / d) + 1 the error of n * m / 2^32 stays below 2^-16,
// less than the 1/d that separates n / d from the next integer, so the
// quotient is exact (the tests check every numerator and divisor). The
// conversion divides twice per pixel; a hardware division would cost more
// than all the rest of the pixel.
constexpr std::array<uint64_t, 256> kReciprocal = [] {
    std::array<uint64_t, 256> r{};
    for (uint64_t d = 1; d < 256; ++d) r[d] = (uint64_t(1) << 32) / d + 1;
    return r;
}();

inline uint32_t Quotient(uint32_t n, uint32_t d) { return uint32_t((uint64_t(n) * kReciprocal[d]) >> 32); }

// Hue sector and the fraction within it, (h mod 60) * 256 / 60, per degree.
struct SectorTables {
    uint8_t Sector[360];
    uint8_t Fraction[360];
};
constexpr SectorTables kSectors = [] {
    SectorTables t{};
    for (int h = 0; h < 360; ++h) {
        t.Sector[h] = uint8_t(h / 60);
        t.Fraction[h] = uint8_t(((h % 60) * 256) / 60);
    }
    return t;
}();
static_assert(kSectors.Fraction[30] == 128 && kSectors.Fraction[359] == 251 && kSectors.Sector[359] == 5);

inline void ToHSV(uint32_t r, uint32_t g, uint32_t b, uint32_t& h, uint32_t& s, uint32_t& v) {
    if (r == g && g == b) {
        h = 0, s = 0, v = r;
        return;
    }
    const uint32_t mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const uint32_t delta = mx - mn;
    v = mx;

    // Rounded up when the remainder is at least half of max. A fully
    // saturated colour gives 256, and one whose max is 1 even 257 (half of 1
    // is 0, so its remainder of 0 rounds up): both are saturation 255.
    uint32_t n = delta << 8;
    uint32_t q = Quotient(n, mx);
    if (n - q * mx >= mx / 2) ++q;
    s = q > 255 ? 255 : q;

    // The step of hue away from the largest channel's base: 60 d / delta,
    // rounded up when the remainder is more than half of delta.
    auto step = [delta](uint32_t d) {
        uint32_t n60 = 60 * d;
        uint32_t x = Quotient(n60, delta);
        return x + (n60 - x * delta > delta / 2 ? 1 : 0);
    };
    if (r == mx) {
        if (g > b) {
            h = step(g - b);
        } else {
            uint32_t x = step(b - g);
            h = x ? 360 - x : 0;
        }
    } else if (g == mx) {
        h = b > r ? 120 + step(b - r) : 120 - step(r - b);
    } else {
        h = r > g ? 240 + step(r - g) : 240 - step(g - r);
    }
}

inline void ToRGB(uint32_t v, uint32_t s, uint32_t h, uint8_t& r, uint8_t& g, uint8_t& b) {
    if (s == 0) {
        r = g = b = uint8_t(v);
        return;
    }
    const uint32_t d = (s * v + 128) >> 8;
    const uint32_t p = v - d;
    const uint32_t t = (kSectors.Fraction[h] * d + 128) >> 8;
    switch (kSectors.Sector[h]) {
    case 0: r = uint8_t(v), g = uint8_t(p + t), b = uint8_t(p); break;
    case 1: r = uint8_t(v - t), g = uint8_t(v), b = uint8_t(p); break;
    case 2: r = uint8_t(p), g = uint8_t(v), b = uint8_t(p + t); break;
    case 3: r = uint8_t(p), g = uint8_t(v - t), b = uint8_t(v); break;
    case 4: r = uint8_t(p + t), g = uint8_t(p), b = uint8_t(v); break;
    default: r = uint8_t(v), g = uint8_t(p), b = uint8_t(v - t); break;
    }
}

// floor(h / 60) and ((h mod 60) * 256) / 60 by multiplications, for the row
// kernel, which has no vector division by a constant; checked for every hue.
constexpr int32_t SectorOf(int32_t h) { return (h * 1093) >> 16; }
constexpr int32_t FractionOf(int32_t h) { return ((h - 60 * SectorOf(h)) * 279680) >> 16; }
constexpr bool SectorsByMultiplication() {
    for (int h = 0; h < 360; ++h)
        if (SectorOf(h) != kSectors.Sector[h] || FractionOf(h) != kSectors.Fraction[h]) return false;
    return true;
}
static_assert(SectorsByMultiplication());

// The level shift of ShiftLevel as one formula, level + ((level * m + c) >> 8)
// clamped, with m and c chosen once per operation: (delta, 0) for a
// proportional decrease, (-delta, 255 delta) for a proportional increase,
// (0, 256 delta) for a plain offset (and 0 for none).
struct LevelShift {
    int32_t m = 0, c = 0;
    LevelShift(int16_t delta, bool proportional) {
        if (delta == 0) return;
        if (!proportional)
            c = 256 * delta;
        else if (delta < 0)
            m = delta;
        else
            m = -delta, c = 255 * delta;
    }
};

// ---- The row kernel ------------------------------------------------------------------
//
// A photograph has millions of pixels, each of which takes its own way
// through the conversions (which channel is largest, which hue sector), so
// branches would be mispredicted at every other pixel. The kernel works on
// eight pixels at a time in vectors of 32-bit lanes, written with the
// compiler's vector types, and turns every case into a choice by mask; the
// rules are those of ToHSV, the shifts and ToRGB, which the tests hold it to
// for every colour.

#if defined(__GNUC__)
// The helpers return vectors, but all of them are inlined: no call ever
// crosses the ABI this warns about.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
typedef int32_t Lanes __attribute__((vector_size(32)));
typedef float FloatLanes __attribute__((vector_size(32)));
constexpr int kLanes = 8;
// Each helper goes whole into the kernel compiled for each processor, so
// that its vectors stay in registers of that processor.
#define ORVIK_LANES_INLINE __attribute__((always_inline)) inline

ORVIK_LANES_INLINE Lanes Choose(const Lanes& mask, const Lanes& yes, const Lanes& no) { return (yes & mask) | (no & ~mask); }
ORVIK_LANES_INLINE Lanes Min(const Lanes& a, const Lanes& b) { return Choose(a < b, a, b); }
ORVIK_LANES_INLINE Lanes Max(const Lanes& a, const Lanes& b) { return Choose(a > b, a, b); }
ORVIK_LANES_INLINE Lanes Clamp255(const Lanes& v) { return Min(Max(v, Lanes{}), Lanes{} + 255); }
// n / d rounded down, for n in 0..65535 and d in 1..255: exact in single
// precision, since n / d is never within 2^-16 of the next integer unless
// it is one.
ORVIK_LANES_INLINE Lanes Quotient(const Lanes& n, const Lanes& d) {
    return __builtin_convertvector(__builtin_convertvector(n, FloatLanes) / __builtin_convertvector(d, FloatLanes), Lanes);
}

// Eight pixels given as their channels, adjusted in place.
ORVIK_LANES_INLINE void AdjustLanes(int32_t* __restrict red, int32_t* __restrict green, int32_t* __restrict blue,
                                    int32_t dh, LevelShift sat, LevelShift val) {
    Lanes r, g, b;
    std::memcpy(&r, red, sizeof r);
    std::memcpy(&g, green, sizeof g);
    std::memcpy(&b, blue, sizeof b);
    const Lanes zero{}, one = zero + 1;
    const Lanes mx = Max(r, Max(g, b)), mn = Min(r, Min(g, b));
    const Lanes delta = mx - mn;
    const Lanes colour = delta != zero;   // grey has hue 0 and saturation 0
    const Lanes mx1 = Max(mx, one), delta1 = Max(delta, one);

    // Rounding up at a remainder of at least half of max is rounding down
    // with max less half of max added first; for the hue step, rounding up
    // at a remainder of more than half of delta, that less one.
    Lanes s = Min(Quotient((delta << 8) + ((mx1 + 1) >> 1), mx1), zero + 255) & colour;

    const Lanes redMax = r == mx, greenMax = (g == mx) & ~redMax;
    const Lanes diff = Choose(redMax, g - b, Choose(greenMax, b - r, r - g));
    const Lanes base = Choose(redMax, zero, Choose(greenMax, zero + 120, zero + 240));
    const Lanes up = diff > zero;
    const Lanes step = Quotient(60 * Choose(up, diff, -diff) + ((delta1 + 1) >> 1) - 1, delta1);
    Lanes h = base + Choose(up, step, -step);
    h += 360 & (h < zero);
    h &= colour;

    h += dh;
    h += 359 & (h < zero);
    h -= 359 & (h > zero + 359);
    s = Clamp255(s + ((s * sat.m + sat.c) >> 8));
    const Lanes v = Clamp255(mx + ((mx * val.m + val.c) >> 8));

    // Saturation 0 needs no case of its own: d and t are then 0.
    const Lanes d = (s * v + 128) >> 8, p = v - d;
    const Lanes sector = (h * 1093) >> 16;
    const Lanes t = ((((h - 60 * sector) * 279680) >> 16) * d + 128) >> 8;
    // In each sector one channel is v, one is p and the third lies between:
    // rising (p + t) in the even sectors, falling (v - t) in the odd ones.
    // Red is v in sectors 5 and 0 and p in 2 and 3, green v in 1 and 2 and
    // p in 4 and 5, blue v in 3 and 4 and p in 0 and 1.
    const Lanes mid = Choose((sector & 1) != zero, v - t, p + t);
    const Lanes s0 = sector == zero, s1 = sector == one, s2 = sector == zero + 2;
    const Lanes s3 = sector == zero + 3, s4 = sector == zero + 4, s5 = sector == zero + 5;
    // A black pixel keeps (0, 0, 0) whatever the offsets.
    const Lanes keep = mx != zero;
    const Lanes nr = Choose(s5 | s0, v, Choose(s2 | s3, p, mid)) & keep;
    const Lanes ng = Choose(s1 | s2, v, Choose(s4 | s5, p, mid)) & keep;
    const Lanes nb = Choose(s3 | s4, v, Choose(s0 | s1, p, mid)) & keep;
    std::memcpy(red, &nr, sizeof nr);
    std::memcpy(green, &ng, sizeof ng);
    std::memcpy(blue, &nb, sizeof nb);
}

// A row, a piece at a time: its pixels into three arrays of channels and
// back (plain loops, which the compiler vectorises with its own shuffles),
// the arithmetic on the arrays in between.
ORVIK_VECTOR_KERNEL void AdjustRow(const uint8_t* __restrict from, uint8_t* __restrict to, int32_t width, int32_t dh,
                                   LevelShift sat, LevelShift val) {
    constexpr int32_t kPiece = 64;
    alignas(32) int32_t red[kPiece], green[kPiece], blue[kPiece];
    for (int32_t x = 0; x < width; x += kPiece) {
        const uint8_t* s = from + 3 * int64_t(x);
        uint8_t* d = to + 3 * int64_t(x);
        const int32_t n = std::min(kPiece, width - x);
        if (n == kPiece) {
            for (int32_t i = 0; i < kPiece; ++i) blue[i] = s[3 * i], green[i] = s[3 * i + 1], red[i] = s[3 * i + 2];
        } else {
            for (int32_t i = 0; i < kPiece; ++i) blue[i] = green[i] = red[i] = 0;
            for (int32_t i = 0; i < n; ++i) blue[i] = s[3 * i], green[i] = s[3 * i + 1], red[i] = s[3 * i + 2];
        }
        for (int32_t i = 0; i < kPiece; i += kLanes) AdjustLanes(red + i, green + i, blue + i, dh, sat, val);
        if (n == kPiece) {
            for (int32_t i = 0; i < kPiece; ++i)
                d[3 * i] = uint8_t(blue[i]), d[3 * i + 1] = uint8_t(green[i]), d[3 * i + 2] = uint8_t(red[i]);
        } else {
            for (int32_t i = 0; i < n; ++i)
                d[3 * i] = uint8_t(blue[i]), d[3 * i + 1] = uint8_t(green[i]), d[3 * i + 2] = uint8_t(red[i]);
        }
    }
}

// One adjustment as three tables: a new hue per hue, a new saturation per
// saturation, a new value per value. The per-pixel work is then the two
// conversions and three look-ups.
struct AdjustOp {
    uint16_t hue[360];
    uint8_t sat[256];
    uint8_t val[256];

    void Pixel(uint8_t& r, uint8_t& g, uint8_t& b) const {
        uint32_t h, s, v;
        ToHSV(r, g, b, h, s, v);
        ToRGB(val[v], sat[s], hue[h], r, g, b);
    }
    void Color(const plat::RGBQUAD& from, plat::RGBQUAD& to) const {
        uint8_t r = from.rgbRed, g = from.rgbGreen, b = from.rgbBlue;
        Pixel(r, g, b);
        to.rgbRed = r, to.rgbGreen = g, to.rgbBlue = b;
    }
    // The pixels of a 24-bit picture go through the row kernel, which gives
    // the same as Pixel for every colour but black.
    int32_t dh;
    LevelShift satShift, valShift;
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const {
        UnaliasedRow(from, to, width,
                     [this](const uint8_t* s, uint8_t* d, int32_t w) { AdjustRow(s, d, w, dh, satShift, valShift); });
    }
};

}  // namespace

void RGBToHSV(uint8_t red, uint8_t green, uint8_t blue, int16_t& hue, uint8_t& saturation, uint8_t& value) {
    uint32_t h, s, v;
    ToHSV(red, green, blue, h, s, v);
    hue = int16_t(h), saturation = uint8_t(s), value = uint8_t(v);
}

void HSVToRGB(uint8_t value, uint8_t saturation, int16_t hue, uint8_t& red, uint8_t& green, uint8_t& blue) {
    int32_t h = hue % 360;
    if (h < 0) h += 360;
    ToRGB(value, saturation, uint32_t(h), red, green, blue);
}

int16_t ShiftHue(int16_t hue, int16_t dh) {
    if (dh == 0) return hue;
    int32_t h = int32_t(hue) + std::clamp<int32_t>(dh, -359, 359);
    if (h < 0)
        h += 359;
    else if (h > 359)
        h -= 359;
    return int16_t(h);
}

uint8_t ShiftLevel(uint8_t level, int16_t delta, bool proportional) {
    if (delta == 0) return level;
    int32_t l = level;
    if (!proportional)
        l += delta;
    else if (delta < 0)
        l += (l * delta) >> 8;   // arithmetic shift: rounds toward minus infinity
    else
        l += ((255 - l) * delta) >> 8;
    return uint8_t(std::clamp(l, 0, 255));
}

void AdjustHSV(const ImageView& from, const ColorTarget& to, int16_t dh, int16_t ds, int16_t dv, bool proportSat,
               bool proportVal) {
    dh = int16_t(std::clamp<int32_t>(dh, -359, 359));
    AdjustOp op{{}, {}, {}, dh, LevelShift(ds, proportSat), LevelShift(dv, proportVal)};
    for (int16_t h = 0; h < 360; ++h) op.hue[h] = uint16_t(ShiftHue(h, dh));
    for (int32_t i = 0; i < 256; ++i) {
        op.sat[i] = ShiftLevel(uint8_t(i), ds, proportSat);
        op.val[i] = ShiftLevel(uint8_t(i), dv, proportVal);
    }
    RunColorOperation(from, to, op);
}

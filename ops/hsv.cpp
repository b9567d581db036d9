#include "ops/hsv.h"

#include <algorithm>
#include <array>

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
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const {
        EachPixel(from, to, width, [this](const uint8_t* src, uint8_t* dst) {
            uint8_t b = src[0], g = src[1], r = src[2];
            // A black pixel keeps (0, 0, 0) whatever the offsets.
            if (r | g | b) Pixel(r, g, b);
            dst[0] = b, dst[1] = g, dst[2] = r;
        });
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
    int32_t h = int32_t(hue) + dh;
    if (h < 0)
        h += 359;
    else if (h > 359)
        h -= 359;
    // Offsets beyond one turn (not from the dialog's bar) still land in range.
    h %= 360;
    return int16_t(h < 0 ? h + 360 : h);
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
    AdjustOp op;
    for (int16_t h = 0; h < 360; ++h) op.hue[h] = uint16_t(ShiftHue(h, dh));
    for (int32_t i = 0; i < 256; ++i) {
        op.sat[i] = ShiftLevel(uint8_t(i), ds, proportSat);
        op.val[i] = ShiftLevel(uint8_t(i), dv, proportVal);
    }
    RunColorOperation(from, to, op);
}

/*
 * Turns colours gray or into their negative by way of luminance. Each operation pairs Color, which
 * works on one RGBQUAD through the tables, with Row, which works on three-byte pixels by formula,
 * and RunColorOperation receives both. The tables must be built beforehand, or the entry points
 * return with nothing done and no error.
 */
#include "ops/grayscale.h"

#include "ops/ycbcr.h"

namespace {

struct GrayOp {
    YCbCrTables t;
    void Color(const plat::RGBQUAD& from, plat::RGBQUAD& to) const {
        const uint8_t y = uint8_t(t.Luminance(from.rgbRed, from.rgbGreen, from.rgbBlue));
        to.rgbRed = to.rgbGreen = to.rgbBlue = y;
    }
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const { UnaliasedRow(from, to, width, GrayRow); }

    // __restrict promises that the rows do not overlap, so callers go through Row and
    // UnaliasedRow.
    ORVIK_VECTOR_KERNEL static void GrayRow(const uint8_t* __restrict from, uint8_t* __restrict to, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t y = uint8_t(ycbcr_formula::Y(from[3 * x + 2], from[3 * x + 1], from[3 * x]));
            to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = y;
        }
    }
};

struct NegativeOp {
    YCbCrTables t;
    void Pixel(uint8_t& r, uint8_t& g, uint8_t& b) const {
        int32_t y, cb, cr;
        t.Forward(r, g, b, y, cb, cr);
        // Only luminance is turned over, 200 becoming 55; cb and cr go back unchanged, so this is
        // not 255 minus each channel.
        t.Inverse(255 - y, cb, cr, r, g, b);
    }
    void Color(const plat::RGBQUAD& from, plat::RGBQUAD& to) const {
        uint8_t r = from.rgbRed, g = from.rgbGreen, b = from.rgbBlue;
        Pixel(r, g, b);
        to.rgbRed = r, to.rgbGreen = g, to.rgbBlue = b;
    }
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const { UnaliasedRow(from, to, width, NegativeRow); }

    ORVIK_VECTOR_KERNEL static void NegativeRow(const uint8_t* __restrict from, uint8_t* __restrict to, int32_t width) {
        using namespace ycbcr_formula;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t b = from[3 * x], g = from[3 * x + 1], r = from[3 * x + 2];
            // Pixel's arithmetic without tables; change both together, or single colours and rows
            // would differ.
            const int32_t y = 255 - Y(r, g, b), cb = Cb(r, g, b), cr = Cr(r, g, b);
            to[3 * x] = uint8_t(B(y, cb));
            to[3 * x + 1] = uint8_t(G(y, cb, cr));
            to[3 * x + 2] = uint8_t(R(y, cr));
        }
    }
};

}  // namespace

void GrayColors(const ImageView& from, const ColorTarget& to) {
    if (!ForwardTableBuilt()) return;
    // Null will do for the range limit, as GrayOp never calls Inverse.
    RunColorOperation(from, to, GrayOp{YCbCrTables(nullptr)});
}

void NegativeColors(const ImageView& from, const ColorTarget& to, const uint8_t* rangeLimit) {
    if (!ForwardTableBuilt() || !InverseTablesBuilt() || !rangeLimit) return;
    RunColorOperation(from, to, NegativeOp{YCbCrTables(rangeLimit)});
}

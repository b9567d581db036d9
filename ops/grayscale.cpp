#include "ops/grayscale.h"

#include "ops/ycbcr.h"

namespace {

struct GrayOp {
    YCbCrTables t;
    void Color(const plat::RGBQUAD& from, plat::RGBQUAD& to) const {
        const uint8_t y = uint8_t(t.Luminance(from.rgbRed, from.rgbGreen, from.rgbBlue));
        to.rgbRed = to.rgbGreen = to.rgbBlue = y;
    }
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const {
        EachPixel(from, to, width, [this](const uint8_t* s, uint8_t* d) {
            const uint8_t y = uint8_t(t.Luminance(s[2], s[1], s[0]));
            d[0] = d[1] = d[2] = y;
        });
    }
};

struct NegativeOp {
    YCbCrTables t;
    void Pixel(uint8_t& r, uint8_t& g, uint8_t& b) const {
        int32_t y, cb, cr;
        t.Forward(r, g, b, y, cb, cr);
        t.Inverse(255 - y, cb, cr, r, g, b);
    }
    void Color(const plat::RGBQUAD& from, plat::RGBQUAD& to) const {
        uint8_t r = from.rgbRed, g = from.rgbGreen, b = from.rgbBlue;
        Pixel(r, g, b);
        to.rgbRed = r, to.rgbGreen = g, to.rgbBlue = b;
    }
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const {
        EachPixel(from, to, width, [this](const uint8_t* s, uint8_t* d) {
            uint8_t b = s[0], g = s[1], r = s[2];
            Pixel(r, g, b);
            d[0] = b, d[1] = g, d[2] = r;
        });
    }
};

}  // namespace

void GrayColors(const ImageView& from, const ColorTarget& to) {
    if (!ForwardTableBuilt()) return;
    RunColorOperation(from, to, GrayOp{YCbCrTables(nullptr)});
}

void NegativeColors(const ImageView& from, const ColorTarget& to, const uint8_t* rangeLimit) {
    if (!ForwardTableBuilt() || !InverseTablesBuilt() || !rangeLimit) return;
    RunColorOperation(from, to, NegativeOp{YCbCrTables(rangeLimit)});
}

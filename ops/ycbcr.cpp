/*
 * Builds and frees the lookup tables of the RGB and YCbCr transforms, converts single colours
 * through them and shifts the components of whole pictures. The tables hang on file-level pointers
 * that all conversions share, and YCbCrTables copies those pointers, so both sets must be built
 * before AdjustYCbCr starts and stay until it returns. Within an adjustment, AdjustOp takes
 * colour-table entries through the tables, while picture rows use the equivalent formulas.
 */
#include "ops/ycbcr.h"

#include <cstdlib>

namespace {

// The forward table: eight runs of 256 entries. The B to Cb run serves as
// R to Cr too (both are 0.5 in the transform), hence eight and not nine.
enum ForwardRun { kRY, kGY, kBY, kRCb, kGCb, kBCb, kGCr, kBCr, kForwardRuns };
int32_t* Forward = nullptr;

int16_t* CrToR = nullptr;
int16_t* CbToB = nullptr;
int32_t* CrToG = nullptr;
int32_t* CbToG = nullptr;

// The null test comes before the offset is added: a null base plus 256 * r would otherwise pass
// for a built run.
const int32_t* Run(ForwardRun r) { return Forward ? Forward + 256 * r : nullptr; }

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct AdjustOp {
    YCbCrTables t;
    int16_t dy, dcb, dcr;

    void Pixel(uint8_t& r, uint8_t& g, uint8_t& b) const {
        int32_t y, cb, cr;
        t.Forward(r, g, b, y, cb, cr);
        // Clamping keeps cb and cr valid as table indexes and keeps the sums inside the range
        // limit's -256..511: the largest inverse terms are -226 and 226, so the sums stay within
        // -226..481.
        if (dy) y = Clamp255(y + dy);
        if (dcb) cb = Clamp255(cb + dcb);
        if (dcr) cr = Clamp255(cr + dcr);
        t.Inverse(y, cb, cr, r, g, b);
    }
    void Color(const plat::RGBQUAD& from, plat::RGBQUAD& to) const {
        uint8_t r = from.rgbRed, g = from.rgbGreen, b = from.rgbBlue;
        Pixel(r, g, b);
        to.rgbRed = r, to.rgbGreen = g, to.rgbBlue = b;
    }
    void Row(const uint8_t* from, uint8_t* to, int32_t width) const {
        // AdjustRow declares its pointers __restrict, so it must only be given rows that do not
        // overlap; that is why the call goes through UnaliasedRow.
        UnaliasedRow(from, to, width, [this](const uint8_t* s, uint8_t* d, int32_t w) { AdjustRow(s, d, w, dy, dcb, dcr); });
    }

    // An offset of 0 needs no test: every component already lies in 0..255.
    ORVIK_VECTOR_KERNEL static void AdjustRow(const uint8_t* __restrict from, uint8_t* __restrict to, int32_t width,
                                              int32_t dy, int32_t dcb, int32_t dcr) {
        using namespace ycbcr_formula;
        for (int32_t x = 0; x < width; ++x) {
            // Pixels are stored blue, green, red.
            const int32_t b = from[3 * x], g = from[3 * x + 1], r = from[3 * x + 2];
            const int32_t y = Clamp(Y(r, g, b) + dy), cb = Clamp(Cb(r, g, b) + dcb), cr = Clamp(Cr(r, g, b) + dcr);
            to[3 * x] = uint8_t(B(y, cb));
            to[3 * x + 1] = uint8_t(G(y, cb, cr));
            to[3 * x + 2] = uint8_t(R(y, cr));
        }
    }
};

}  // namespace

YCbCrTables::YCbCrTables(const uint8_t* rangeLimit)
    : ry(Run(kRY)), gy(Run(kGY)), by(Run(kBY)), rcb(Run(kRCb)), gcb(Run(kGCb)), bcb(Run(kBCb)), gcr(Run(kGCr)),
      bcr(Run(kBCr)), crR(CrToR), cbB(CbToB), crG(CrToG), cbG(CbToG), limit(rangeLimit) {}

int16_t BuildForwardTable() {
    if (!Forward) Forward = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 256 * kForwardRuns));
    if (!Forward) return 0;
    for (int32_t i = 0; i < 256; ++i) {
        Forward[256 * kRY + i] = 19595 * i;
        Forward[256 * kGY + i] = 38470 * i;
        // The rounding half sits in this run alone, so each sum gets it once. The three weights
        // add up to 65536, so white gives 255.5, cut to 255.
        Forward[256 * kBY + i] = 7471 * i + 32768;
        Forward[256 * kRCb + i] = -11059 * i;
        Forward[256 * kGCb + i] = -21709 * i;
        // Cb and Cr each read this run exactly once and so get the 128 once. Pure blue gives 127.5
        // + 128 = 255.5, cut to 255, and yellow gives 0.5, cut to 0, so neither needs a clamp.
        Forward[256 * kBCb + i] = 32768 * i + 8388608;   // + 128 in 16.16
        Forward[256 * kGCr + i] = -27439 * i;
        Forward[256 * kBCr + i] = -5329 * i;
    }
    return 1;
}

void FreeForwardTable() {
    std::free(Forward);
    Forward = nullptr;
}

bool ForwardTableBuilt() { return Forward != nullptr; }

int16_t BuildInverseTables() {
    if (!CrToR) CrToR = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * 256));
    if (!CbToB) CbToB = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * 256));
    if (!CrToG) CrToG = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 256));
    if (!CbToG) CbToG = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 256));
    // The four tables exist together or not at all; freeing the null ones among them is harmless.
    if (!CrToR || !CbToB || !CrToG || !CbToG) {
        FreeInverseTables();
        return 0;
    }
    for (int32_t i = 0; i < 256; ++i) {
        // x = 2i - 255 centres the component on 127.5; the shifts are
        // arithmetic shifts of signed 32-bit values.
        const int32_t x = 2 * i - 255;
        // As x is twice the distance from the centre, the factors are half the transform's: 45941
        // / 65536 is 0.701 for 1.402. Entry 255 becomes 179, entry 0 becomes -179.
        CrToR[i] = int16_t((45941 * x + 32768) >> 16);
        CbToB[i] = int16_t((58065 * x + 32768) >> 16);
        // The two green terms keep their 16 fraction bits because Inverse adds them before
        // shifting; only CbToG carries the rounding half, so it counts once.
        CrToG[i] = -23401 * x;
        CbToG[i] = -11277 * x + 32768;
    }
    return 1;
}

void FreeInverseTables() {
    std::free(CrToR);
    std::free(CbToB);
    std::free(CrToG);
    std::free(CbToG);
    CrToR = CbToB = nullptr;
    CrToG = CbToG = nullptr;
}

bool InverseTablesBuilt() { return CrToR && CbToB && CrToG && CbToG; }

void RGBToYCbCr(uint8_t red, uint8_t green, uint8_t blue, int16_t& y, int16_t& cb, int16_t& cr) {
    int32_t y32 = 0, cb32 = 0, cr32 = 0;
    // Forward never reads the range limit, so null will do here. Without the table all three
    // results are 0.
    if (ForwardTableBuilt()) YCbCrTables(nullptr).Forward(red, green, blue, y32, cb32, cr32);
    y = int16_t(y32), cb = int16_t(cb32), cr = int16_t(cr32);
}

uint8_t LuminanceOf(uint8_t red, uint8_t green, uint8_t blue) {
    return uint8_t((19595 * int32_t(red) + 38470 * int32_t(green) + 7471 * int32_t(blue) + 32768) >> 16);
}

void YCbCrToRGB(int16_t y, int16_t cb, int16_t cr, const uint8_t* rangeLimit, uint8_t& red, uint8_t& green,
                uint8_t& blue) {
    red = green = blue = 0;
    // Out-of-range components are clamped before they index the tables; if a table or the range
    // limit is missing, the result stays black.
    if (InverseTablesBuilt() && rangeLimit)
        YCbCrTables(rangeLimit).Inverse(Clamp255(y), Clamp255(cb), Clamp255(cr), red, green, blue);
}

void AdjustYCbCr(const ImageView& from, const ColorTarget& to, int16_t dy, int16_t dcb, int16_t dcr,
                 const uint8_t* rangeLimit) {
    // With anything missing, the target is left untouched and the caller gets no sign of it.
    if (!ForwardTableBuilt() || !InverseTablesBuilt() || !rangeLimit) return;
    RunColorOperation(from, to, AdjustOp{YCbCrTables(rangeLimit), dy, dcb, dcr});
}

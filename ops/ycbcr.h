// The table-driven conversion between RGB and YCbCr (the JFIF transform in
// 16.16 fixed point), shared by the negative and the YCbCr adjustment.
//
// The tables are built on demand by the command that needs them and freed
// after it; they are this module's own. The forward transform centres Cb and
// Cr on 128, the inverse on 127.5, so a round trip is not exact: black comes
// back as (1, 0, 1) and mid-grey 128 as (129, 127, 129).
//
// The inverse conversion clamps through the range-limit table of the host
// (TViewerHost::PrepareRangeLimit): a pointer whose entries -256..511 hold
// the index clamped to 0..255.
#pragma once

#include <cstdint>

#include "ops/driver.h"

// The forward tables (8 x 256 entries of 32 bits): 1 on success, 0 when
// they cannot be had. Building them again refills what is there.
int16_t BuildForwardTable();
void FreeForwardTable();
bool ForwardTableBuilt();
// The inverse tables (Cr to R, Cb to B of 16 bits; Cr to G, Cb to G of 32
// bits): 1 on success; on failure whatever was had is freed and 0 returned.
int16_t BuildInverseTables();
void FreeInverseTables();
bool InverseTablesBuilt();

// Y rounded, Cb and Cr truncated; all three in 0..255. Needs the forward table.
void RGBToYCbCr(uint8_t red, uint8_t green, uint8_t blue, int16_t& y, int16_t& cb, int16_t& cr);
// Y only: (19595 R + 38470 G + 7471 B + 32768) >> 16.
uint8_t LuminanceOf(uint8_t red, uint8_t green, uint8_t blue);
// The inverse conversion; y, cb and cr in 0..255. Needs the inverse tables.
void YCbCrToRGB(int16_t y, int16_t cb, int16_t cr, const uint8_t* rangeLimit, uint8_t& red, uint8_t& green,
                uint8_t& blue);

// The tables as a kernel reads them, fetched once per operation so that the
// per-pixel code is inline: the same arithmetic as RGBToYCbCr and
// YCbCrToRGB. Valid while the tables it was made from are built.
struct YCbCrTables {
    const int32_t *ry, *gy, *by, *rcb, *gcb, *bcb, *gcr, *bcr;
    const int16_t *crR, *cbB;
    const int32_t *crG, *cbG;
    const uint8_t* limit;

    // The tables built now (null pointers for those that are not).
    explicit YCbCrTables(const uint8_t* rangeLimit);

    void Forward(uint32_t r, uint32_t g, uint32_t b, int32_t& y, int32_t& cb, int32_t& cr) const {
        y = (ry[r] + gy[g] + by[b]) >> 16;
        cb = (rcb[r] + gcb[g] + bcb[b]) >> 16;
        cr = (bcb[r] + gcr[g] + bcr[b]) >> 16;   // B to Cb serves as R to Cr
    }
    int32_t Luminance(uint32_t r, uint32_t g, uint32_t b) const { return (ry[r] + gy[g] + by[b]) >> 16; }
    void Inverse(int32_t y, int32_t cb, int32_t cr, uint8_t& r, uint8_t& g, uint8_t& b) const {
        r = limit[y + crR[cr]];
        g = limit[y + ((cbG[cb] + crG[cr]) >> 16)];
        b = limit[y + cbB[cb]];
    }
};

// The same transform written as the tables' formulas, each linear in its
// index, so that the row kernels (which see millions of pixels, not 256
// entries) can run it as vector arithmetic: the sums of the forward tables,
// the inverse tables' entries at x = 2 i - 255 and the range limit's clamp
// give exactly the values the tables give.
namespace ycbcr_formula {
inline int32_t Clamp(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t Y(int32_t r, int32_t g, int32_t b) { return (19595 * r + 38470 * g + 7471 * b + 32768) >> 16; }
inline int32_t Cb(int32_t r, int32_t g, int32_t b) { return (-11059 * r - 21709 * g + 32768 * b + 8388608) >> 16; }
inline int32_t Cr(int32_t r, int32_t g, int32_t b) { return (32768 * r - 27439 * g - 5329 * b + 8388608) >> 16; }
inline int32_t R(int32_t y, int32_t cr) { return Clamp(y + ((45941 * (2 * cr - 255) + 32768) >> 16)); }
inline int32_t G(int32_t y, int32_t cb, int32_t cr) {
    return Clamp(y + ((-11277 * (2 * cb - 255) + 32768 - 23401 * (2 * cr - 255)) >> 16));
}
inline int32_t B(int32_t y, int32_t cb) { return Clamp(y + ((58065 * (2 * cb - 255) + 32768) >> 16)); }
}  // namespace ycbcr_formula

// Each entry or pixel to YCbCr, the offsets added to the components whose
// offset is not 0 (clamped to 0..255), and back. With all offsets 0 the
// round trip still runs. Needs both tables and the range limit.
void AdjustYCbCr(const ImageView& from, const ColorTarget& to, int16_t dy, int16_t dcb, int16_t dcr,
                 const uint8_t* rangeLimit);

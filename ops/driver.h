// The one driver of the image operations. An operation is a kernel over one
// row of pixels, or over the colour table of an 8-bit picture; the driver
// walks the rows (or the entries) and knows nothing of what the kernel does.
// Operations never touch the window: they take an ImageView or a block and
// give back a block or changed rows, and the command that runs them shows
// the boxes, the cursor and the view.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/image_state.h"
#include "platform/types.h"

// Fills every row of a new block, top of the block (row 0) first:
// kernel(uint8_t* row, int32_t y).
template <class Kernel>
void FillRows(PixelBlock& out, Kernel&& kernel) {
    for (int32_t y = 0; y < out.Height; ++y) kernel(out.Row(y), y);
}

// Fills a new block a band of rows at a time, top of the block first:
// kernel(int32_t firstRow, int32_t endRow). For kernels whose rows each read
// across the source's rows (a rotation reads a column of the old picture for
// every new row): filling a band together lets them read the source in
// tiles that stay in cache instead of walking a whole column per row.
template <class Kernel>
void FillRowBands(PixelBlock& out, int32_t band, Kernel&& kernel) {
    if (band < 1) band = 1;
    for (int64_t y = 0; y < out.Height; y += band) kernel(int32_t(y), int32_t(std::min<int64_t>(out.Height, y + band)));
}

// Changes the rows of a picture in place: kernel(uint8_t* row, int32_t y).
template <class Kernel>
void ForEachRow(uint8_t* bits, int32_t height, int64_t rowBytes, Kernel&& kernel) {
    for (int32_t y = 0; y < height; ++y) kernel(bits + y * rowBytes, y);
}

// Changes the first count entries of a colour table: kernel(plat::RGBQUAD&).
template <class Kernel>
void ForEachColor(plat::RGBQUAD* colors, int32_t count, Kernel&& kernel) {
    for (int32_t i = 0; i < count; ++i) kernel(colors[i]);
}

// Maps the rows of one picture onto those of another of the same geometry,
// or onto themselves when from and to are the same block:
// kernel(const uint8_t* fromRow, uint8_t* toRow, int32_t y).
template <class Kernel>
void MapRows(const uint8_t* from, uint8_t* to, int32_t height, int64_t rowBytes, Kernel&& kernel) {
    for (int32_t y = 0; y < height; ++y) kernel(from + y * rowBytes, to + y * rowBytes, y);
}

// Where a colour operation writes: the rows of a 24-bit picture or the
// colour table of an 8-bit one, laid out as the view it reads. It may be the
// view's own memory; the operation then works in place.
struct ColorTarget {
    uint8_t* Bits = nullptr;
    plat::RGBQUAD* Colors = nullptr;
};

// Runs a colour operation, which never changes the kind of picture: over
// the first NumColors entries of an 8-bit picture's table (its pixels keep
// their indices), or over every row of a 24-bit one, ImageWidth pixels of
// three bytes (blue, green, red) each, the row padding untouched.
//   op.Color(const plat::RGBQUAD& from, plat::RGBQUAD& to)
//   op.Row(const uint8_t* from, uint8_t* to, int32_t width)
template <class Op>
void RunColorOperation(const ImageView& from, const ColorTarget& to, const Op& op) {
    if (from.Depth == 8) {
        for (int32_t i = 0; i < from.NumColors && i < 256; ++i) op.Color(from.Colors[i], to.Colors[i]);
        return;
    }
    MapRows(from.Bits, to.Bits, from.Height, from.RowBytes,
            [&](const uint8_t* s, uint8_t* d, int32_t) { op.Row(s, d, from.Width); });
}

// The row kernel of an operation defined on one pixel at a time:
// pixel(const uint8_t* fromBgr, uint8_t* toBgr).
template <class Pixel>
inline void EachPixel(const uint8_t* from, uint8_t* to, int32_t width, const Pixel& pixel) {
    for (int32_t x = 0; x < width; ++x, from += 3, to += 3) pixel(from, to);
}

// A row kernel written as plain arithmetic on the three channels, which the
// compiler turns into vector code: on x86-64 it is compiled for AVX-512, for
// AVX2 and for the baseline, and the loader picks the one the processor
// runs (the same arithmetic each time). Such a kernel takes __restrict rows.
// The thread sanitizer's runtime is not up yet when the loader runs the
// clones' resolver, so a build with it has the baseline kernel alone.
#if defined(__SANITIZE_THREAD__)
#define ORVIK_VECTOR_KERNEL
#elif defined(__x86_64__) && defined(__linux__) && defined(__clang__)
#define ORVIK_VECTOR_KERNEL __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#elif defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#define ORVIK_VECTOR_KERNEL                                                                          \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"),                  \
                   optimize("vect-cost-model=dynamic")))
#else
#define ORVIK_VECTOR_KERNEL
#endif

// Runs such a kernel, kernel(const uint8_t* from, uint8_t* to, int32_t
// width), over a row that may be its own source (an operation in place):
// the row then goes through a small copy a piece at a time, so the kernel
// never reads what it writes.
template <class Kernel>
void UnaliasedRow(const uint8_t* from, uint8_t* to, int32_t width, Kernel&& kernel) {
    if (from != to) {
        kernel(from, to, width);
        return;
    }
    constexpr int32_t kPiece = 512;
    uint8_t piece[3 * kPiece];
    for (int32_t x = 0; x < width; x += kPiece) {
        const int32_t n = width - x < kPiece ? width - x : kPiece;
        std::memcpy(piece, from + 3 * int64_t(x), size_t(3 * n));
        kernel(piece, to + 3 * int64_t(x), n);
    }
}

// Geometric kernels over rows of 1- or 3-byte pixels. Speed matters here:
// a photograph of 6000 x 4000 is 72 MB, and the commands run while the user
// waits, so the kernels move pixels in words and read the source in tiles
// that stay in cache. Every wide access is a memcpy of a fixed size, which
// the compiler turns into one load or store.
#include "ops/geometry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "ops/driver.h"

namespace {

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// ---- Reversing pixels --------------------------------------------------------------

// dst[i] = src[n - 1 - i] for n one-byte pixels; dst and src do not overlap.
void ReverseCopy8(uint8_t* dst, const uint8_t* src, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) Store64(dst + i, __builtin_bswap64(Load64(src + n - 8 - i)));
    for (; i < n; ++i) dst[i] = src[n - 1 - i];
}

// dst[i] = src[n - 1 - i] for n three-byte pixels; dst and src do not
// overlap. Each pixel is one 4-byte load and store: the load starts a byte
// before the pixel (inside the run for all but the first pixel, which is
// the last one written), the store's fourth byte is overwritten by the next
// pixel, and the last pixel is written with three bytes.
void ReverseCopy24(uint8_t* dst, const uint8_t* src, int64_t n) {
    if (n <= 0) return;
    for (int64_t i = 0; i + 1 < n; ++i) Store32(dst + 3 * i, Load32(src + 3 * (n - 1 - i) - 1) >> 8);
    std::memcpy(dst + 3 * (n - 1), src, 3);
}

void ReverseCopy(uint8_t* dst, const uint8_t* src, int64_t n, int64_t pixelBytes) {
    if (pixelBytes == 1) ReverseCopy8(dst, src, n);
    else ReverseCopy24(dst, src, n);
}

// ---- Rotation ---------------------------------------------------------------------------
//
// In memory, with rows bottom-up, both turns read one source column per new
// row: clockwise, new row i column c is old row c column (width - 1 - i);
// counter-clockwise it is old row (height - 1 - c) column i. The block is
// filled in bands of kTile new rows, and each band in tiles of kTile new
// columns, so a tile reads kTile old rows of kTile pixels.

constexpr int32_t kTile = 64;

// 8-bit: blocks of 8 x 8 pixels are read as eight words, transposed in
// registers and written as eight words.
inline void Transpose8x8(uint64_t m[8]) {
    // Swap 4 x 4 blocks, then 2 x 2 blocks, then single bytes across the
    // diagonal (bytes little-endian: byte j of word k is row k, column j).
    for (int k = 0; k < 4; ++k) {
        uint64_t a = m[k], b = m[k + 4];
        m[k] = (a & 0x00000000FFFFFFFFull) | (b << 32);
        m[k + 4] = (a >> 32) | (b & 0xFFFFFFFF00000000ull);
    }
    for (int k : {0, 1, 4, 5}) {
        uint64_t a = m[k], b = m[k + 2];
        m[k] = (a & 0x0000FFFF0000FFFFull) | ((b & 0x0000FFFF0000FFFFull) << 16);
        m[k + 2] = ((a >> 16) & 0x0000FFFF0000FFFFull) | (b & 0xFFFF0000FFFF0000ull);
    }
    for (int k : {0, 2, 4, 6}) {
        uint64_t a = m[k], b = m[k + 1];
        m[k] = (a & 0x00FF00FF00FF00FFull) | ((b & 0x00FF00FF00FF00FFull) << 8);
        m[k + 1] = ((a >> 8) & 0x00FF00FF00FF00FFull) | (b & 0xFF00FF00FF00FF00ull);
    }
}

// The source pixel of new row i, new column c.
struct RotationMap {
    const ImageView* s;
    bool clockwise;
    const uint8_t* Pixel(int64_t i, int64_t c) const {
        return clockwise ? s->Row(c) + (s->Width - 1 - i) * (s->Depth / 8)
                         : s->Row(s->Height - 1 - c) + i * (s->Depth / 8);
    }
    // Bytes from the pixel of new column c to that of new column c + 1.
    int64_t Step() const { return clockwise ? s->RowBytes : -s->RowBytes; }
};

void RotateTile8(const RotationMap& map, PixelBlock& out, int32_t i0, int32_t i1, int32_t c0, int32_t c1) {
    int32_t i = i0;
    // Whole 8 x 8 blocks: new rows i..i+7, new columns c..c+7. Their eight
    // source words start at the pixel of the new row that reads the lowest
    // old column: i + 7 clockwise, i counter-clockwise.
    for (; i + 8 <= i1; i += 8) {
        int32_t c = c0;
        for (; c + 8 <= c1; c += 8) {
            uint64_t m[8];
            const uint8_t* p = map.Pixel(map.clockwise ? i + 7 : i, c);
            for (int k = 0; k < 8; ++k, p += map.Step()) m[k] = Load64(p);
            Transpose8x8(m);
            // Word j of the transpose is old column (first + j) across the
            // eight new columns.
            for (int j = 0; j < 8; ++j) Store64(out.Row(map.clockwise ? i + 7 - j : i + j) + c, m[j]);
        }
        for (int32_t r = i; r < i + 8; ++r)
            for (int32_t cc = c; cc < c1; ++cc) out.Row(r)[cc] = *map.Pixel(r, cc);
    }
    for (; i < i1; ++i)
        for (int32_t c = c0; c < c1; ++c) out.Row(i)[c] = *map.Pixel(i, c);
}

// 24-bit: one 4-byte load and store per pixel. Clockwise the load reads a
// byte past the pixel, counter-clockwise a byte before it; either stays
// inside the source except for the old row that is the last new column,
// which is left to RotateLastColumn24 along with the store that would spill
// past that column.
void RotateTile24(const RotationMap& map, PixelBlock& out, int32_t i0, int32_t i1, int32_t c0, int32_t c1) {
    const int64_t step = map.Step();
    for (int32_t i = i0; i < i1; ++i) {
        uint8_t* d = out.Row(i) + 3 * int64_t(c0);
        const uint8_t* p = map.Pixel(i, c0);
        if (map.clockwise) {
            for (int32_t c = c0; c < c1; ++c, p += step, d += 3) Store32(d, Load32(p));
        } else {
            for (int32_t c = c0; c < c1; ++c, p += step, d += 3) Store32(d, Load32(p - 1) >> 8);
        }
    }
}

void RotateLastColumn24(const RotationMap& map, PixelBlock& out, int32_t i0, int32_t i1) {
    const int64_t c = out.Width - 1;
    for (int32_t i = i0; i < i1; ++i) std::memcpy(out.Row(i) + 3 * c, map.Pixel(i, c), 3);
}

}  // namespace

bool FlipRowsVertical(uint8_t* bits, int32_t height, int64_t rowBytes) {
    RowBuffer buffer;
    if (!buffer.Allocate(rowBytes)) return false;
    uint8_t* tmp = buffer.get();
    ForEachRow(bits, height / 2, rowBytes, [&](uint8_t* first, int32_t y) {
        uint8_t* last = bits + (int64_t(height) - 1 - y) * rowBytes;
        CopyBytes(tmp, last, rowBytes);
        CopyBytes(last, first, rowBytes);
        CopyBytes(first, tmp, rowBytes);
    });
    return true;
}

void FlipRowsHorizontal(uint8_t* bits, int32_t width, int32_t height, int64_t rowBytes, int16_t depth) {
    const int64_t pixelBytes = depth / 8;
    // Chunks of pixels from both ends change places through two small
    // buffers, each reversed on its way; the middle chunk is reversed alone.
    constexpr int64_t kChunk = 512;
    uint8_t left[kChunk * 3], right[kChunk * 3], middle[2 * kChunk * 3];
    ForEachRow(bits, height, rowBytes, [&](uint8_t* row, int32_t) {
        int64_t a = 0, b = width;   // the pixels [a, b) are still to mirror
        for (; b - a >= 2 * kChunk; a += kChunk, b -= kChunk) {
            std::memcpy(left, row + a * pixelBytes, size_t(kChunk * pixelBytes));
            std::memcpy(right, row + (b - kChunk) * pixelBytes, size_t(kChunk * pixelBytes));
            ReverseCopy(row + a * pixelBytes, right, kChunk, pixelBytes);
            ReverseCopy(row + (b - kChunk) * pixelBytes, left, kChunk, pixelBytes);
        }
        std::memcpy(middle, row + a * pixelBytes, size_t((b - a) * pixelBytes));
        ReverseCopy(row + a * pixelBytes, middle, b - a, pixelBytes);
    });
}

bool RotateBlock(const ImageView& source, bool clockwise, PixelBlock& out) {
    if (!out.Allocate(source.Height, source.Width, source.Depth)) return false;
    const RotationMap map{&source, clockwise};
    const int32_t columns = out.Width;
    FillRowBands(out, kTile, [&](int32_t i0, int32_t i1) {
        if (source.Depth == 8) {
            for (int32_t c0 = 0; c0 < columns; c0 += std::min(kTile, columns - c0))
                RotateTile8(map, out, i0, i1, c0, c0 + std::min(kTile, columns - c0));
        } else {
            const int32_t inner = columns - 1;   // the last new column is written apart
            for (int32_t c0 = 0; c0 < inner; c0 += std::min(kTile, inner - c0))
                RotateTile24(map, out, i0, i1, c0, c0 + std::min(kTile, inner - c0));
            RotateLastColumn24(map, out, i0, i1);
        }
    });
    return true;
}

bool CropBlock(const ImageView& source, int32_t left, int32_t top, int32_t width, int32_t height, PixelBlock& out) {
    if (left < 0 || top < 0 || width < 1 || height < 1 || int64_t(left) + width > source.Width ||
        int64_t(top) + height > source.Height)
        return false;
    if (!out.Allocate(width, height, source.Depth)) return false;
    const int64_t pixelBytes = source.Depth / 8;
    // New memory row y (from the bottom) is picture row top + height - 1 - y,
    // which the source keeps at memory row (source height - 1) minus that.
    const int64_t firstSourceRow = int64_t(source.Height) - top - height;
    FillRows(out, [&](uint8_t* row, int32_t y) {
        std::memcpy(row, source.Row(firstSourceRow + y) + left * pixelBytes, size_t(width * pixelBytes));
    });
    return true;
}

bool ResizeBlock(const ImageView& source, int32_t width, int32_t height, PixelBlock& out) {
    if (width < 1 || height < 1) return false;
    if (!out.Allocate(width, height, source.Depth)) return false;
    const int64_t pixelBytes = source.Depth / 8;
    // Running sums keep the source row and column without a product per
    // pixel; they are 64-bit because new size x old size can pass 2^31.
    std::vector<int64_t> sourceColumn(static_cast<size_t>(width));
    for (int64_t j = 0, sum = 0; j < width; ++j, sum += source.Width) sourceColumn[size_t(j)] = sum / width * pixelBytes;
    int64_t rowSum = 0;
    FillRows(out, [&](uint8_t* dst, int32_t) {
        const uint8_t* src = source.Row(rowSum / height);
        rowSum += source.Height;
        if (pixelBytes == 1) {
            for (int32_t j = 0; j < width; ++j) dst[j] = src[sourceColumn[size_t(j)]];
        } else {
            for (int32_t j = 0; j < width; ++j) std::memcpy(dst + 3 * j, src + sourceColumn[size_t(j)], 3);
        }
    });
    return true;
}

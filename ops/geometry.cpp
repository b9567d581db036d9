// Geometric kernels over rows of 1- or 3-byte pixels. Speed matters here:
// a photograph of 6000 x 4000 is 72 MB, and the commands run while the user
// waits, so the kernels move pixels sixteen bytes at a time where the
// processor has byte shuffles (SSSE3, chosen at run time; plain code
// elsewhere), read the source in tiles that stay in cache, and ask for
// the lines they will read next where the walk is one the hardware does
// not foresee. Every other wide access is a memcpy of a fixed size, which
// the compiler turns into one load or store. bench/geometry measures them.
#include "ops/geometry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/bytes.h"
#include "ops/driver.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define ORVIK_X86 1
#endif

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

#ifdef __SSE2__
// Sixteen bytes reversed: the double words, then the words in each, then
// the bytes in each word.
inline __m128i Reversed16(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
#endif

// dst[i] = src[n - 1 - i] for n one-byte pixels; dst and src do not overlap.
void ReverseCopy8(uint8_t* dst, const uint8_t* src, int64_t n) {
    int64_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         Reversed16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16 - i))));
#endif
    for (; i + 8 <= n; i += 8) Store64(dst + i, __builtin_bswap64(Load64(src + n - 8 - i)));
    for (; i < n; ++i) dst[i] = src[n - 1 - i];
}

// dst[i] = src[n - 1 - i] for n three-byte pixels; dst and src do not
// overlap. Each pixel is one 4-byte load and store: the load starts a byte
// before the pixel (inside the run for all but the first pixel, which is
// the last one written), the store's fourth byte is overwritten by the next
// pixel, and the last pixel is written with three bytes.
void ReverseCopy24Scalar(uint8_t* dst, const uint8_t* src, int64_t n, int64_t from = 0) {
    if (n <= from) return;
    for (int64_t i = from; i + 1 < n; ++i) Store32(dst + 3 * i, Load32(src + 3 * (n - 1 - i) - 1) >> 8);
    std::memcpy(dst + 3 * (n - 1), src, 3);
}

#ifdef ORVIK_X86
// Five pixels at a time with a byte shuffle: the sixteen bytes loaded end
// with the five source pixels, the sixteen stored begin with them reversed,
// and their last byte lands on the next pixel, written after; so the loop
// stops while at least one pixel remains, and the rest are done one by one.
__attribute__((target("ssse3"))) void ReverseCopy24Ssse3(uint8_t* dst, const uint8_t* src, int64_t n) {
    const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -1);
    int64_t i = 0;
    for (; i + 5 < n; i += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * (n - 5 - i) - 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm_shuffle_epi8(v, order));
    }
    ReverseCopy24Scalar(dst, src, n, i);
}

bool HaveSsse3() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}
#endif

void ReverseCopy24(uint8_t* dst, const uint8_t* src, int64_t n) {
#ifdef ORVIK_X86
    if (HaveSsse3()) {
        ReverseCopy24Ssse3(dst, src, n);
        return;
    }
#endif
    ReverseCopy24Scalar(dst, src, n);
}

// ---- Mirroring a row in place -----------------------------------------------------------
//
// With a vector unit the ends of a row change places sixteen bytes at a time,
// straight in the row; each returns how many pixels at either end it did,
// and the middle is left to the chunks of FlipRowsHorizontal.

int64_t MirrorEnds8(uint8_t* row, int64_t n) {
    int64_t a = 0;
#ifdef __SSE2__
    for (int64_t b = n; b - a >= 32; a += 16, b -= 16) {
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + a));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + a), Reversed16(right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + b - 16), Reversed16(left));
    }
#endif
    return a;
}

#ifdef ORVIK_X86
// The same with one byte shuffle for the reversal, a third faster.
__attribute__((target("ssse3"))) int64_t MirrorEnds8Ssse3(uint8_t* row, int64_t n, const uint8_t* next) {
    const __m128i reversed = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int64_t a = 0;
    for (int64_t b = n; b - a >= 32; a += 16, b -= 16) {
        if (next) {
            __builtin_prefetch(next + a);
            __builtin_prefetch(next + b - 16);
        }
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + a));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + a), _mm_shuffle_epi8(right, reversed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + b - 16), _mm_shuffle_epi8(left, reversed));
    }
    return a;
}

// Five pixels from each end: the left window is pixels a..a+4 and the first
// byte of a+5, the right window the last byte of b-6 and pixels b-5..b-1.
// Each window takes the other's five pixels reversed and keeps its extra
// byte, which belongs to a pixel not yet mirrored; the windows never
// overlap while eleven pixels or more remain. The next windows begin on
// those kept bytes, so they are loaded before the stores that write the
// bytes back (unchanged): a load that waits on a store just made would
// cost more than the shuffles.
__attribute__((target("ssse3"))) int64_t MirrorEnds24Ssse3(uint8_t* row, int64_t n, const uint8_t* next) {
    const __m128i fromRight = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -1);
    const __m128i fromLeft = _mm_setr_epi8(-1, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2);
    const __m128i lastByte = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
    const __m128i firstByte = _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    auto leftAt = [row](int64_t a) { return reinterpret_cast<__m128i*>(row + 3 * a); };
    auto rightAt = [row](int64_t b) { return reinterpret_cast<__m128i*>(row + 3 * (b - 5) - 1); };
    int64_t a = 0, b = n;
    if (b - a < 11) return 0;
    __m128i left = _mm_loadu_si128(leftAt(a)), right = _mm_loadu_si128(rightAt(b));
    for (;;) {
        const bool more = (b - 5) - (a + 5) >= 11;
        __m128i nextLeft = left, nextRight = right;
        if (more) {
            nextLeft = _mm_loadu_si128(leftAt(a + 5));
            nextRight = _mm_loadu_si128(rightAt(b - 5));
        }
        if (next) {
            __builtin_prefetch(next + 3 * a);
            __builtin_prefetch(next + 3 * (b - 5));
        }
        _mm_storeu_si128(leftAt(a), _mm_or_si128(_mm_shuffle_epi8(right, fromRight), _mm_and_si128(left, lastByte)));
        _mm_storeu_si128(rightAt(b), _mm_or_si128(_mm_shuffle_epi8(left, fromLeft), _mm_and_si128(right, firstByte)));
        a += 5;
        b -= 5;
        if (!more) return a;
        left = nextLeft;
        right = nextRight;
    }
}
#endif

// next: the row mirrored after this one, asked for ahead from both ends, as
// the hardware follows a walk that goes down a row less readily (or null).
int64_t MirrorEnds(uint8_t* row, int64_t n, int64_t pixelBytes, const uint8_t* next) {
#ifdef ORVIK_X86
    if (HaveSsse3()) return pixelBytes == 1 ? MirrorEnds8Ssse3(row, n, next) : MirrorEnds24Ssse3(row, n, next);
#endif
    return pixelBytes == 1 ? MirrorEnds8(row, n) : 0;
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
// filled in bands of kBand new rows, and each band in tiles of kTile new
// columns, so that a tile reads kTile old rows of kBand pixels, which stay
// in cache while the band's rows take them. Reading down the old rows is a
// stride the hardware does not foresee: each tile asks for the next one's
// source lines ahead of time, which halves the time on a large picture.

constexpr int32_t kBand = 64;
constexpr int32_t kTile = 32;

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

// 8-bit: a byte at a time; the tiles and the prefetching do the work, and
// they are what makes this as fast as the memory allows.
void RotateTile8(const RotationMap& map, PixelBlock& out, int32_t i0, int32_t i1, int32_t c0, int32_t c1) {
    const int64_t step = map.Step();
    for (int32_t i = i0; i < i1; ++i) {
        uint8_t* d = out.Row(i) + c0;
        const uint8_t* p = map.Pixel(i, c0);
        for (int32_t c = c0; c < c1; ++c, p += step) *d++ = *p;
    }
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

// Asks for the source lines that new rows [i0, i1) take from new columns
// [c0, c1), the next tile's, then fills the current tile. (The prefetches
// share a function with the stores on purpose: GCC takes a function that
// only prefetches for one without effects and drops its calls.)
template <class Fill>
void FillTile(const RotationMap& map, int32_t i0, int32_t i1, int32_t c0, int32_t c1, Fill&& fill) {
    const int64_t bytes = int64_t(i1 - i0) * (map.s->Depth / 8);
    for (int32_t c = c0; c < c1; ++c) {
        const uint8_t* first = map.Pixel(map.clockwise ? i1 - 1 : i0, c);
        for (int64_t b = 0; b < bytes; b += 64) __builtin_prefetch(first + b);
        __builtin_prefetch(first + bytes - 1);
    }
    fill();
}

void RotateLastColumn24(const RotationMap& map, PixelBlock& out, int32_t i0, int32_t i1) {
    const int64_t c = out.Width - 1;
    for (int32_t i = i0; i < i1; ++i) std::memcpy(out.Row(i) + 3 * c, map.Pixel(i, c), 3);
}

// ---- Resizing -------------------------------------------------------------------------------
//
// A new row picks, for each new column, the source column the truncating
// quotient names. Picked one at a time that costs a few cycles a pixel,
// more than the memory does; with a byte shuffle, a group of new pixels
// whose sources lie within 32 bytes of the row (every enlargement, and any
// reduction down to about 40 % for 24-bit pixels and half for 8-bit ones) is two loads, two shuffles and one store, with the
// shuffles' byte orders worked out once for all rows.

class ResizeColumns {
public:
    bool Prepare(const ImageView& source, int32_t width) {
        width_ = width;
        pixelBytes_ = source.Depth / 8;
        offsets_.reset(new (std::nothrow) int64_t[size_t(width)]);
        if (!offsets_) return false;
        int64_t* offset = offsets_.get();
        for (int64_t j = 0, sum = 0; j < width; ++j, sum += source.Width) offset[j] = sum / width * pixelBytes_;
#ifdef ORVIK_X86
        if (HaveSsse3()) return PrepareGroups(int64_t(source.Width) * pixelBytes_);
#endif
        return true;
    }

    // Fills one new row from its source row; lastRow: the source row is the
    // picture's last in memory, past which nothing may be read.
    // next: the source row of the next new row, asked for ahead (or null).
    void FillRow(uint8_t* dst, const uint8_t* src, const uint8_t* next, bool lastRow) const {
        int64_t j = 0;
#ifdef ORVIK_X86
        if (groups_ > 0) j = FillGroups(dst, src, next);
#endif
        FillFrom(j, dst, src, lastRow);
    }

private:
    struct Group {
        int64_t Base;   // the first source byte of the window, or -1: the group is picked pixel by pixel
        uint8_t Low[16], High[16];
    };

    const int64_t* Offsets() const { return offsets_.get(); }
    // New pixels per group: five of three bytes (the sixteenth byte stored
    // is the next pixel's first, written after), or sixteen of one.
    int64_t GroupPixels() const { return pixelBytes_ == 1 ? 16 : 5; }

    // The new pixels from j on, one at a time. A 24-bit pixel is one 4-byte
    // load and store: the store's fourth byte is the next pixel's, written
    // after, and the last pixel takes three bytes; the load's fourth byte
    // lies inside the source except in its last row, copied three bytes at
    // a time.
    void FillFrom(int64_t j, uint8_t* dst, const uint8_t* src, bool lastRow) const {
        const int64_t* offset = Offsets();
        if (pixelBytes_ == 1) {
            for (; j < width_; ++j) dst[j] = src[offset[j]];
            return;
        }
        if (!lastRow)
            for (; j + 1 < width_; ++j) Store32(dst + 3 * j, Load32(src + offset[j]));
        for (; j < width_; ++j) std::memcpy(dst + 3 * j, src + offset[j], 3);
    }

#ifdef ORVIK_X86
    bool PrepareGroups(int64_t sourcePixelBytes) {
        const int64_t per = GroupPixels();
        // A 24-bit group leaves at least one pixel after it for its
        // sixteenth byte; the last few pixels are picked one at a time.
        groups_ = pixelBytes_ == 1 ? width_ / per : (width_ - 1) / per;
        if (groups_ <= 0) return true;
        groupTable_.reset(new (std::nothrow) Group[size_t(groups_)]);
        if (!groupTable_) return false;
        const int64_t* offset = Offsets();
        Group* g = groupTable_.get();
        for (int64_t k = 0; k < groups_; ++k, ++g) {
            const int64_t first = k * per;
            g->Base = offset[first];
            bool fits = g->Base + 32 <= sourcePixelBytes;   // both loads inside the row's pixels
            for (int b = 0; b < 16; ++b) {
                g->Low[b] = g->High[b] = 0x80;   // a zero byte
                if (pixelBytes_ == 3 && b == 15) continue;
                const int64_t from = offset[first + b / pixelBytes_] + b % pixelBytes_ - g->Base;
                if (from < 16) g->Low[b] = uint8_t(from);
                else if (from < 32) g->High[b] = uint8_t(from - 16);
                else fits = false;
            }
            if (!fits) g->Base = -1;
        }
        return true;
    }

    __attribute__((target("ssse3"))) int64_t FillGroups(uint8_t* dst, const uint8_t* src, const uint8_t* next) const {
        const int64_t per = GroupPixels(), step = per * pixelBytes_, groups = groups_;
        const Group* g = groupTable_.get();
        for (int64_t k = 0; k < groups; ++k, ++g, dst += step) {
            // The next row's lines as this one's are read: the rows picked
            // are apart, which the hardware does not foresee at each start.
            if (next && g->Base >= 0) __builtin_prefetch(next + g->Base);
            if (g->Base < 0) {
                // Sources too far apart for one window: these pixels one by one.
                const int64_t* offset = Offsets() + k * per;
                for (int64_t p = 0; p < per; ++p) std::memcpy(dst + p * pixelBytes_, src + offset[p], size_t(pixelBytes_));
                continue;
            }
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + g->Base));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + g->Base + 16));
            const __m128i picked =
                _mm_or_si128(_mm_shuffle_epi8(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->Low))),
                             _mm_shuffle_epi8(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->High))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), picked);
        }
        return groups_ * per;
    }
#endif

    int32_t width_ = 0;
    int pixelBytes_ = 1;
    std::unique_ptr<int64_t[]> offsets_;
    std::unique_ptr<Group[]> groupTable_;
    int64_t groups_ = 0;
};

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
    // What the vector unit leaves: chunks of pixels from both ends change
    // places through two small buffers, each reversed on its way, and the
    // middle chunk is reversed alone.
    constexpr int64_t kChunk = 512;
    uint8_t left[kChunk * 3], right[kChunk * 3], middle[2 * kChunk * 3];
    ForEachRow(bits, height, rowBytes, [&](uint8_t* row, int32_t y) {
        const uint8_t* next = y + 1 < height ? row + rowBytes : nullptr;
        int64_t a = MirrorEnds(row, width, pixelBytes, next), b = width - a;   // the pixels [a, b) are still to mirror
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
    // 24-bit: the last new column is written apart (see RotateTile24).
    const int32_t columns = source.Depth == 8 ? out.Width : out.Width - 1;
    FillRowBands(out, kBand, [&](int32_t i0, int32_t i1) {
        FillTile(map, i0, i1, 0, std::min(kTile, columns), [] {});
        for (int32_t c0 = 0; c0 < columns; c0 += kTile) {
            const int32_t c1 = std::min(columns, c0 + kTile);
            FillTile(map, i0, i1, c1, std::min(columns, c1 + kTile), [&] {
                if (source.Depth == 8) RotateTile8(map, out, i0, i1, c0, c1);
                else RotateTile24(map, out, i0, i1, c0, c1);
            });
        }
        if (source.Depth != 8) RotateLastColumn24(map, out, i0, i1);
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
    // Running sums keep the source row and column without a product per
    // pixel; they are 64-bit because new size x old size can pass 2^31.
    // The tables are as long as a new row: a block that could be had may
    // still leave no room for them, which is the same shortage.
    ResizeColumns columns;
    if (!columns.Prepare(source, width)) {
        out = PixelBlock();
        return false;
    }
    int64_t rowSum = 0;
    FillRows(out, [&](uint8_t* dst, int32_t y) {
        const int64_t sourceRow = rowSum / height;
        rowSum += source.Height;
        const uint8_t* next = y + 1 < height ? source.Row(rowSum / height) : nullptr;
        columns.FillRow(dst, source.Row(sourceRow), next, sourceRow + 1 == source.Height);
    });
    return true;
}

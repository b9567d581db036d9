// The view's scaled drawing through pixman; see scaling.h for what it
// promises. Each band of destination rows is one pixman composite of its
// own, with a source image made over just the rows and columns the band
// reads (plus a margin for the filter), so that no coordinate leaves
// pixman's fixed-point range and the bands share nothing they write.
#include "platform/scaling.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

#include "platform/row_bands.h"

namespace plat {

namespace {

// The sub-rectangle of source pixels [x0, x1) x [y0, y1) (rows counted from
// the picture's top) as a pixman image; null when pixman cannot make one.
struct SourceImage {
    pixman_image_t* Image = nullptr;
    ~SourceImage() {
        if (Image) pixman_image_unref(Image);
    }
};

pixman_format_code_t FormatOf(const ScaleSource& s) {
    switch (s.BitsPerPixel) {
    case 8: return PIXMAN_c8;
    case 24: return PIXMAN_r8g8b8;   // blue, green, red in memory: 0xRRGGBB read little-endian
    default: return PIXMAN_x8r8g8b8;
    }
}

// The colours of an 8-bit source, opaque, as pixman's indexed images hold them.
std::unique_ptr<pixman_indexed_t> IndexedTable(const ScaleSource& s) {
    if (s.BitsPerPixel != 8 || !s.Table) return nullptr;
    auto t = std::make_unique<pixman_indexed_t>();
    t->color = 1;
    for (int i = 0; i < 256; ++i) t->rgba[i] = 0xFF000000u | (s.Table[i] & 0x00FFFFFFu);
    return t;
}

// One band: destination rows [j0, j1) of dest.
void DrawBand(Surface& target, const Rect& dest, int64_t j0, int64_t j1, double scale, double u0, double v0,
              const ScaleSource& s, ScaleFilter filter, pixman_indexed_t* table, const pixman_fixed_t* params,
              int paramCount) {
    if (j0 >= j1) return;
    const double inv = 1.0 / scale;
    // The source pixels the band's samples can reach, with a margin for
    // the filter's reach beyond a sample's own area.
    const double margin = (filter == ScaleFilter::Nearest ? 1.0 : inv + 2.0);
    const double ua = u0 - margin, ub = u0 + double(dest.Width()) * inv + margin;
    const double va = v0 + double(j0) * inv - margin, vb = v0 + double(j1) * inv + margin;
    const int32_t x0 = int32_t(std::clamp(std::floor(ua), 0.0, double(s.Width - 1)));
    const int32_t x1 = int32_t(std::clamp(std::ceil(ub), double(x0 + 1), double(s.Width)));
    const int32_t y0 = int32_t(std::clamp(std::floor(va), 0.0, double(s.Height - 1)));
    const int32_t y1 = int32_t(std::clamp(std::ceil(vb), double(y0 + 1), double(s.Height)));

    // pixman wants every row to start on a 4-byte boundary: the rows are
    // padded to 4 bytes, so the region starts at a column that is a
    // multiple of 4, which is aligned at any depth.
    if (reinterpret_cast<uintptr_t>(s.Bits) % 4 != 0 || s.RowBytes % 4 != 0) return;
    const int32_t rx0 = x0 & ~3;
    const size_t bpp = size_t(s.BitsPerPixel / 8);
    // The region's first row in memory: its top row for a top-down source,
    // its bottom row (y1 - 1) for a bottom-up one.
    const size_t memoryRow = s.BottomUp ? size_t(s.Height - y1) : size_t(y0);
    uint8_t* first = const_cast<uint8_t*>(s.Bits) + memoryRow * s.RowBytes + size_t(rx0) * bpp;
    pixman_format_code_t format = FormatOf(s);
    size_t stride = s.RowBytes;
    bool bottomUp = s.BottomUp;
    SourceImage src;
    src.Image = pixman_image_create_bits(format, x1 - rx0, y1 - y0, reinterpret_cast<uint32_t*>(first), int(stride));
    if (!src.Image) return;
    if (table) pixman_image_set_indexed(src.Image, table);

    // Destination pixel (i, jj) of the band samples source (u, v) with
    // u = u0 + (i + 0.5) / scale and v = v0 + (j0 + jj + 0.5) / scale;
    // pixman hands the transform (i + 0.5, jj + 0.5).
    pixman_transform_t t;
    const double ox = u0 - rx0;
    double oy, sy;
    if (bottomUp) {
        // Region row 0 in memory is picture row y1 - 1: y = y1 - v.
        oy = double(y1) - (v0 + double(j0) * inv);
        sy = -inv;
    } else {
        oy = v0 + double(j0) * inv - y0;
        sy = inv;
    }
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(inv);
    t.matrix[0][2] = pixman_double_to_fixed(ox);
    t.matrix[1][1] = pixman_double_to_fixed(sy);
    t.matrix[1][2] = pixman_double_to_fixed(oy);
    pixman_image_set_transform(src.Image, &t);
    pixman_image_set_repeat(src.Image, PIXMAN_REPEAT_PAD);
    if (filter == ScaleFilter::Nearest)
        pixman_image_set_filter(src.Image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    else
        pixman_image_set_filter(src.Image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, paramCount);

    const int32_t bandTop = dest.top + int32_t(j0), bandRows = int32_t(j1 - j0);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, dest.Width(), bandRows,
                                                   target.Row(bandTop) + dest.left, int(target.Width() * 4));
    if (!dst) return;
    pixman_image_composite32(PIXMAN_OP_SRC, src.Image, nullptr, dst, 0, 0, 0, 0, 0, 0, dest.Width(), bandRows);
    pixman_image_unref(dst);
    // The surface holds 0x00RRGGBB; pixman leaves its alpha in the spare byte.
    for (int32_t y = bandTop; y < bandTop + bandRows; ++y) {
        uint32_t* row = target.Row(y) + dest.left;
        for (int32_t i = 0; i < dest.Width(); ++i) row[i] &= 0x00FFFFFFu;
    }
}

// Work that reads many source pixels per destination pixel is split by
// the pixels it reads, not the bytes it writes: up to one band per core
// (at most eight), never bands of fewer than 16 rows.
int64_t BandsFor(int64_t rows, double samplesPerPixel, int64_t width) {
    static const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
    const double work = double(rows) * double(width) * std::max(1.0, samplesPerPixel);
    int64_t bands = int64_t(work / 200000.0);
    return std::clamp<int64_t>(std::min({bands, rows / 16, std::min<int64_t>(cores, 8)}), 1, 8);
}

}  // namespace

void DrawScaled(Surface& target, const Rect& dest0, double scale, double u0, double v0, const ScaleSource& s,
                ScaleFilter filter) {
    Rect dest = dest0.Intersect(target.Bounds());
    if (dest.Empty() || !s.Bits || s.Width <= 0 || s.Height <= 0 || !(scale > 0)) return;
    // The clipped rectangle starts further in: its first sample moves along.
    u0 += double(dest.left - dest0.left) / scale;
    v0 += double(dest.top - dest0.top) / scale;
    // Above 1 (and at it) the box filter is the pixel itself: nearest
    // neighbour gives the same pixels without the filter's cost.
    if (scale >= 1.0) filter = ScaleFilter::Nearest;

    std::unique_ptr<pixman_indexed_t> table = IndexedTable(s);
    if (s.BitsPerPixel == 8 && !table) return;
    pixman_fixed_t* params = nullptr;
    int paramCount = 0;
    if (filter == ScaleFilter::AreaAverage) {
        // A box the size of a screen pixel over the picture's square
        // pixels: each source pixel weighs the area it shares with it.
        const pixman_fixed_t f = pixman_double_to_fixed(1.0 / scale);
        params = pixman_filter_create_separable_convolution(&paramCount, f, f, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
                                                            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        if (!params) return;
    }
    const double taps = filter == ScaleFilter::Nearest ? 1.0 : std::pow(1.0 / scale + 1.0, 2.0);
    const int64_t rows = dest.Height();
    const int64_t bands = BandsFor(rows, taps, dest.Width());
    ForBands(rows, bands, [&](int64_t first, int64_t last) {
        DrawBand(target, dest, first, last, scale, u0, v0, s, filter, table.get(), params, paramCount);
    });
    free(params);
}

// ---- Reduced copies ----------------------------------------------------------------

void ReduceByBox(const ScaleSource& s, int factor, Surface& target) {
    const int32_t w = (s.Width + factor - 1) / factor, h = (s.Height + factor - 1) / factor;
    target.Resize(w, h, 0);
    if (!s.Bits || w == 0 || h == 0) return;
    const int bpp = s.BitsPerPixel / 8;
    auto rowOf = [&](int32_t y) {   // picture row y, counted from the top
        return s.Bits + size_t(s.BottomUp ? s.Height - 1 - y : y) * s.RowBytes;
    };
    static const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
    const int64_t bands = std::clamp<int64_t>(int64_t(s.Width) * s.Height / (1 << 20), 1, std::min<int64_t>(cores, 8));
    ForBands(h, bands, [&](int64_t first, int64_t last) {
        std::vector<uint32_t> sums(size_t(w) * 3);
        for (int64_t b = first; b < last; ++b) {
            std::fill(sums.begin(), sums.end(), 0u);
            const int32_t y0 = int32_t(b) * factor, y1 = std::min(y0 + factor, s.Height);
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* p = rowOf(y);
                for (int32_t x = 0; x < s.Width; ++x) {
                    uint32_t r, g, bl;
                    if (bpp == 3) {
                        bl = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
                    } else {
                        const uint32_t c = bpp == 1 ? s.Table[p[x]] : reinterpret_cast<const uint32_t*>(p)[x];
                        r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
                    }
                    uint32_t* t = &sums[size_t(x / factor) * 3];
                    t[0] += r;
                    t[1] += g;
                    t[2] += bl;
                }
            }
            uint32_t* out = target.Row(int32_t(b));
            const uint32_t rows = uint32_t(y1 - y0);
            for (int32_t a = 0; a < w; ++a) {
                const uint32_t n = rows * uint32_t(std::min(factor, s.Width - a * factor));
                const uint32_t* t = &sums[size_t(a) * 3];
                out[a] = ((t[0] + n / 2) / n) << 16 | ((t[1] + n / 2) / n) << 8 | ((t[2] + n / 2) / n);
            }
        }
    });
}

ScaleSource ReducedCopies::Describe(const Level& l) const {
    ScaleSource s;
    s.Bits = reinterpret_cast<const uint8_t*>(l.Pixels.Row(0));
    s.Width = l.Pixels.Width();
    s.Height = l.Pixels.Height();
    s.RowBytes = size_t(l.Pixels.Width()) * 4;
    s.BitsPerPixel = 32;
    s.BottomUp = false;
    return s;
}

bool ReducedCopies::Build(const ScaleSource& source) {
    Clear();
    if (!source.Bits || source.Width <= 0 || source.Height <= 0) return false;
    constexpr int32_t kSmallest = 256;
    const bool huge = int64_t(source.Width) * source.Height > kHugePixels;
    try {
        if (source.BitsPerPixel == 8 && !source.Table) return false;
        ScaleSource from = source;
        int k = 0;
        while (std::max(from.Width, from.Height) > kSmallest) {
            // Each level from the one before, at a half (or, for the first
            // level of a huge picture, a quarter): every source pixel is
            // read once per level, and the box filter at such a ratio is
            // the exact average of the 2 x 2 (4 x 4) pixels.
            const int step = (k == 0 && huge) ? 2 : 1;
            const int32_t d = 1 << step;
            Level l;
            l.K = k + step;
            ReduceByBox(from, d, l.Pixels);
            levels_.push_back(std::move(l));
            from = Describe(levels_.back());
            k += step;
        }
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    return true;
}

void ReducedCopies::Clear() { levels_.clear(); }

size_t ReducedCopies::Bytes() const {
    size_t n = 0;
    for (const Level& l : levels_) n += size_t(l.Pixels.Width()) * size_t(l.Pixels.Height()) * 4;
    return n;
}

// The smallest copy at or above the scale, from a quarter down: a screen
// pixel then covers 4 x 4 picture pixels or more, and rounding its area to
// the copy's grid of 2^k x 2^k blocks moves its average by a level or two
// at most. Above a quarter (1 or 2 copy pixels a side) that rounding would
// show, and the picture itself is averaged instead.
int ReducedCopies::LevelFor(double scale) const {
    if (scale > 0.25) return 0;
    int best = 0;
    for (const Level& l : levels_)
        if (std::ldexp(1.0, -l.K) >= scale) best = l.K;
    return best;
}

bool ReducedCopies::Draw(Surface& target, const Rect& dest, double scale, double u0, double v0) const {
    const int k = LevelFor(scale);
    for (const Level& l : levels_) {
        if (l.K != k) continue;
        const double f = std::ldexp(1.0, k);
        DrawScaled(target, dest, scale * f, u0 / f, v0 / f, Describe(l), ScaleFilter::AreaAverage);
        return true;
    }
    return false;
}

}  // namespace plat

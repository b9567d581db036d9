// The software renderer shared by both backends.
//
// Painting a picture is one SetDIBitsToDevice of the invalid rectangle, so
// that call is built for speed: the visible part of the source rectangle is
// worked out once, then each row is converted by one routine chosen before
// the first row (a table lookup for 8-bit pixels, a byte shuffle for 24-bit
// ones), with no test per pixel. Every pointer into the DIB is derived from
// the clipped ranges, so no byte outside the source rectangle, the band of
// rows given and the DIB is touched, not even by the vector loads: they stop
// where a full load would pass the last byte of the row's span.
#include "platform/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/backend.h"
#include "platform/row_bands.h"
#include "platform/scaling.h"
#include "platform/window.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVIK_GDI_X86 1
#endif

namespace plat {

void Surface::Resize(int32_t width, int32_t height, Color fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const size_t count = size_t(width_) * size_t(height_);
    if (count > capacity_) {
        pixels_.reset();   // the old pixels go before the new ones come
        pixels_.reset(new uint32_t[count]);
        capacity_ = count;
    }
    uint32_t* p = pixels_.get();
    const size_t w = size_t(width_);
    ForRowBands(height_, int64_t(count) * 4,
                [=](int64_t first, int64_t last) { std::fill(p + size_t(first) * w, p + size_t(last) * w, fill); });
}

void Surface::Fill(const Rect& r, Color c) {
    Rect a = r.Intersect(Bounds());
    for (int32_t y = a.top; y < a.bottom; ++y) std::fill(Row(y) + a.left, Row(y) + a.right, c);
}

// ---- Row converters --------------------------------------------------------

namespace {

constexpr uint32_t kColorMask = 0x00FFFFFF;

inline uint32_t Load24(const uint8_t* s) { return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16; }

void Row24Scalar(uint32_t* d, const uint8_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i, s += 3) d[i] = Load24(s);
}

#ifdef ORVIK_GDI_X86
// Blue, green, red in memory are the low three bytes of a 0x00RRGGBB pixel,
// so one shuffle spreads four source pixels (12 bytes) over 16 output bytes.
__attribute__((target("ssse3"))) void Row24Ssse3(uint32_t* d, const uint8_t* s, int32_t n) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int32_t i = 0;
    // A 16-byte load covers 5 1/3 pixels, so a load may start at pixel k
    // only while six pixels from k on belong to the span: two loads (at i
    // and i + 4) need ten.
    for (; i + 10 <= n; i += 8, s += 24) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(a, spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_shuffle_epi8(b, spread));
    }
    for (; i + 6 <= n; i += 4, s += 12) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(a, spread));
    }
    Row24Scalar(d + i, s, n - i);
}
#endif

using Row24Fn = void (*)(uint32_t*, const uint8_t*, int32_t);

// The routines are picked once, at the first use, for the processor at hand.
Row24Fn PickRow24() {
#ifdef ORVIK_GDI_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) return Row24Ssse3;
#endif
    return Row24Scalar;
}

Row24Fn Row24() {
    static const Row24Fn pick = PickRow24();
    return pick;
}

// Eight indexes come in one load and are taken apart by shifts, which keeps
// the loads to one per pixel (the table's) and gives the compiler nothing to
// vectorize badly.
void Row8Scalar(uint32_t* __restrict d, const uint8_t* __restrict s, int32_t n, const uint32_t* __restrict table) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        d[i] = table[v & 0xFF];
        d[i + 1] = table[(v >> 8) & 0xFF];
        d[i + 2] = table[(v >> 16) & 0xFF];
        d[i + 3] = table[(v >> 24) & 0xFF];
        d[i + 4] = table[(v >> 32) & 0xFF];
        d[i + 5] = table[(v >> 40) & 0xFF];
        d[i + 6] = table[(v >> 48) & 0xFF];
        d[i + 7] = table[v >> 56];
    }
    for (; i < n; ++i) d[i] = table[s[i]];
}

#ifdef ORVIK_GDI_X86
// The same, with the looked-up colours gathered four to a register so that
// a row costs a quarter of the stores.
__attribute__((target("sse4.1"))) void Row8Sse41(uint32_t* __restrict d, const uint8_t* __restrict s, int32_t n,
                                                const uint32_t* __restrict table) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        __m128i a = _mm_cvtsi32_si128(int(table[v & 0xFF]));
        a = _mm_insert_epi32(a, int(table[(v >> 8) & 0xFF]), 1);
        a = _mm_insert_epi32(a, int(table[(v >> 16) & 0xFF]), 2);
        a = _mm_insert_epi32(a, int(table[(v >> 24) & 0xFF]), 3);
        __m128i b = _mm_cvtsi32_si128(int(table[(v >> 32) & 0xFF]));
        b = _mm_insert_epi32(b, int(table[(v >> 40) & 0xFF]), 1);
        b = _mm_insert_epi32(b, int(table[(v >> 48) & 0xFF]), 2);
        b = _mm_insert_epi32(b, int(table[v >> 56]), 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), b);
    }
    Row8Scalar(d + i, s + i, n - i, table);
}
#endif

using Row8Fn = void (*)(uint32_t*, const uint8_t*, int32_t, const uint32_t*);

Row8Fn PickRow8() {
#ifdef ORVIK_GDI_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1")) return Row8Sse41;
#endif
    return Row8Scalar;
}

Row8Fn Row8() {
    static const Row8Fn pick = PickRow8();
    return pick;
}

// 24-bit pixels on a palette display: every colour is matched to the
// nearest colour the palette can show. A small direct-mapped cache keeps
// the matching to one search per distinct colour in practice.
class MatchedRow24 {
public:
    explicit MatchedRow24(std::function<Color(Color)> match) : match_(std::move(match)), keys_(kSize, ~0u), values_(kSize) {}
    void operator()(uint32_t* d, const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 3) {
            uint32_t c = Load24(s);
            size_t slot = (c ^ (c >> 11) ^ (c >> 17)) & (kSize - 1);
            if (keys_[slot] != c) {
                keys_[slot] = c;
                values_[slot] = match_(c);
            }
            d[i] = values_[slot];
        }
    }

private:
    static constexpr size_t kSize = 4096;
    std::function<Color(Color)> match_;
    std::vector<uint32_t> keys_, values_;
};

struct DibShape {
    int32_t width = 0, height = 0;
    int bits = 0;
    size_t rowBytes = 0;
};

// The DIBs we draw: a 40-byte header, uncompressed, 8 or 24 bits, bottom-up.
bool DescribeDib(const BITMAPINFOHEADER* info, DibShape& d) {
    if (!info || info->biSize != sizeof(BITMAPINFOHEADER) || info->biCompression != 0) return false;
    if (info->biWidth <= 0 || info->biHeight <= 0) return false;
    if (info->biBitCount != 8 && info->biBitCount != 24) return false;
    d.width = info->biWidth;
    d.height = info->biHeight;
    d.bits = info->biBitCount;
    d.rowBytes = size_t((uint64_t(uint32_t(d.width)) * uint64_t(d.bits) + 31) / 32 * 4);
    return true;
}

// Entries of an 8-bit DIB's colour table: biClrUsed, or 256 when it is 0;
// never more than 256, whatever the header claims.
int TableEntries(const BITMAPINFOHEADER* info) {
    return info->biClrUsed == 0 || info->biClrUsed > 256 ? 256 : int(info->biClrUsed);
}

int64_t Max3(int64_t a, int64_t b, int64_t c) { return std::max(a, std::max(b, c)); }
int64_t Min3(int64_t a, int64_t b, int64_t c) { return std::min(a, std::min(b, c)); }

}  // namespace

// ---- TDC -----------------------------------------------------------------------

TDC::TDC(Surface& surface, Rect clip, std::function<void(const Rect&)> changed)
    : surface_(surface), clip_(clip.Intersect(surface.Bounds())), changed_(std::move(changed)) {}

TDC::~TDC() { Flush(); }

void TDC::Flush() {
    if (changed_ && !dirty_.Empty()) changed_(dirty_);
    dirty_ = Rect{};
}

void TDC::AttachToScreen(TWindow* owner) {
    owner_ = owner;
    device_ = HaveBackend() ? TheBackend().PaletteDevice() : nullptr;
}

void TDC::FillRect(const Rect& r, Color c) {
    Rect a = r.Intersect(clip_);
    surface_.Fill(a, c & kColorMask);
    Touch(a);
}

void TDC::Apply(uint32_t& p, Color c) const {
    switch (rop_) {
    case R2_XORPEN: p ^= c & kColorMask; break;
    case R2_NOT: p = ~p & kColorMask; break;
    default: p = c & kColorMask; break;
    }
}

void TDC::Plot(int32_t x, int32_t y) {
    int32_t half = std::max(pen_.width, 1) / 2;
    Rect dot = Rect{x - half, y - half, x - half + std::max(pen_.width, 1), y - half + std::max(pen_.width, 1)}.Intersect(clip_);
    for (int32_t py = dot.top; py < dot.bottom; ++py)
        for (int32_t px = dot.left; px < dot.right; ++px) Apply(surface_.Row(py)[px], pen_.color);
    Touch(dot);
}

void TDC::SetPixel(int32_t x, int32_t y, Color c) {
    if (!clip_.Contains({x, y})) return;
    surface_.Row(y)[x] = c & kColorMask;
    Touch(Rect{x, y, x + 1, y + 1});
}

// Lines exclude their last point, as the window system's LineTo does, so
// that a closed outline of four lines touches each corner once.
void TDC::LineTo(int32_t x, int32_t y) {
    int64_t x0 = pos_.x, y0 = pos_.y;
    int64_t dx = std::llabs(x - x0), dy = -std::llabs(y - y0);
    int64_t sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
    while (x0 != x || y0 != y) {
        Plot(int32_t(x0), int32_t(y0));
        int64_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
    pos_ = {x, y};
}

void TDC::Rectangle(const Rect& r) {
    if (r.Empty()) return;
    if (!brush_.hollow) {
        Rect inside = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}.Intersect(clip_);
        for (int32_t y = inside.top; y < inside.bottom; ++y)
            for (int32_t x = inside.left; x < inside.right; ++x) Apply(surface_.Row(y)[x], brush_.color);
        Touch(inside);
    }
    Point keep = pos_;
    MoveTo(r.left, r.top);
    LineTo(r.right - 1, r.top);
    LineTo(r.right - 1, r.bottom - 1);
    LineTo(r.left, r.bottom - 1);
    LineTo(r.left, r.top);
    pos_ = keep;
}

Palette* TDC::SelectPalette(Palette* p, bool forceBackground) {
    Palette* old = palette_;
    palette_ = p;
    paletteBackground_ = forceBackground;
    return old;
}

int TDC::RealizePalette() {
    if (!device_ || !palette_) return 0;
    TWindow* top = owner_;
    while (top && top->Parent()) top = top->Parent();
    bool foreground = !paletteBackground_ && top && top == GetActiveWindow();
    bool systemChanged = false;
    int changed = device_->Realize(*palette_, foreground, systemChanged);
    if (systemChanged) BroadcastToTopLevel(WM_PALETTECHANGED, WindowParam(top), 0);
    return changed;
}

// On a palette display an RGB colour shows as the nearest colour of the
// selected palette (the static colours when it is not realized), at the
// system entry that palette entry is mapped to.
Color TDC::DisplayColorForRgb(Color c) const {
    if (!device_) return c & kColorMask;
    const Palette* pal = palette_ && palette_->HasMapping() ? palette_ : &device_->DefaultPalette();
    PALETTEENTRY want = ColorToEntry(c);
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < pal->Size(); ++i) {
        int d = ColorDistance(pal->Entries()[size_t(i)], want);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return device_->EntryColor(pal->Mapping()[size_t(best)]);
}

// An index into the selected palette (DIB_PAL_COLORS). Indexes past its end
// show black.
Color TDC::DisplayColorForIndex(int index) const {
    if (palette_) {
        if (index >= palette_->Size()) return 0;
        if (!device_) return EntryToColor(palette_->Entries()[size_t(index)]);
        if (palette_->HasMapping()) return device_->EntryColor(palette_->Mapping()[size_t(index)]);
        return DisplayColorForRgb(EntryToColor(palette_->Entries()[size_t(index)]));
    }
    if (index >= kStaticColorCount) return 0;
    if (device_) return device_->EntryColor(device_->DefaultPalette().Mapping()[size_t(index)]);
    return EntryToColor(StaticColors()[size_t(index)]);
}

bool TDC::BuildColorTable(const BITMAPINFOHEADER* info, int usage, uint32_t table[256]) const {
    const uint8_t* entries = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
    int n = TableEntries(info);
    std::fill(table, table + 256, 0u);
    if (usage == DIB_PAL_COLORS) {
        for (int i = 0; i < n; ++i) {
            uint16_t index;
            std::memcpy(&index, entries + 2 * i, 2);
            table[i] = DisplayColorForIndex(index);
        }
        return true;
    }
    if (usage != DIB_RGB_COLORS) return false;
    for (int i = 0; i < n; ++i) {
        const uint8_t* q = entries + 4 * i;
        table[i] = DisplayColorForRgb(MakeColor(q[2], q[1], q[0]));
    }
    return true;
}

int TDC::SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc,
                           int32_t startScan, int32_t numScans, const uint8_t* bits,
                           const BITMAPINFOHEADER* info, int usage) {
    DibShape dib;
    if (!bits || !DescribeDib(info, dib) || w <= 0 || h <= 0 || numScans <= 0 || startScan < 0) return 0;
    uint32_t table[256];
    if (dib.bits == 8 && !BuildColorTable(info, usage, table)) return 0;

    // Destination row j shows DIB row ySrc + h - 1 - j (from the bottom); the
    // rows present are those of the band that the DIB has.
    int64_t rowLo = std::max<int64_t>(0, startScan);
    int64_t rowHi = std::min<int64_t>(dib.height, int64_t(startScan) + numScans);
    int64_t top = int64_t(ySrc) + h;   // j = top - 1 - row
    int64_t jBand0 = std::max<int64_t>(0, top - rowHi), jBand1 = std::min<int64_t>(h, top - rowLo);
    int lines = int(std::max<int64_t>(0, jBand1 - jBand0));

    int64_t i0 = Max3(0, -int64_t(xSrc), int64_t(clip_.left) - x);
    int64_t i1 = Min3(w, int64_t(dib.width) - xSrc, int64_t(clip_.right) - x);
    int64_t j0 = std::max<int64_t>(jBand0, int64_t(clip_.top) - y);
    int64_t j1 = std::min<int64_t>(jBand1, int64_t(clip_.bottom) - y);
    if (i0 >= i1 || j0 >= j1) return lines;

    int32_t count = int32_t(i1 - i0);
    size_t bpp = size_t(dib.bits / 8);
    const uint8_t* firstColumn = bits + size_t(int64_t(xSrc) + i0) * bpp;
    auto source = [&](int64_t j) { return firstColumn + size_t(top - 1 - j - startScan) * dib.rowBytes; };
    auto target = [&](int64_t j) { return surface_.Row(int32_t(y + j)) + (x + i0); };

    const int64_t bytes = (j1 - j0) * count * 4;
    if (dib.bits == 8) {
        Row8Fn row = Row8();
        ForRowBands(j1 - j0, bytes, [&](int64_t first, int64_t last) {
            for (int64_t j = j0 + first; j < j0 + last; ++j) row(target(j), source(j), count, table);
        });
    } else if (!device_) {
        Row24Fn row = Row24();
        ForRowBands(j1 - j0, bytes, [&](int64_t first, int64_t last) {
            for (int64_t j = j0 + first; j < j0 + last; ++j) row(target(j), source(j), count);
        });
    } else {
        MatchedRow24 row([this](Color c) { return DisplayColorForRgb(c); });
        for (int64_t j = j0; j < j1; ++j) row(target(j), source(j), count);
    }
    Touch(Rect{int32_t(x + i0), int32_t(y + j0), int32_t(x + i1), int32_t(y + j1)});
    return lines;
}

int TDC::StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc, int32_t wSrc,
                       int32_t hSrc, const uint8_t* bits, const BITMAPINFOHEADER* info, int usage) {
    DibShape dib;
    if (!bits || !DescribeDib(info, dib) || w <= 0 || h <= 0 || wSrc <= 0 || hSrc <= 0) return 0;
    uint32_t table[256];
    if (dib.bits == 8 && !BuildColorTable(info, usage, table)) return 0;
    int lines = int(std::max<int64_t>(0, std::min<int64_t>(dib.height, int64_t(ySrc) + hSrc) - std::max<int64_t>(0, ySrc)));

    // Destination column i takes source column xSrc + (2i + 1) wSrc / 2w;
    // the columns that land inside the DIB form one run.
    int64_t i0 = std::max<int64_t>(0, int64_t(clip_.left) - x);
    int64_t i1 = std::min<int64_t>(w, int64_t(clip_.right) - x);
    auto columnOf = [&](int64_t i) { return int64_t(xSrc) + (2 * i + 1) * wSrc / (2 * int64_t(w)); };
    while (i0 < i1 && columnOf(i0) < 0) ++i0;
    while (i1 > i0 && columnOf(i1 - 1) >= dib.width) --i1;
    int64_t j0 = std::max<int64_t>(0, int64_t(clip_.top) - y);
    int64_t j1 = std::min<int64_t>(h, int64_t(clip_.bottom) - y);
    if (i0 >= i1 || j0 >= j1) return lines;

    size_t bpp = size_t(dib.bits / 8);
    std::vector<size_t> offsets(size_t(i1 - i0));
    for (int64_t i = i0; i < i1; ++i) offsets[size_t(i - i0)] = size_t(columnOf(i)) * bpp;
    std::optional<MatchedRow24> matched;
    if (dib.bits == 24 && device_) matched.emplace([this](Color c) { return DisplayColorForRgb(c); });

    int64_t previousRow = -1;
    uint32_t* previous = nullptr;
    Rect drawn{};
    for (int64_t j = j0; j < j1; ++j) {
        int64_t row = int64_t(ySrc) + hSrc - 1 - (2 * j + 1) * hSrc / (2 * int64_t(h));
        if (row < 0 || row >= dib.height) continue;
        uint32_t* d = surface_.Row(int32_t(y + j)) + (x + i0);
        if (row == previousRow && previous) {
            std::memcpy(d, previous, offsets.size() * 4);
        } else {
            const uint8_t* s = bits + size_t(row) * dib.rowBytes;
            if (dib.bits == 8) {
                for (size_t k = 0; k < offsets.size(); ++k) d[k] = table[s[offsets[k]]];
            } else if (!device_) {
                for (size_t k = 0; k < offsets.size(); ++k) d[k] = Load24(s + offsets[k]);
            } else {
                for (size_t k = 0; k < offsets.size(); ++k) (*matched)(d + k, s + offsets[k], 1);
            }
        }
        previousRow = row;
        previous = d;
        drawn = drawn.Union(Rect{int32_t(x + i0), int32_t(y + j), int32_t(x + i1), int32_t(y + j + 1)});
    }
    Touch(drawn);
    return lines;
}

bool TDC::DrawScaledDib(const Rect& dest0, double scale, double u0, double v0, const uint8_t* bits,
                        const BITMAPINFOHEADER* info, int usage, const ReducedCopies* reduced) {
    DibShape dib;
    if (!bits || !DescribeDib(info, dib) || !(scale > 0)) return false;
    uint32_t table[256];
    if (dib.bits == 8 && !BuildColorTable(info, usage, table)) return false;
    const Rect dest = dest0.Intersect(clip_);
    if (dest.Empty()) return true;
    u0 += double(dest.left - dest0.left) / scale;
    v0 += double(dest.top - dest0.top) / scale;
    if (!(scale < 1.0 && reduced && reduced->Draw(surface_, dest, scale, u0, v0))) {
        ScaleSource s;
        s.Bits = bits;
        s.Width = dib.width;
        s.Height = dib.height;
        s.RowBytes = dib.rowBytes;
        s.BitsPerPixel = dib.bits;
        s.Table = dib.bits == 8 ? table : nullptr;
        DrawScaled(surface_, dest, scale, u0, v0, s, ScaleFilter::AreaAverage);
    }
    // On a palette display the colours the scaling made are matched as
    // 24-bit pixels are (an 8-bit table here already holds display colours,
    // but averages of them need not be).
    if (device_) {
        MatchedRow24 row([this](Color c) { return DisplayColorForRgb(c); });
        std::vector<uint8_t> rgb(size_t(dest.Width()) * 3);
        for (int32_t y = dest.top; y < dest.bottom; ++y) {
            uint32_t* d = surface_.Row(y) + dest.left;
            for (int32_t i = 0; i < dest.Width(); ++i) {
                rgb[size_t(i) * 3] = uint8_t(d[i]);
                rgb[size_t(i) * 3 + 1] = uint8_t(d[i] >> 8);
                rgb[size_t(i) * 3 + 2] = uint8_t(d[i] >> 16);
            }
            row(d, rgb.data(), dest.Width());
        }
    }
    Touch(dest);
    return true;
}

}  // namespace plat

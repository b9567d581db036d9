// The software renderer shared by both backends.
#include "platform/gdi.h"

#include <algorithm>
#include <cstdlib>

namespace plat {

void Surface::Resize(int32_t width, int32_t height, Color fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(size_t(width_) * size_t(height_), fill);
}

void Surface::Fill(const Rect& r, Color c) {
    Rect a = r.Intersect(Bounds());
    for (int32_t y = a.top; y < a.bottom; ++y) std::fill(Row(y) + a.left, Row(y) + a.right, c);
}

TDC::TDC(Surface& surface, Rect clip, std::function<void(const Rect&)> changed)
    : surface_(surface), clip_(clip.Intersect(surface.Bounds())), changed_(std::move(changed)) {}

TDC::~TDC() {
    if (changed_ && !dirty_.Empty()) changed_(dirty_);
}

void TDC::FillRect(const Rect& r, Color c) {
    Rect a = r.Intersect(clip_);
    surface_.Fill(a, c);
    dirty_ = dirty_.Union(a);
}

int TDC::RealizePalette() { return 0; }

void TDC::Plot(int32_t x, int32_t y) {
    if (!clip_.Contains({x, y})) return;
    uint32_t& p = surface_.Row(y)[x];
    switch (rop_) {
    case R2_XORPEN: p ^= pen_.color; break;
    case R2_NOT: p = ~p & 0x00FFFFFF; break;
    default: p = pen_.color; break;
    }
    dirty_ = dirty_.Union(Rect{x, y, x + 1, y + 1});
}

// Lines exclude their last point, as the window system's LineTo does, so
// that a closed outline of four lines touches each corner once.
void TDC::LineTo(int32_t x, int32_t y) {
    int32_t x0 = pos_.x, y0 = pos_.y;
    int32_t dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int32_t sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
    while (x0 != x || y0 != y) {
        Plot(x0, y0);
        int32_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
    pos_ = {x, y};
}

void TDC::Rectangle(const Rect& r) {
    MoveTo(r.left, r.top);
    LineTo(r.right - 1, r.top);
    LineTo(r.right - 1, r.bottom - 1);
    LineTo(r.left, r.bottom - 1);
    LineTo(r.left, r.top);
}

int TDC::SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc,
                           int32_t startScan, int32_t numScans, const uint8_t* bits,
                           const BITMAPINFOHEADER* info, int usage) {
    // Filled in by the renderer work; see the platform tests.
    return 0;
}

int TDC::StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc, int32_t wSrc,
                       int32_t hSrc, const uint8_t* bits, const BITMAPINFOHEADER* info, int usage) {
    return 0;
}

}  // namespace plat

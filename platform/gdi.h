// The software GDI. Every window (and every control that is drawn on) owns a
// 32-bit surface; device contexts draw into it at once. One renderer gives
// both backends the same pixels: the Qt backend shows the surface, the
// headless backend keeps it for tests to read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace plat {

// A 0x00RRGGBB pixel buffer, row 0 at the top.
class Surface {
public:
    void Resize(int32_t width, int32_t height, Color fill);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t* Row(int32_t y) { return pixels_.data() + size_t(y) * size_t(width_); }
    const uint32_t* Row(int32_t y) const { return pixels_.data() + size_t(y) * size_t(width_); }
    uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    void Fill(const Rect& r, Color c);
    Rect Bounds() const { return {0, 0, width_, height_}; }

private:
    int32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

class Palette;

struct Pen { Color color = 0; int width = 1; };

// A drawing context on a surface with a clip rectangle and an origin. The
// window that owns the surface is told which parts changed so that the
// backend can show them.
class TDC {
public:
    TDC(Surface& surface, Rect clip, std::function<void(const Rect&)> changed = {});
    ~TDC();

    Surface& Target() { return surface_; }
    const Rect& Clip() const { return clip_; }

    // Converts the DIB rectangle (xSrc, ySrc counted from the bottom row of
    // the DIB, as the window system does) into the surface at (x, y), for 8-
    // and 24-bit bottom-up DIBs with rows padded to 4 bytes. Only the part
    // inside the clip rectangle is converted, and no pixel outside the DIB's
    // rows is read. For an 8-bit DIB with DIB_PAL_COLORS the colour table
    // holds 16-bit indexes into the selected palette. Returns the number of
    // scan lines drawn.
    int SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc,
                          int32_t startScan, int32_t numScans, const uint8_t* bits,
                          const BITMAPINFOHEADER* info, int usage);
    // Stretches a DIB rectangle to a destination rectangle (nearest pixel).
    int StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc, int32_t wSrc,
                      int32_t hSrc, const uint8_t* bits, const BITMAPINFOHEADER* info, int usage);

    void FillRect(const Rect& r, Color c);
    void SetPen(Pen p) { pen_ = p; }
    int SetROP2(int rop) { int old = rop_; rop_ = rop; return old; }
    void MoveTo(int32_t x, int32_t y) { pos_ = {x, y}; }
    void LineTo(int32_t x, int32_t y);
    void Rectangle(const Rect& r);   // outline with the pen, in the current raster operation
    Palette* SelectPalette(Palette* p) { Palette* old = palette_; palette_ = p; return old; }
    Palette* SelectedPalette() const { return palette_; }
    int RealizePalette();

private:
    void Plot(int32_t x, int32_t y);
    Surface& surface_;
    Rect clip_;
    std::function<void(const Rect&)> changed_;
    Rect dirty_{};
    Pen pen_;
    int rop_ = R2_COPYPEN;
    Point pos_;
    Palette* palette_ = nullptr;
};

}  // namespace plat

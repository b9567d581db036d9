// The software GDI. Every window (and every control that is drawn on) owns a
// 32-bit surface; device contexts draw into it at once. One renderer gives
// both backends the same pixels: the Qt backend shows the surface, the
// headless backend keeps it for tests to read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/palette.h"
#include "platform/types.h"

namespace plat {

class TWindow;
class ReducedCopies;

// A 0x00RRGGBB pixel buffer, row 0 at the top.
class Surface {
public:
    void Resize(int32_t width, int32_t height, Color fill);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t* Row(int32_t y) { return pixels_.get() + size_t(y) * size_t(width_); }
    const uint32_t* Row(int32_t y) const { return pixels_.get() + size_t(y) * size_t(width_); }
    uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    void Fill(const Rect& r, Color c);
    Rect Bounds() const { return {0, 0, width_, height_}; }

private:
    int32_t width_ = 0, height_ = 0;
    // Grows and never shrinks: a window that is resized and back, as fitting
    // a picture does, reuses its pages instead of faulting in new ones.
    std::unique_ptr<uint32_t[]> pixels_;
    size_t capacity_ = 0;
};

// A cosmetic pen: lines one pixel wide (wider pens draw a square of that
// side around each point).
struct Pen {
    Color color = 0;
    int width = 1;
};

// A solid brush; a hollow brush leaves the inside of a Rectangle alone.
struct Brush {
    Color color = MakeColor(255, 255, 255);
    bool hollow = false;
};
inline Brush HollowBrush() { return Brush{0, true}; }

// A drawing context on a surface with a clip rectangle. The window that owns
// the surface is told which parts changed so that the backend can show them.
// A context starts as the window system's does: black pen, white brush,
// copy raster operation, the default palette.
class TDC {
public:
    TDC(Surface& surface, Rect clip, std::function<void(const Rect&)> changed = {});
    ~TDC();
    TDC(const TDC&) = delete;
    TDC& operator=(const TDC&) = delete;

    // Makes this a context of the screen for `owner`'s window: on a palette
    // display, colours are then matched through the system palette and
    // RealizePalette maps the selected palette into it for that window.
    void AttachToScreen(TWindow* owner);
    TWindow* Owner() const { return owner_; }
    SystemPalette* Device() const { return device_; }

    // Tells the owner what was drawn since the last time, as releasing the
    // context does: a context kept for long (the curve area's) shows its
    // drawing this way without being released.
    void Flush();

    Surface& Target() { return surface_; }
    const Rect& Clip() const { return clip_; }

    // Converts part of a DIB into the surface: destination (x, y, w, h),
    // source corner (xSrc, ySrc) with ySrc counted from the bottom row, as the
    // window system counts it, so the destination's top row shows DIB row
    // ySrc + h - 1 from the bottom. `bits` holds numScans rows of the DIB
    // starting with row startScan from the bottom. 8-bit and 24-bit
    // bottom-up DIBs with rows padded to 4 bytes; for 8 bits with
    // DIB_PAL_COLORS the colour table holds 16-bit indexes into the selected
    // palette. Only the part inside the clip rectangle is converted and no
    // byte outside the source rectangle, the band of rows given and the DIB
    // is read. Returns the number of DIB rows of the source rectangle found
    // in the band, or 0 when the header is not one we draw.
    int SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc,
                          int32_t startScan, int32_t numScans, const uint8_t* bits,
                          const BITMAPINFOHEADER* info, int usage);
    // Stretches the DIB rectangle (xSrc, ySrc counted from the bottom, wSrc,
    // hSrc) onto the destination rectangle, each destination pixel taking the
    // source pixel under its centre. `bits` holds the whole DIB. Returns the
    // number of source rows, or 0 when nothing can be drawn.
    int StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc, int32_t wSrc,
                      int32_t hSrc, const uint8_t* bits, const BITMAPINFOHEADER* info, int usage);

    // Draws the whole picture of a DIB at a view scale into dest: the pixel
    // (dest.left + i, dest.top + j) shows the picture around (u0 + (i + 0.5)
    // / scale, v0 + (j + 0.5) / scale), counted in picture pixels from its
    // top-left corner. Shrinking averages areas, from `reduced` when it has
    // a copy for the scale; enlarging repeats pixels (platform/scaling.h).
    // 8-bit pixels go through their colour table as SetDIBitsToDevice's.
    // Only the part inside the clip rectangle is drawn. False when the
    // header is not one we draw.
    bool DrawScaledDib(const Rect& dest, double scale, double u0, double v0, const uint8_t* bits,
                       const BITMAPINFOHEADER* info, int usage, const ReducedCopies* reduced = nullptr);

    // Fills with a colour, or with the selected brush; not affected by the
    // raster operation, as the window system's FillRect.
    void FillRect(const Rect& r, Color c);
    void FillRect(const Rect& r) { if (!brush_.hollow) FillRect(r, brush_.color); }
    Brush SelectBrush(Brush b) { Brush old = brush_; brush_ = b; return old; }

    void SetPen(Pen p) { pen_ = p; }
    // R2_COPYPEN, R2_XORPEN (an XOR line drawn twice restores the surface),
    // R2_NOT. Returns the previous operation.
    int SetROP2(int rop) { int old = rop_; rop_ = rop; return old; }
    void MoveTo(int32_t x, int32_t y) { pos_ = {x, y}; }
    Point CurrentPosition() const { return pos_; }
    // Draws from the current position to (x, y), leaving out the end point.
    void LineTo(int32_t x, int32_t y);
    // Outline with the pen, inside with the brush, both in the raster operation.
    void Rectangle(const Rect& r);
    void SetPixel(int32_t x, int32_t y, Color c);

    // The palette used for DIB_PAL_COLORS and for colour matching on a
    // palette display; null selects the default palette again.
    Palette* SelectPalette(Palette* p, bool forceBackground = false);
    // Maps the selected palette into the system palette (foreground when the
    // owner is the active window and the palette was not selected for the
    // background). Returns the number of entries whose mapping changed; 0 on
    // a true-colour display. When system entries changed, every top-level
    // window hears WM_PALETTECHANGED with this window as wParam.
    int RealizePalette();

private:
    void Plot(int32_t x, int32_t y);
    void Apply(uint32_t& pixel, Color c) const;
    void Touch(const Rect& r) { dirty_ = dirty_.Union(r); }
    // Colours as this context shows them: exact on a true-colour surface,
    // matched through the palette on a palette display.
    Color DisplayColorForRgb(Color c) const;
    Color DisplayColorForIndex(int index) const;
    bool BuildColorTable(const BITMAPINFOHEADER* info, int usage, uint32_t table[256]) const;

    Surface& surface_;
    Rect clip_;
    std::function<void(const Rect&)> changed_;
    Rect dirty_{};
    Pen pen_;
    Brush brush_;
    int rop_ = R2_COPYPEN;
    Point pos_;
    Palette* palette_ = nullptr;
    bool paletteBackground_ = false;
    TWindow* owner_ = nullptr;
    SystemPalette* device_ = nullptr;
};

}  // namespace plat

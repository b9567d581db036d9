// The image view: painting straight from the image members, the two
// scrollers, sizing and placing the window to the picture, fitting a newly
// loaded picture to the screen, keyboard scrolling and the window title.
//
// Painting converts only the invalid rectangle, from ImageBits into the
// window's surface; no other copy of the picture exists.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numeric>

#include "resources/command_ids.h"
#include "formats/frames.h"
#include "shell/viewer_window.h"

using namespace plat;

// ---- Paint ------------------------------------------------------------------

namespace {

// A DIB header followed by a colour table of palette indexes 0 to 255, so
// that an 8-bit picture is drawn through the realised palette without any
// colour matching per pixel.
struct PaletteIndexInfo {
    BITMAPINFOHEADER Header;
    uint16_t Indexes[256];
};
static_assert(offsetof(PaletteIndexInfo, Indexes) == sizeof(BITMAPINFOHEADER));

const uint16_t* IdentityIndexes() {
    static const auto table = [] {
        std::array<uint16_t, 256> t{};
        std::iota(t.begin(), t.end(), uint16_t(0));
        return t;
    }();
    return table.data();
}

}  // namespace

void TViewerWindow::Paint(TDC& dc, bool, PaintStruct& ps) {
    if (PaintSuppressed || IsIconic() || HasImage == 0) return;
    if (Selecting == 0) UpdateTitle();
    if (ViewScale != 1.0 || ViewOffsetX != 0 || ViewOffsetY != 0) {
        PaintScaled(dc, ps);
        return;
    }

    const Rect& r = ps.rcPaint;
    int32_t x = r.left, y = r.top, w = r.Width(), h = r.Height();
    int64_t sx = int64_t(ActiveScroller->XPos) + x;
    int64_t sy = int64_t(ActiveScroller->YPos) + y;

    // The part of the rectangle that the picture covers; the rest is the
    // background the window has already laid.
    int32_t dw = int32_t(std::min<int64_t>(w, ImageWidth - sx));
    int32_t dh = int32_t(std::min<int64_t>(h, ImageHeight - sy));
    bool draw = ImageBits && dw > 0 && dh > 0;
    int32_t ySrc = int32_t(ImageHeight - (sy + dh));

    Palette* old = nullptr;
    bool palettePath = HasColorTable == 1 && PaletteDisplay == 1;
    if (palettePath) {
        old = dc.SelectPalette(PaletteHandle.get());
        dc.RealizePalette();
        if (draw) {
            PaletteIndexInfo info;
            info.Header = ImageHeader;
            std::copy_n(IdentityIndexes(), 256, info.Indexes);
            dc.SetDIBitsToDevice(x, y, dw, dh, int32_t(sx), ySrc, 0, ImageHeight, ImageBits, &info.Header,
                                 DIB_PAL_COLORS);
        }
    } else if (draw) {
        dc.SetDIBitsToDevice(x, y, dw, dh, int32_t(sx), ySrc, 0, ImageHeight, ImageBits, &ImageHeader,
                             DIB_RGB_COLORS);
        ShowThroughProfile(dc, Rect{x, y, x + dw, y + dh});
    }

    if (HasSelection == 1) {
        if (RedrawSelection == 1)
            DrawSelection();
        else if (Selecting == 0)
            DrawSelectionClipped(x, y, x + w - 1, y + h - 1);
    }
    if (palettePath) dc.SelectPalette(old);
    RedrawSelection = 0;
}

// Pictures from this size on are drawn small from reduced copies: below
// it, averaging the picture itself is as fast as a copy would make it.
constexpr int64_t kCopiesFromPixels = int64_t(4) << 20;

void TViewerWindow::MakeViewCopies() {
    uint32_t table[256] = {};
    for (int i = 0; i < 256; ++i) table[i] = MakeColor(ImageColors[i].rgbRed, ImageColors[i].rgbGreen, ImageColors[i].rgbBlue);
    ScaleSource s;
    s.Bits = ImageBits;
    s.Width = ImageWidth;
    s.Height = ImageHeight;
    s.RowBytes = size_t(RowBytes);
    s.BitsPerPixel = HasColorTable == 1 ? 8 : 24;
    s.Table = table;
    ViewCopies.Build(s);
    ViewCopiesStale = false;
    ViewCopiesOf = ImageBits;
}

// The picture at the view scale, centred where it is smaller than the
// client area; the erase has laid the background around it.
void TViewerWindow::PaintScaled(TDC& dc, PaintStruct& ps) {
    const Rect& r = ps.rcPaint;
    const int64_t left = ClientColumnOf(0), top = ClientRowOf(0);
    auto side = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    const Rect picture{side(left), side(top), side(left + ViewWidth()), side(top + ViewHeight())};

    const ReducedCopies* copies = nullptr;
    if (ImageBits && ViewScale <= 0.25 && int64_t(ImageWidth) * ImageHeight >= kCopiesFromPixels) {
        if (ViewCopiesStale || ViewCopiesOf != ImageBits) MakeViewCopies();
        if (!ViewCopies.Empty()) copies = &ViewCopies;
    }

    Palette* old = nullptr;
    bool palettePath = HasColorTable == 1 && PaletteDisplay == 1;
    if (palettePath) {
        old = dc.SelectPalette(PaletteHandle.get());
        dc.RealizePalette();
        if (ImageBits) {
            PaletteIndexInfo info;
            info.Header = ImageHeader;
            std::copy_n(IdentityIndexes(), 256, info.Indexes);
            dc.DrawScaledDib(picture, ViewScale, 0, 0, ImageBits, &info.Header, DIB_PAL_COLORS, copies);
        }
    } else if (ImageBits) {
        dc.DrawScaledDib(picture, ViewScale, 0, 0, ImageBits, &ImageHeader, DIB_RGB_COLORS, copies);
        ShowThroughProfile(dc, picture);
    }
    if (HasSelection == 1) {
        if (RedrawSelection == 1)
            DrawSelection();
        else if (Selecting == 0)
            DrawSelectionClipped(r.left, r.top, r.right - 1, r.bottom - 1);
    }
    if (palettePath) dc.SelectPalette(old);
    RedrawSelection = 0;
}

// ---- Scrollers ---------------------------------------------------------------

// While the scroll bars are off, both scrollers act on PlainScroller, which
// moves the view without touching the bars' thumbs.
void TViewerScroller::ScrollTo(long x, long y) {
    TViewerWindow* v = static_cast<TViewerWindow*>(Window);
    if (!v || !v->PlainScroller || v->ActiveScroller == v->Scroller) {
        TScroller::ScrollTo(x, y);
        return;
    }
    TScroller* s = v->PlainScroller;
    long nx = std::clamp(x, 0L, std::max(0L, s->XRange));
    long ny = std::clamp(y, 0L, std::max(0L, s->YRange));
    long dx = s->XPos - nx, dy = s->YPos - ny;
    if (dx == 0 && dy == 0) return;
    s->XPos = nx;
    s->YPos = ny;
    Rect client = v->GetClientRect();
    v->ScrollWindow(int32_t(dx), int32_t(dy), &client, nullptr);
    v->UpdateWindow();
}

// ---- Fitting the window ----------------------------------------------------------

// The whole window, frame included, stays inside the usable desktop area
// (the screen less the panels): a window that reaches past it hides its
// scroll bars and its close button. So the largest window is that area, the
// corner placements put the outer frame (as the window manager reports it)
// at the area's corners, and every placement, "Same" included, is moved
// back inside the area where it would reach out of it.
void TViewerWindow::ComputeWindowPosition(int32_t w, int32_t h) {
    Rect r = GetWindowRect();
    Rect d = GetDesktopWindowRect();
    w = std::clamp(w, 0, std::max(d.Width(), 0));
    h = std::clamp(h, 0, std::max(d.Height(), 0));
    int32_t x = WindowX, y = WindowY;
    switch (PosMode) {
    case 0: x = r.left; y = r.top; break;
    case 1: x = d.left; y = d.top; break;
    case 2: x = d.left; y = d.bottom - h; break;
    case 3: x = d.right - w; y = d.top; break;
    case 4: x = d.right - w; y = d.bottom - h; break;
    case 5: x = d.left + (d.Width() - w) / 2; y = d.top + (d.Height() - h) / 2; break;
    default: break;
    }
    WindowX = int16_t(std::clamp(x, d.left, std::max(d.left, d.right - w)));
    WindowY = int16_t(std::clamp(y, d.top, std::max(d.top, d.bottom - h)));
}

// The window is moved whatever the placement: "Same" keeps the window
// where it is unless it would reach out of the desktop area.
static constexpr uint32_t kFitFlags = 0;

// A requested window side, no larger than the desktop area allows.
static int32_t WindowSide(int64_t side, int32_t largest) {
    return int32_t(std::clamp<int64_t>(side, 0, std::max(largest, 0)));
}

// Twice, because the first move can change how many lines the menu bar
// needs, and with them the client height.
void TViewerWindow::SizeWindowToClient(int32_t cw, int32_t ch) {
    for (int pass = 0; pass < 2; ++pass) {
        Rect c = GetClientRect();
        Rect r = GetWindowRect();
        Rect d = GetDesktopWindowRect();
        int32_t w = WindowSide(int64_t(r.Width()) + cw - c.Width(), d.Width());
        int32_t h = WindowSide(int64_t(r.Height()) + ch - c.Height(), d.Height());
        ComputeWindowPosition(w, h);
        SetWindowPos(WindowX, WindowY, w, h, kFitFlags);
    }
}

// A change of the picture: the reduced copies go, then the view refits.
// A huge picture has its copies made again at once, with the command that
// changed it: its first fitted paint then takes milliseconds, where making
// them (some 0.4 s for 800 Mpx) would hold up the first view after a load.
void TViewerWindow::FitView() {
    ViewCopiesStale = true;
    ViewCopies.Clear();
    if (HasImage == 1 && ImageBits && int64_t(ImageWidth) * ImageHeight > ReducedCopies::kHugePixels) MakeViewCopies();
    LayOutView();
}

TViewerWindow::LayoutKey TViewerWindow::CurrentLayoutKey() {
    LayoutKey k;
    k.Width = ViewWidth();
    k.Height = ViewHeight();
    k.Window = GetWindowRect();
    k.Client = GetClientRect();
    k.Desktop = GetDesktopWindowRect();
    k.PosMode = PosMode;
    k.Scroller = ActiveScroller;
    k.AutoResize = AutoResize;
    k.ShowSBars = ShowSBars;
    k.FullScreen = FullScreen;
    k.Zoomed = IsZoomed();
    return k;
}

// Sizes are those of the picture at the view scale; at 1:1 in a window
// this is the fitting of the unscaled picture, step for step.
void TViewerWindow::LayOutView() {
    if (FitViewActive || Quitting == 1) return;
    FitViewActive = 1;
    PaintSuppressed = 1;
    if (IsIconic()) OpenIcon();
    const uint32_t flags = kFitFlags;

    // The layout of the picture before, when this one needs the same.
    if (HasImage == 1 && !IsIconic()) {
        if (ViewFit == 1) ViewScale = FitScale();
        if (LaidOut.Width >= 0 && CurrentLayoutKey() == LaidOut) {
            ActiveScroller->ScrollTo(0, 0);
            PaintSuppressed = 0;
            TWindow::InvalidateRect(nullptr, true);
            FitViewActive = 0;
            return;
        }
    }
    LaidOut = LayoutKey{};
    if (ActiveScroller != Scroller) Scroller->SetRange(0, 0);
    ActiveScroller->SetRange(0, 0);
    ActiveScroller->ScrollTo(0, 0);

    auto finish = [this] {
        // A picture smaller than the client area is centred, except at 1:1
        // in a window, which keeps the unscaled view's top-left corner.
        ViewOffsetX = ViewOffsetY = 0;
        if (HasImage == 1 && (ViewScale != 1.0 || FullScreen == 1)) {
            Rect c = GetClientRect();
            ViewOffsetX = int32_t(std::max<int64_t>(0, (c.Width() - ViewWidth()) / 2));
            ViewOffsetY = int32_t(std::max<int64_t>(0, (c.Height() - ViewHeight()) / 2));
        }
        PaintSuppressed = 0;
        TWindow::InvalidateRect(nullptr, true);
        FitViewActive = 0;
        if (HasImage == 1) LaidOut = CurrentLayoutKey();
    };

    if (HasImage == 0) {
        // Without a picture the window has its first size at the placement
        // position; the area is repainted so that no old picture remains.
        if (!IsZoomed()) {
            Rect d = GetDesktopWindowRect();
            int32_t w = WindowSide(480, d.Width()), h = WindowSide(320, d.Height());
            ComputeWindowPosition(w, h);
            SetWindowPos(WindowX, WindowY, w, h, flags);
        }
        finish();
        return;
    }

    if (ViewFit == 1) ViewScale = FitScale();
    const int32_t iw = int32_t(std::min<int64_t>(ViewWidth(), INT32_MAX)), ih = int32_t(std::min<int64_t>(ViewHeight(), INT32_MAX));
    bool fit = AutoResize == 1 && !IsZoomed() && !IsFullScreen();
    if (fit) SizeWindowToClient(iw, ih);

    Rect c = GetClientRect();
    if (c.Width() >= iw && c.Height() >= ih) {
        finish();   // the whole picture shows; the ranges stay 0
        return;
    }

    // Full screen shows no scroll bars: its ranges leave them no room.
    if (ShowSBars == 0 || IsFullScreen()) {
        long xr = c.Width() < iw ? long(iw) - c.Width() : 0;
        long yr = c.Height() < ih ? long(ih) - c.Height() : 0;
        ActiveScroller->SetRange(xr, yr);
        ActiveScroller->XPage = c.Width() / 4;
        ActiveScroller->YPage = c.Height() / 4;
        finish();
        return;
    }

    const int32_t vbar = GetSystemMetrics(SM_CXVSCROLL), hbar = GetSystemMetrics(SM_CYHSCROLL);
    if (fit) {
        // Grow the window by the bars it will show, up to one pixel less
        // than the largest window: the desktop area.
        Rect wr = GetWindowRect();
        int32_t ww = wr.Width(), wh = wr.Height();
        if (c.Height() < ih) ww += vbar;
        if (c.Width() < iw) wh += hbar;
        Rect d = GetDesktopWindowRect();
        if (ww >= d.Width()) ww = d.Width() - 1;
        if (wh >= d.Height()) wh = d.Height() - 1;
        ComputeWindowPosition(ww, wh);
        SetWindowPos(WindowX, WindowY, ww, wh, flags);
    }

    // The ranges make room for the bars that they themselves show. A bar
    // that only the other bar makes necessary counts too, so that the last
    // rows and columns can always be reached.
    c = GetClientRect();
    int32_t cw = c.Width(), ch = c.Height();
    bool needH = cw < iw, needV = ch < ih;
    if (needV && !needH && cw - vbar < iw) needH = true;
    if (needH && !needV && ch - hbar < ih) needV = true;
    long xr = needH ? long(iw) + (needV ? vbar : 0) - cw : 0;
    long yr = needV ? long(ih) + (needH ? hbar : 0) - ch : 0;
    ActiveScroller->SetRange(std::max(0L, xr), std::max(0L, yr));
    ActiveScroller->XPage = cw / 4;
    ActiveScroller->YPage = ch / 4;
    finish();
}

// The window takes its shape around a picture that is still being read:
// the sizes, the new window and backing buffers, the scroll bars are all
// made and painted (with the background) while the reader works, and the
// FitView after the read finds nothing left to change. A picture that
// fitting on load will scale has another size then: no head start.
void TViewerWindow::PrepareViewFor(int32_t width, int32_t height) {
    if (HasImage != 0 || FitOnLoad != 0 || width <= 0 || height <= 0) return;
    const int32_t keptWidth = ImageWidth, keptHeight = ImageHeight;
    ImageWidth = width;
    ImageHeight = height;
    HasImage = 1;   // with no pixels: Paint draws none, and it is held off meanwhile
    FitView();
    HasImage = 0;
    ImageWidth = keptWidth;
    ImageHeight = keptHeight;
}

void TViewerWindow::SetPlacement(int16_t mode) {
    PosMode = mode;
    LayOutView();
}

// ---- Fit on load -------------------------------------------------------------

void TViewerWindow::ApplyFitOnLoad() {
    if (FitOnLoad == 0) return;
    // "Fit the view": the picture keeps its pixels and the view fits it.
    if (FitOnLoad == 4) {
        ViewFit = 1;
        return;
    }
    // The client area of the largest window, less a menu bar: the desktop
    // area less the window's frame as the window manager reports it, so
    // that a fitted picture shows whole in a window that stays on the
    // screen.
    Rect d = GetDesktopWindowRect();
    Rect f = FrameExtents();
    int32_t W = d.Width() - f.left - f.right;
    int32_t H = d.Height() - f.top - f.bottom - GetSystemMetrics(SM_CYMENU);
    if (W <= 0 || H <= 0 || ImageWidth <= 0 || ImageHeight <= 0) return;

    // The largest size with the picture's aspect ratio that fits W x H; a
    // side never rounds down to nothing.
    auto side = [](double v) { return int32_t(std::clamp(std::floor(v + 0.5), 1.0, double(INT32_MAX))); };
    int32_t hW = side(double(ImageHeight) * W / ImageWidth);
    int32_t wH = side(double(ImageWidth) * H / ImageHeight);
    int32_t tw, th;
    if (wH > W) {
        tw = W;
        th = hW;
    } else if (hW > H) {
        tw = wH;
        th = H;
    } else {
        tw = wH;
        th = hW;
    }
    if (tw == ImageWidth && th == ImageHeight) return;
    if (FitOnLoad == 1 && tw > ImageWidth && th > ImageHeight) return;   // to Shrink never enlarges
    if (FitOnLoad == 2 && tw < ImageWidth && th < ImageHeight) return;   // to Enlarge never shrinks
    // The fitted copy is not the file's picture: saving it would write
    // fewer pixels over the file's, so it is a change, and Undo gives the
    // picture its own size back.
    PictureState before;
    if (ResizeImage(tw, th, &before)) RecordStep("Fit on load", UndoKind::Stored, std::move(before));
}

// ---- Title --------------------------------------------------------------------

void TViewerWindow::UpdateTitle() {
    if (HasImage == 0) {
        SetCaption(ProgramName());
        return;
    }
    char colours[40];
    if (HasColorTable == 1)
        std::snprintf(colours, sizeof colours, "%ld", long(ImageHeader.biClrUsed));
    else
        std::snprintf(colours, sizeof colours, "16.7 Million");
    // A picture reached by the next and previous keys also tells its place
    // in its folder, as long as the window shows that file.
    // A picture with unsaved changes is marked as editors mark it.
    std::string name = (HasUnsavedChanges() ? "*" : "") + FileTitle;
    if (!FolderPlace.empty() && FolderPlaceOf == FilePath) name += " (" + FolderPlace + ")";
    if (PageCount > 1) name += " page " + std::to_string(ShownPage + 1) + "/" + std::to_string(PageCount);
    if (Animation && AnimationPaused)
        name += " frame " + std::to_string(AnimationFrame + 1) + "/" + std::to_string(Animation->Count());
    // Host file names can be long; the title is as long as it needs to be.
    const char* format = "%s - %s: %ldx%ldx%s";
    int n = std::snprintf(nullptr, 0, format, ProgramName(), name.c_str(), long(ImageWidth), long(ImageHeight),
                          colours);
    std::string title(size_t(std::max(n, 0)) + 1, '\0');
    std::snprintf(title.data(), title.size(), format, ProgramName(), name.c_str(), long(ImageWidth),
                  long(ImageHeight), colours);
    title.resize(size_t(std::max(n, 0)));
    // The view scale, when it is not 1:1.
    if (ViewScale != 1.0) {
        char scale[32];
        double percent = ViewScale * 100.0;
        if (std::fabs(percent - std::round(percent)) < 0.05)
            std::snprintf(scale, sizeof scale, " (%.0f%%)", percent);
        else
            std::snprintf(scale, sizeof scale, " (%.1f%%)", percent);
        title += scale;
    }
    SetCaption(title);
}

// ---- Commands and WM_SIZE ------------------------------------------------------

int64_t TViewerWindow::WMSize(uint64_t wParam, int64_t) {
    if (wParam == SIZE_MINIMIZED)
        RedrawSelection = 1;   // the first paint after restoring draws the whole outline
    else
        LayOutView();
    return 0;
}

void TViewerWindow::CMAutoResize() {
    AutoResize = !AutoResize;
    LayOutView();
}

void TViewerWindow::CMShowScrollBars() {
    ShowSBars = !ShowSBars;
    ActiveScroller = ShowSBars ? Scroller : PlainScroller;
    LayOutView();
}

// Same: only records the mode; the window stays where it is.
void TViewerWindow::CMPlaceSame() {
    PosMode = 0;
    InvalidateRect(nullptr, true);
}

// Commands 1083 to 1090, from the accelerator table only: PageUp and
// PageDown move by a page vertically, Home and End horizontally, the arrow
// keys by a line.
void TViewerWindow::KeyboardScroll(int command) {
    TScroller* s = ActiveScroller;
    if ((s->XRange == 0 && s->YRange == 0) || command < CmKeyPageUp || command > CmKeyRight) return;
    long x = s->XPos, y = s->YPos;
    switch (command) {
    case CmKeyPageUp: y -= s->YPage; break;
    case CmKeyPageDown: y += s->YPage; break;
    case CmKeyHome: x -= s->XPage; break;
    case CmKeyEnd: x += s->XPage; break;
    case CmKeyUp: y -= s->YLine; break;
    case CmKeyDown: y += s->YLine; break;
    case CmKeyLeft: x -= s->XLine; break;
    case CmKeyRight: x += s->XLine; break;
    }
    ScrollViewTo(x, y);
}

// Scrolls the view to (x, y), clamped to the ranges. A drag under way keeps
// its moving corner under the pointer.
void TViewerWindow::ScrollViewTo(long x, long y) {
    TScroller* s = ActiveScroller;
    x = s->XRange == 0 || x < 0 ? 0 : std::min(x, s->XRange);
    y = s->YRange == 0 || y < 0 ? 0 : std::min(y, s->YRange);
    long oldX = s->XPos, oldY = s->YPos;
    if (x == oldX && y == oldY) return;
    if (Selecting == 1) DrawSelection();
    s->ScrollTo(x, y);
    if (Selecting == 1) {
        if (ViewScale == 1.0) {
            SelRight += int32_t(x - oldX);
            SelBottom += int32_t(y - oldY);
        } else {
            // Away from 1:1 a scrolled pixel is not a picture pixel: the
            // corner is the picture pixel now under the pointer.
            PlaceSelectionCorner(LastPointer.x, LastPointer.y);
        }
        DrawSelection();
    }
}

// ---- The wheel -----------------------------------------------------------------

// A notch of the wheel scrolls the desktop's number of wheel lines (three
// unless set otherwise), each kWheelLine pixels: the arrow keys' line of one
// pixel would make the wheel useless on a picture. Parts of a notch (a
// high-resolution wheel) scroll their part, and what does not make a whole
// pixel yet is kept for the next turn, so a slow turn scrolls smoothly and
// a notch in parts scrolls exactly as far as a notch at once.
namespace {
constexpr int64_t kWheelLine = 20;

// Pixels for delta (WHEEL_DELTA per notch), with the remainder carried in
// units of 1 / WHEEL_DELTA pixel. A turn the other way starts afresh.
long WheelPixels(int64_t delta, int64_t& remainder) {
    if ((delta > 0 && remainder < 0) || (delta < 0 && remainder > 0)) remainder = 0;
    int64_t lines = std::max(GetWheelScrollLines(), 1);
    remainder += delta * lines * kWheelLine;
    long pixels = long(remainder / WHEEL_DELTA);
    remainder -= int64_t(pixels) * WHEEL_DELTA;
    return pixels;
}
}  // namespace

// Vertical wheel: up is towards the top of the picture; with Shift it
// scrolls sideways, as a horizontal wheel turned left for up.
int64_t TViewerWindow::WMMouseWheel(uint64_t wParam, int64_t lParam) {
    if (WheelZoom(wParam, lParam)) return 0;
    int delta = HiWord(int64_t(wParam));
    if (LoWord(int64_t(wParam)) & MK_SHIFT) {
        long dx = WheelPixels(-delta, WheelRemainderX);
        ScrollViewTo(ActiveScroller->XPos + dx, ActiveScroller->YPos);
    } else {
        long dy = WheelPixels(-delta, WheelRemainderY);
        ScrollViewTo(ActiveScroller->XPos, ActiveScroller->YPos + dy);
    }
    return 0;
}

// Horizontal wheel (a tilt wheel, a touchpad's sideways stroke): right is
// towards the right of the picture.
int64_t TViewerWindow::WMMouseHWheel(uint64_t wParam, int64_t) {
    long dx = WheelPixels(HiWord(int64_t(wParam)), WheelRemainderX);
    ScrollViewTo(ActiveScroller->XPos + dx, ActiveScroller->YPos);
    return 0;
}

// A touchpad or a smooth wheel that measures in pixels moves the view by
// exactly that many pixels; Shift turns a vertical stroke sideways.
int64_t TViewerWindow::WMPixelScroll(uint64_t wParam, int64_t lParam) {
    long dx = LoWord(lParam), dy = HiWord(lParam);
    if ((wParam & MK_SHIFT) && dx == 0) std::swap(dx, dy);
    ScrollViewTo(ActiveScroller->XPos + dx, ActiveScroller->YPos + dy);
    return 0;
}

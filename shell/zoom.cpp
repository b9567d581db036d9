// The view scale: zooming in and out in steps (the keys, Ctrl+wheel around
// the pointer), 1:1, "Fit to window" as a mode that stays on from picture
// to picture, full screen, and panning with Ctrl and the left button.
//
// None of this touches the picture: Crop, Copy, Save and the operations
// see the same pixels at every scale, and the selection is kept in picture
// pixels (shell/selection.cpp maps the pointer through the scale). The
// left button alone still draws the selection at every scale, as it does
// at 1:1; Ctrl with it pans instead, as does the wheel without Ctrl.
#include <algorithm>
#include <cmath>

#include "resources/command_ids.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

// The steps of the zoom keys: the usual ladder, halves and thirds between
// the powers of two, from 1/64 to 32 times.
constexpr double kZoomSteps[] = {1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6,
                                 1.0 / 4,  1.0 / 3,  1.0 / 2,  2.0 / 3,  1.0,      1.5,      2.0,      3.0,
                                 4.0,      6.0,      8.0,      12.0,     16.0,     24.0,     32.0};

// The next step up (or down) from scale; a scale between steps (a fitted
// one) goes to the neighbouring step.
double NextZoomStep(double scale, bool up) {
    if (up) {
        for (double s : kZoomSteps)
            if (s > scale * (1 + 1e-9)) return s;
        return kZoomSteps[std::size(kZoomSteps) - 1];
    }
    for (size_t i = std::size(kZoomSteps); i-- > 0;)
        if (kZoomSteps[i] < scale * (1 - 1e-9)) return kZoomSteps[i];
    return kZoomSteps[0];
}

Point CentreOf(const Rect& c) { return {c.Width() / 2, c.Height() / 2}; }

}  // namespace

int64_t TViewerWindow::ViewWidth() const {
    return std::max<int64_t>(1, std::llround(double(ImageWidth) * ViewScale));
}

int64_t TViewerWindow::ViewHeight() const {
    return std::max<int64_t>(1, std::llround(double(ImageHeight) * ViewScale));
}

int64_t TViewerWindow::ClientColumnOf(int64_t i) const {
    return int64_t(std::floor(double(i) * ViewScale)) + ViewOffsetX - ActiveScroller->XPos;
}

int64_t TViewerWindow::ClientRowOf(int64_t i) const {
    return int64_t(std::floor(double(i) * ViewScale)) + ViewOffsetY - ActiveScroller->YPos;
}

// The fit never enlarges: a picture smaller than the room shows 1:1, as
// in other viewers; a larger one shrinks to the largest scale at which it
// shows whole. A window that sizes itself to the picture has the room of
// the largest window (the desktop area less the frame and a menu bar);
// any other window, and full screen, has its client area.
double TViewerWindow::FitScale() {
    if (HasImage == 0 || ImageWidth <= 0 || ImageHeight <= 0) return 1.0;
    int64_t W, H;
    if (AutoResize == 1 && !IsZoomed() && !IsFullScreen()) {
        Rect d = GetDesktopWindowRect();
        Rect f = FrameExtents();
        W = d.Width() - f.left - f.right;
        H = d.Height() - f.top - f.bottom - GetSystemMetrics(SM_CYMENU);
    } else {
        Rect c = GetClientRect();
        W = c.Width();
        H = c.Height();
    }
    if (W <= 0 || H <= 0) return 1.0;
    return std::max(std::min({1.0, double(W) / ImageWidth, double(H) / ImageHeight}), 1e-6);
}

// The picture point under the anchor stays under it, as far as the
// scroll ranges allow.
void TViewerWindow::ZoomAround(double scale, Point anchor) {
    if (HasImage == 0 || Selecting == 1 || Panning == 1) return;
    const double px = double(anchor.x - ClientColumnOf(0)) / ViewScale;
    const double py = double(anchor.y - ClientRowOf(0)) / ViewScale;
    ViewFit = 0;
    ViewScale = scale;
    LayOutView();
    PutPictureAt(px, py, anchor);
}

// Scrolls so that the picture point (px, py) lies under the client point
// anchor, as far as the ranges allow; for a view just laid out, whose
// whole area is to be painted anew, so no pixels are moved.
void TViewerWindow::PutPictureAt(double px, double py, Point anchor) {
    TScroller* s = ActiveScroller;
    long x = long(std::llround(px * ViewScale)) + ViewOffsetX - anchor.x;
    long y = long(std::llround(py * ViewScale)) + ViewOffsetY - anchor.y;
    x = std::clamp(x, 0L, std::max(0L, s->XRange));
    y = std::clamp(y, 0L, std::max(0L, s->YRange));
    s->XPos = x;
    s->YPos = y;
    if (s == Scroller) {
        SetScrollPos(SB_HORZ, int(x));
        SetScrollPos(SB_VERT, int(y));
    }
}

void TViewerWindow::CMZoomIn() { ZoomAround(NextZoomStep(ViewScale, true), CentreOf(GetClientRect())); }

void TViewerWindow::CMZoomOut() { ZoomAround(NextZoomStep(ViewScale, false), CentreOf(GetClientRect())); }

void TViewerWindow::CMZoomActual() { ZoomAround(1.0, CentreOf(GetClientRect())); }

void TViewerWindow::CMZoomFit() {
    if (Selecting == 1 || Panning == 1) return;
    ViewFit = 1;
    LayOutView();
}

// Full screen: no frame, menu bar or scroll bars, a black background, the
// picture centred; the scale and the fit mode carry over both ways.
void TViewerWindow::CMFullScreen() {
    if (Selecting == 1 || Panning == 1) return;
    // The picture point at the centre stays at the centre.
    const Point centre = CentreOf(GetClientRect());
    const double px = double(centre.x - ClientColumnOf(0)) / ViewScale;
    const double py = double(centre.y - ClientRowOf(0)) / ViewScale;
    if (FullScreen == 0) {
        WindowedBackground = Background();
        SetBackground(MakeColor(0, 0, 0));
        FullScreen = 1;
        SetFullScreen(true);
    } else {
        SetBackground(WindowedBackground);
        FullScreen = 0;
        SetFullScreen(false);
    }
    LayOutView();
    if (HasImage == 1) PutPictureAt(px, py, CentreOf(GetClientRect()));
}

void TViewerWindow::CMLeaveFullScreen() {
    if (FullScreen == 1) CMFullScreen();
}

// One step per notch (WHEEL_DELTA); parts of a notch add up.
bool TViewerWindow::WheelZoom(uint64_t wParam, int64_t lParam) {
    if (!(LoWord(int64_t(wParam)) & MK_CONTROL)) return false;
    WheelZoomRemainder += HiWord(int64_t(wParam));
    Point at{LoWord(lParam), HiWord(lParam)};
    while (WheelZoomRemainder >= WHEEL_DELTA) {
        WheelZoomRemainder -= WHEEL_DELTA;
        ZoomAround(NextZoomStep(ViewScale, true), at);
    }
    while (WheelZoomRemainder <= -WHEEL_DELTA) {
        WheelZoomRemainder += WHEEL_DELTA;
        ZoomAround(NextZoomStep(ViewScale, false), at);
    }
    return true;
}

// ---- Panning ---------------------------------------------------------------------

bool TViewerWindow::StartPan(uint64_t wParam, Point p) {
    if (!(wParam & MK_CONTROL) || HasImage == 0 || Selecting == 1) return false;
    Panning = 1;
    PanFrom = p;
    SetCapture();
    return true;
}

// The picture follows the pointer.
bool TViewerWindow::PanTo(Point p) {
    if (Panning == 0) return false;
    ScrollViewTo(ActiveScroller->XPos - (p.x - PanFrom.x), ActiveScroller->YPos - (p.y - PanFrom.y));
    PanFrom = p;
    return true;
}

bool TViewerWindow::EndPan() {
    if (Panning == 0) return false;
    Panning = 0;
    ReleaseCapture();
    return true;
}

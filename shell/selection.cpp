// The selection rectangle and the cursor: dragging a rectangle over the
// picture with the left button, the inverting outline, scrolling when the
// pointer reaches the edge, throwing the moving corner to the picture's edge
// with the right button, the size in the title while dragging; the arrow and
// the hourglass; the window's one timer, shared with the slideshow.
//
// The outline is drawn with XOR straight into the window's surface, outside
// painting, so drawing it twice leaves the picture as it was. Paint draws
// the parts of it that lie in the repainted band through
// DrawSelectionClipped, which inverts exactly the pixels DrawSelection
// would there, so that a later erase still restores every pixel.
#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/viewer_window.h"

using namespace plat;

namespace {

constexpr int kTimerId = 1;
constexpr int kAutoScrollMs = 100;

Point PointFrom(int64_t lParam) { return {LoWord(lParam), HiWord(lParam)}; }

struct Corners {
    int32_t x0, y0, x1, y1;
};

// One side of the outline as LineTo draws it: from (xa, ya) up to but not
// including (xb, yb); horizontal or vertical.
struct Side {
    int32_t xa, ya, xb, yb;
};

// The four sides in the order DrawSelection draws them. Each starts at the
// corner where the one before ended, so every pixel of the outline belongs
// to exactly one side, whichever way round the corners are.
std::array<Side, 4> SidesOf(const Corners& c) {
    return {{{c.x0, c.y0, c.x1, c.y0}, {c.x1, c.y0, c.x1, c.y1}, {c.x1, c.y1, c.x0, c.y1}, {c.x0, c.y1, c.x0, c.y0}}};
}

// The pixels a side covers along its axis, inclusive; empty when lo > hi.
void CoveredRange(int32_t a, int32_t b, int32_t& lo, int32_t& hi) {
    if (a < b) {
        lo = a;
        hi = b - 1;
    } else {
        lo = b + 1;
        hi = a;
    }
}

// A DC on the window's surface that inverts what it draws.
std::unique_ptr<TDC> XorDC(TWindow& w) {
    auto dc = w.GetDC();
    dc->SetROP2(R2_XORPEN);
    dc->SetPen(Pen{MakeColor(255, 255, 255), 1});
    return dc;
}

}  // namespace

// ---- Cursors -----------------------------------------------------------------

void TViewerWindow::ArrowCursor() {
    CursorHandle = CursorId::Arrow;
    SetCursor(CursorHandle);
}

void TViewerWindow::WaitCursor() {
    CursorHandle = CursorId::Wait;
    SetCursor(CursorHandle);
}

int64_t TViewerWindow::WMSetCursor(uint64_t wParam, int64_t lParam) {
    if (LoWord(lParam) != HTCLIENT) return DefaultProcessing(WM_SETCURSOR, wParam, lParam);
    SetCursor(CursorHandle);
    return 1;
}

// ---- The timer -----------------------------------------------------------------

void TViewerWindow::StartSlideTimer(uint32_t ms) {
    if (SetTimer(this, kTimerId, ms)) {
        ManualAdvance = 0;
        SlideWaiting = 1;
    } else {
        ErrorBox(this, "System clock not available,\nproceeding with manual advance.");
        ManualAdvance = 1;
    }
}

void TViewerWindow::StopSlideTimer() { KillTimer(this, kTimerId); }

int64_t TViewerWindow::WMTimer(uint64_t id, int64_t) {
    if (id != uint64_t(kTimerId)) {
        AnimationTick();
        return 0;
    }
    if (Selecting == 1)
        AutoScrollTick();
    else
        SlideWaiting = 0;   // the slideshow's pause ends
    return 0;
}

// ---- The outline -----------------------------------------------------------------

// The outline's corners in client coordinates: around the corner pixels as
// the view shows them, at 1:1 the pixels themselves. Away from 1:1 each
// corner is the outer edge of its pixel's square on the screen.
static Corners SelectionCorners(const TViewerWindow& w) {
    auto axis = [](int32_t a, int32_t b, auto edgeOf, int32_t& ca, int32_t& cb) {
        const int32_t lo = std::min(a, b), hi = std::max(a, b);
        const int64_t first = edgeOf(lo), last = std::max(first, edgeOf(int64_t(hi) + 1) - 1);
        auto clip = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
        ca = clip(a <= b ? first : last);
        cb = clip(a <= b ? last : first);
    };
    Corners c{};
    axis(w.SelLeft, w.SelRight, [&w](int64_t i) { return w.ClientColumnOf(i); }, c.x0, c.x1);
    axis(w.SelTop, w.SelBottom, [&w](int64_t i) { return w.ClientRowOf(i); }, c.y0, c.y1);
    return c;
}

void TViewerWindow::DrawSelection() {
    auto dc = XorDC(*this);
    const Corners c = SelectionCorners(*this);
    const int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y0);
    dc->LineTo(x1, y1);
    dc->LineTo(x0, y1);
    dc->LineTo(x0, y0);
}

void TViewerWindow::DrawSelectionClipped(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    auto dc = XorDC(*this);
    const Corners c = SelectionCorners(*this);
    for (const Side& s : SidesOf(c)) {
        int32_t lo, hi;
        if (s.ya == s.yb) {
            if (s.xa == s.xb || s.ya < top || s.ya > bottom) continue;
            CoveredRange(s.xa, s.xb, lo, hi);
            lo = std::max(lo, left);
            hi = std::min(hi, right);
            if (lo > hi) continue;
            dc->MoveTo(lo, s.ya);
            dc->LineTo(hi + 1, s.ya);
        } else {
            if (s.xa < left || s.xa > right) continue;
            CoveredRange(s.ya, s.yb, lo, hi);
            lo = std::max(lo, top);
            hi = std::min(hi, bottom);
            if (lo > hi) continue;
            dc->MoveTo(s.xa, lo);
            dc->LineTo(s.xa, hi + 1);
        }
    }
}

// ---- Dragging -----------------------------------------------------------------

int64_t TViewerWindow::ViewPointX(int32_t x) const {
    Rect c = GetClientRect();
    return int64_t(std::clamp(x, c.left, c.right)) + ActiveScroller->XPos - ViewOffsetX;
}

int64_t TViewerWindow::ViewPointY(int32_t y) const {
    Rect c = GetClientRect();
    return int64_t(std::clamp(y, c.top, c.bottom)) + ActiveScroller->YPos - ViewOffsetY;
}

void TViewerWindow::ClientToImage(int32_t& x, int32_t& y) {
    // Through the view scale: the picture pixel whose square holds the point.
    auto back = [this](int64_t v) { return ViewScale == 1.0 ? v : int64_t(std::floor(double(v) / ViewScale)); };
    int64_t ix = back(ViewPointX(x));
    int64_t iy = back(ViewPointY(y));
    x = int32_t(std::clamp<int64_t>(ix, 0, std::max(0, ImageWidth - 1)));
    y = int32_t(std::clamp<int64_t>(iy, 0, std::max(0, ImageHeight - 1)));
}

// A screen pixel v of the scaled picture covers the picture pixels first
// to last; at 1:1 both are v.
namespace {
void PixelsUnder(int64_t v, double scale, int32_t size, int32_t& first, int32_t& last) {
    const int32_t top = std::max(0, size - 1);
    first = int32_t(std::clamp<int64_t>(int64_t(std::floor(double(v) / scale)), 0, top));
    last = int32_t(std::clamp<int64_t>(int64_t(std::ceil(double(v + 1) / scale)) - 1, first, top));
}
}  // namespace

void TViewerWindow::PlaceSelectionCorner(int32_t x, int32_t y) {
    SelRight = x;
    SelBottom = y;
    if (ViewScale == 1.0) {
        ClientToImage(SelRight, SelBottom);
        return;
    }
    // Whichever way the drag goes, the rectangle runs from the far side of
    // the anchor's screen pixel to the far side of the pointer's.
    const int64_t vx = ViewPointX(x), vy = ViewPointY(y);
    auto axis = [this](int64_t anchor, int64_t v, int32_t size, int32_t& fixed, int32_t& moving) {
        int32_t af, al, vf, vl;
        PixelsUnder(anchor, ViewScale, size, af, al);
        PixelsUnder(v, ViewScale, size, vf, vl);
        fixed = v >= anchor ? af : al;
        moving = v >= anchor ? vl : vf;
    };
    axis(SelAnchorViewX, vx, ImageWidth, SelLeft, SelRight);
    axis(SelAnchorViewY, vy, ImageHeight, SelTop, SelBottom);
}

void TViewerWindow::ShowSelectionSize(int32_t width, int32_t height) {
    char title[30];
    std::snprintf(title, sizeof title, "(%ldx%ld)", long(width), long(height));
    SetCaption(title);
}

// At or beyond an edge (the captured pointer may be outside the window) the
// view scrolls by half a page, an eighth of the client size, per call.
void TViewerWindow::DragSelectionTo(int16_t x, int16_t y) {
    DrawSelection();
    SelRight = x;
    SelBottom = y;
    const int32_t px = x, py = y;
    Rect c = GetClientRect();
    TScroller* s = ActiveScroller;
    long dx = 0, dy = 0;
    if (s->XRange != 0 && SelRight >= c.right - 1) dx = s->XPage / 2;
    else if (s->XRange != 0 && SelRight <= c.left + 1) dx = -(s->XPage / 2);
    if (s->YRange != 0 && SelBottom >= c.bottom - 1) dy = s->YPage / 2;
    else if (s->YRange != 0 && SelBottom <= c.top + 1) dy = -(s->YPage / 2);
    if (dx != 0 || dy != 0) s->ScrollTo(s->XPos + dx, s->YPos + dy);
    PlaceSelectionCorner(px, py);
    DrawSelection();
    ShowSelectionSize(std::abs(SelRight - SelLeft) + 1, std::abs(SelBottom - SelTop) + 1);
}

void TViewerWindow::AutoScrollTick() { DragSelectionTo(int16_t(LastPointer.x), int16_t(LastPointer.y)); }

// ---- Mouse messages ------------------------------------------------------------

int64_t TViewerWindow::WMLButtonDown(uint64_t wParam, int64_t lParam) {
    LastPointer = PointFrom(lParam);
    if (HasImage == 0) return 0;
    if (DropActive == 1) {
        // The click belongs to the batch: it advances a manual slideshow.
        if (DropStopped == 0 && ManualAdvance == 1) SlideWaiting = 0;
        return 0;
    }
    if (Selecting == 1 || Panning == 1) return 0;
    if (StartPan(wParam, LastPointer)) return 0;   // Ctrl with the button pans
    SetCapture();
    if (HasSelection == 1) DrawSelection();   // erase the old outline
    Selecting = 1;
    SelLeft = LastPointer.x;
    SelTop = LastPointer.y;
    SelAnchorViewX = ViewPointX(SelLeft);
    SelAnchorViewY = ViewPointY(SelTop);
    ClientToImage(SelLeft, SelTop);
    SelRight = SelLeft;
    SelBottom = SelTop;
    DrawSelection();
    ShowSelectionSize(1, 1);
    StartSlideTimer(kAutoScrollMs);
    return 0;
}

int64_t TViewerWindow::WMMouseMove(uint64_t wParam, int64_t lParam) {
    LastPointer = PointFrom(lParam);
    if (Panning == 1) {
        if (wParam & MK_LBUTTON) PanTo(LastPointer);
        else EndPan();   // the release went unseen
        return 0;
    }
    if (Selecting == 0) return 0;
    if (wParam & MK_LBUTTON) {
        DragSelectionTo(int16_t(LastPointer.x), int16_t(LastPointer.y));
        return 0;
    }
    return WMLButtonUp(wParam, lParam);   // the release went unseen
}

int64_t TViewerWindow::WMLButtonUp(uint64_t, int64_t lParam) {
    LastPointer = PointFrom(lParam);
    if (EndPan()) return 0;
    if (Selecting == 0) return 0;
    StopSlideTimer();
    DrawSelection();
    PlaceSelectionCorner(LastPointer.x, LastPointer.y);
    // A release on the anchor's own screen pixel (or its row or column) is
    // a click, at every scale.
    const bool click = ViewScale != 1.0 && (ViewPointX(LastPointer.x) == SelAnchorViewX ||
                                            ViewPointY(LastPointer.y) == SelAnchorViewY);
    if (click || SelLeft == SelRight || SelTop == SelBottom) {
        HasSelection = 0;
    } else {
        DrawSelection();
        if (SelLeft > SelRight) std::swap(SelLeft, SelRight);
        if (SelTop > SelBottom) std::swap(SelTop, SelBottom);
        HasSelection = 1;
    }
    Selecting = 0;
    ReleaseCapture();
    UpdateTitle();
    return 0;
}

// During a drag the right button throws the moving corner to the picture's
// edge on each side where the pointer is outside the client area; during a
// batch it is the cancel command.
int64_t TViewerWindow::WMRButtonDown(uint64_t, int64_t lParam) {
    Point p = PointFrom(lParam);
    LastPointer = p;
    if (Selecting == 1) {
        Rect c = GetClientRect();
        int32_t nx = SelRight, ny = SelBottom;
        if (p.x < c.left) nx = 0;
        else if (p.x >= c.right) nx = ImageWidth - 1;
        if (p.y < c.top) ny = 0;
        else if (p.y >= c.bottom) ny = ImageHeight - 1;
        if (nx == SelRight && ny == SelBottom) return 0;
        DrawSelection();
        SelRight = nx;
        SelBottom = ny;
        ActiveScroller->ScrollTo(long(std::floor(nx * ViewScale)), long(std::floor(ny * ViewScale)));
        DrawSelection();
    } else if (DropActive == 1 && DropStopped == 0) {
        CMCancelOperation();
    }
    return 0;
}

int64_t TViewerWindow::WMRButtonUp(uint64_t, int64_t) { return 0; }

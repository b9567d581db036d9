// TWindow: creation, response-table dispatch, geometry with the window
// system's SetWindowPos and WM_SIZE semantics, scroll bars, invalidation and
// painting into the window's surface.
#include "platform/window.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/drop.h"
#include "platform/services.h"

namespace plat {

// Keeps each window's state (outer rectangle, frame, menu, scroll bars, invalid rectangle) and
// derives the client area and the pixel surface from it. Methods that change the geometry measure
// the client area first, apply the change, tell the backend, then resize the surface and send
// WM_SIZE if the client area differs. Messages go to the window's own table first and to
// DefaultProcessing otherwise. Invalidation gathers in one rectangle until WM_PAINT draws it into
// the surface and reports the changed pixels to the backend. TScroller turns scroll-bar codes into
// positions, moves the existing pixels and has the uncovered part painted at once.
std::vector<TWindow*>& LiveWindows();
void ForgetWindowMessages(TWindow* w);

namespace {
// One holder for the whole program, null when no window has the mouse captured.
TWindow* g_capture = nullptr;
TWindow* g_active = nullptr;
}

TWindow* GetActiveWindow() { return g_active; }

void BroadcastToTopLevel(uint32_t msg, uint64_t wParam, int64_t lParam) {
    // A handler may create or destroy windows: walk a copy and skip the dead.
    std::vector<TWindow*> all = LiveWindows();
    for (TWindow* w : all) {
        auto& live = LiveWindows();
        if (!w->Parent() && std::find(live.begin(), live.end(), w) != live.end()) w->HandleMessage(msg, wParam, lParam);
    }
}

TWindow::TWindow(TWindow* parent, const std::string& title) : parent_(parent), title_(title) {}

TWindow::~TWindow() {
    // The derived part is gone by now: its handlers must not run on the way out.
    messages_.clear();
    // With both tables empty, the WM_DESTROY that Destroy sends below can only reach the default
    // processing.
    commands_.clear();
    if (created_) Destroy();
    // The window owns its scroller, so nothing else may delete it.
    delete Scroller;
}

bool TWindow::Create() {
    if (created_) return true;
    Backend& b = TheBackend();
    WindowClass wc;
    GetWindowClass(wc);
    background_ = wc.Background;
    frame_ = b.DefaultFrameExtents();
    if (!Attr.MenuName.empty()) menu_ = LoadMenuResource(Attr.MenuName);
    // A default width or x decides for its partner too: with W at CW_USEDEFAULT the window is 480
    // by 320 whatever H holds, and with X at CW_USEDEFAULT it stands at 24, 24 whatever Y holds.
    int32_t w = Attr.W == CW_USEDEFAULT ? 480 : Attr.W;
    int32_t h = Attr.W == CW_USEDEFAULT ? 320 : Attr.H;
    int32_t x = Attr.X == CW_USEDEFAULT ? 24 : Attr.X;
    int32_t y = Attr.X == CW_USEDEFAULT ? 24 : Attr.Y;
    windowRect_ = {x, y, x + w, y + h};
    LiveWindows().push_back(this);
    // Set before the native window is made and before WM_CREATE, because the methods that handlers
    // may call, such as SetCaption or SetMenu, pass changes to the backend only when this is set.
    created_ = true;
    ResizeSurface();
    b.CreateNativeWindow(*this);
    HandleMessage(WM_CREATE, 0, 0);
    SetupWindow();
    return true;
}

void TWindow::Destroy() {
    if (!created_) return;
    // The active window loses the activation before it goes, as on the
    // window system: what it took while active (the system palette, the
    // system colours) is given back by its own deactivation code.
    if (g_active == this) NativeActivated(false);
    // Sent while the window is still in the live list and its native window still exists, so the
    // handler can use both.
    HandleMessage(WM_DESTROY, 0, 0);
    if (g_capture == this) g_capture = nullptr;
    if (HaveBackend()) TheBackend().DestroyNativeWindow(*this);
    auto& live = LiveWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    ForgetWindowMessages(this);
    // Cleared only after the handlers have run; from here on a further Destroy returns at once.
    created_ = false;
    visible_ = false;
    TApplication* app = GetApplication();
    // The end of the application's main window also ends its message loop.
    if (app && app->MainWindow.get() == this) PostQuitMessage(0);
}

void TWindow::CloseWindow() {
    // The question is asked here only; calling Destroy directly skips it.
    if (CanClose()) Destroy();
}

int64_t TWindow::HandleMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
    auto it = messages_.find(msg);
    // A registered handler replaces the default completely. One for WM_DROPFILES, for example,
    // must call DragFinish itself, or the drop stays in the list.
    if (it != messages_.end()) return it->second(wParam, lParam);
    return DefaultProcessing(msg, wParam, lParam);
}

int64_t TWindow::DefaultProcessing(uint32_t msg, uint64_t wParam, int64_t lParam) {
    switch (msg) {
    case WM_COMMAND: {
        int id = LoWord(int64_t(wParam));
        auto it = commands_.find(id);
        if (it != commands_.end()) {
            it->second();
            return 0;
        }
        // Reached only when the window has no command handler of its own for CM_EXIT.
        if (id == CM_EXIT) CloseWindow();
        return 0;
    }
    case WM_CLOSE:
        CloseWindow();
        return 0;
    case WM_PAINT:
        WMPaint();
        return 0;
    case WM_HSCROLL:
        if (Scroller) Scroller->HScroll(LoWord(int64_t(wParam)), HiWord(int64_t(wParam)));
        return 0;
    case WM_VSCROLL:
        if (Scroller) Scroller->VScroll(LoWord(int64_t(wParam)), HiWord(int64_t(wParam)));
        return 0;
    case WM_SETCURSOR:
        if (LoWord(lParam) == HTCLIENT) SetCursor(CursorId::Arrow);
        return 1;
    case WM_DROPFILES:
        // A window that does nothing with dropped files still lets them go.
        DragFinish(reinterpret_cast<HDROP>(uintptr_t(wParam)));
        return 0;
    default:
        return 0;
    }
}

void TWindow::SetCaption(const std::string& title) {
    title_ = title;
    if (created_) TheBackend().CaptionChanged(*this);
}

bool TWindow::AssignMenu(const std::string& resourceName) {
    auto m = LoadMenuResource(resourceName);
    // On failure the present menu and its name both stay.
    if (!m) return false;
    Attr.MenuName = resourceName;
    SetMenu(std::move(m));
    return true;
}

void TWindow::SetMenu(std::unique_ptr<Menu> m) {
    // Measured before the menu is replaced, because gaining or losing a menu bar changes the
    // client height while the outer rectangle stays the same.
    Rect oldClient = GetClientRect();
    menu_ = std::move(m);
    if (!created_) return;
    TheBackend().MenuChanged(*this);
    SendSizeIfChanged(oldClient);
}

void TWindow::DrawMenuBar() {
    if (created_) TheBackend().MenuChanged(*this);
}

// For example, a 480 by 320 window with frame extents 4, 24, 4, 4 and a 20-pixel menu has a client
// area of 472 by 272. A vertical bar takes from the width, a horizontal one from the height, and
// neither result goes below 0. In full screen nothing is subtracted.
Rect TWindow::ClientFromWindow(const Rect& window) const {
    if (fullScreen_) return {0, 0, std::max(window.Width(), 0), std::max(window.Height(), 0)};
    int32_t w = window.Width() - frame_.left - frame_.right;
    int32_t h = window.Height() - frame_.top - frame_.bottom;
    if (menu_ && HaveBackend()) h -= TheBackend().GetSystemMetrics(SM_CYMENU);
    if (vbar_.Visible && HaveBackend()) w -= TheBackend().GetSystemMetrics(SM_CXVSCROLL);
    if (hbar_.Visible && HaveBackend()) h -= TheBackend().GetSystemMetrics(SM_CYHSCROLL);
    return {0, 0, std::max(w, 0), std::max(h, 0)};
}

Rect TWindow::GetClientRect() const {
    // A minimized window has an empty client area, so restoring it counts as a change of size.
    if (iconic_) return {};
    return ClientFromWindow(windowRect_);
}

void TWindow::SetFrameExtents(int l, int t, int r, int b) {
    Rect oldClient = GetClientRect();
    frame_ = {l, t, r, b};
    SendSizeIfChanged(oldClient);
}

bool TWindow::SetWindowPos(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags) {
    Rect oldClient = GetClientRect();
    Rect r = windowRect_;
    // The move comes before the sizing, which builds right and bottom from the new left and top.
    if (!(flags & SWP_NOMOVE)) r = {x, y, x + r.Width(), y + r.Height()};
    if (!(flags & SWP_NOSIZE)) {
        // The system refuses windows larger than the screen plus the frame,
        // and smaller than the minimum tracking size.
        Backend& b = TheBackend();
        Rect desk = b.DesktopRect();
        // On a 1024-pixel-wide desktop with a 4-pixel frame the limit is 1032, so a requested
        // width of 2000 becomes 1032.
        int32_t maxW = desk.Width() + 2 * b.GetSystemMetrics(SM_CXFRAME);
        int32_t maxH = desk.Height() + 2 * b.GetSystemMetrics(SM_CYFRAME);
        w = std::clamp(w, b.GetSystemMetrics(SM_CXMINTRACK), std::max(maxW, 1));
        h = std::clamp(h, b.GetSystemMetrics(SM_CYMINTRACK), std::max(maxH, 1));
        r.right = r.left + w;
        r.bottom = r.top + h;
    }
    // In full screen the request only changes the rectangle to return to: nothing moves and no
    // WM_SIZE is sent. This test comes before the one for maximized and minimized windows, which
    // treat requests the same way with their own restore rectangle.
    if (fullScreen_) {
        fullScreenRestore_ = r;
        return true;
    }
    if (zoomed_ || iconic_) {
        restoreRect_ = r;
        return true;
    }
    windowRect_ = r;
    if (created_) TheBackend().GeometryChanged(*this);
    SendSizeIfChanged(oldClient);
    return true;
}

void TWindow::SetFullScreen(bool on) {
    if (on == fullScreen_) return;
    Rect oldClient = GetClientRect();
    if (on) {
        Backend& b = TheBackend();
        fullScreenRestore_ = windowRect_;
        windowRect_ = {0, 0, b.GetSystemMetrics(SM_CXSCREEN), b.GetSystemMetrics(SM_CYSCREEN)};
    } else {
        windowRect_ = fullScreenRestore_;
    }
    // Must change before SendSizeIfChanged, since the client area is computed from this flag as
    // well as from the rectangle.
    fullScreen_ = on;
    if (created_) TheBackend().FullScreenChanged(*this);
    SendSizeIfChanged(oldClient);
}

void TWindow::NativeActivated(bool active) {
    if (active) {
        // The previous window is deactivated first, so it can give back shared things such as the
        // system palette before this one asks for them in WM_QUERYNEWPALETTE.
        if (g_active && g_active != this) g_active->NativeActivated(false);
        g_active = this;
        HandleMessage(WM_ACTIVATE, WA_ACTIVE, MakeLong(0, iconic_ ? 1 : 0));
        HandleMessage(WM_QUERYNEWPALETTE, 0, 0);
    } else if (g_active == this) {
        // Cleared before the message, so GetActiveWindow returns null inside the handler.
        // Deactivating a window that isn't the active one does nothing.
        g_active = nullptr;
        HandleMessage(WM_ACTIVATE, WA_INACTIVE, MakeLong(0, iconic_ ? 1 : 0));
    }
}

void TWindow::NativeGeometryChanged(const Rect& windowRect, bool iconic, bool zoomed) {
    Rect oldClient = GetClientRect();
    bool wasIconic = iconic_;
    windowRect_ = windowRect;
    iconic_ = iconic;
    zoomed_ = zoomed;
    if (iconic && !wasIconic) {
        HandleMessage(WM_SIZE, SIZE_MINIMIZED, 0);
        // The surface keeps its size and pixels while the window is minimized.
        return;
    }
    if (GetClientRect() != oldClient || wasIconic != iconic) {
        ResizeSurface();
        Rect c = GetClientRect();
        HandleMessage(WM_SIZE, zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLong(c.Width(), c.Height()));
    }
}

void TWindow::SendSizeIfChanged(Rect oldClient) {
    Rect c = GetClientRect();
    // A WM_SIZE handler that changes a scroll range comes back here through SetScrollRange; this
    // test ends the recursion once the client area no longer changes.
    if (c == oldClient) return;
    // Done before the message, so the handler already finds a surface of the new size.
    ResizeSurface();
    if (created_) HandleMessage(WM_SIZE, zoomed_ ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLong(c.Width(), c.Height()));
}

// A hidden window keeps no surface: nothing can be seen, and the converter
// runs a window that is never shown over pictures of any size.
void TWindow::ResizeSurface() {
    Rect c = visible_ ? GetClientRect() : Rect{};
    // An unchanged size keeps the pixels and adds nothing to the invalid rectangle, which makes
    // repeated calls cheap.
    if (c.Width() == surface_.Width() && c.Height() == surface_.Height()) return;
    surface_.Resize(c.Width(), c.Height(), background_);
    InvalidateRect(nullptr, true);
}

void TWindow::ShowWindow(int cmd) {
    Rect oldClient = GetClientRect();
    switch (cmd) {
    case SW_HIDE:
        visible_ = false;
        if (g_active == this) NativeActivated(false);
        break;
    case SW_SHOWMINIMIZED:
        if (!iconic_) {
            // A maximized window keeps the rectangle recorded when it was maximized, so its normal
            // size isn't lost by minimizing it.
            if (!zoomed_) restoreRect_ = windowRect_;
            iconic_ = true;
            visible_ = true;
            if (created_) TheBackend().ShowNativeWindow(*this, cmd);
            HandleMessage(WM_SIZE, SIZE_MINIMIZED, 0);
        }
        return;
    case SW_SHOWMAXIMIZED: {
        // Maximizing a second time must not record the maximized rectangle as the one to restore.
        if (!zoomed_ && !iconic_) restoreRect_ = windowRect_;
        Backend& b = TheBackend();
        Rect d = b.DesktopRect();
        int fx = b.GetSystemMetrics(SM_CXFRAME), fy = b.GetSystemMetrics(SM_CYFRAME);
        // The frame is pushed outside the desktop: with a 4-pixel frame, a desktop of 0, 0, 1024,
        // 768 gives -4, -4, 1028, 772.
        windowRect_ = {d.left - fx, d.top - fy, d.right + fx, d.bottom + fy};
        zoomed_ = true;
        iconic_ = false;
        visible_ = true;
        break;
    }
    case SW_RESTORE:
        if (iconic_ || zoomed_) {
            // An empty restore rectangle means none was recorded, so the present one is kept.
            windowRect_ = restoreRect_.Empty() ? windowRect_ : restoreRect_;
            iconic_ = false;
            zoomed_ = false;
        }
        visible_ = true;
        break;
    default:
        visible_ = true;
        break;
    }
    // The surface is there before the window is, and all of it waits to be
    // painted: the first paint, as the window maps, shows the contents and
    // not the class background, and nothing is painted twice over.
    ResizeSurface();
    if (visible_) InvalidateRect(nullptr, true);
    if (created_) TheBackend().ShowNativeWindow(*this, cmd);
    // Fits the surface again in case showing the native window changed the geometry; otherwise
    // this returns at once.
    ResizeSurface();
    SendSizeIfChanged(oldClient);
}

void TWindow::SetScrollRange(int bar, int min, int max, bool redraw) {
    Rect oldClient = GetClientRect();
    // A bar shows only when its range is more than one position, so a range of 0 to 0 hides it and
    // gives its space back to the client area. The position is pulled into the new range: 80
    // becomes 50 when the maximum drops to 50.
    auto set = [&](ScrollBarState& s) {
        s.Min = min;
        s.Max = max;
        s.Visible = max > min;
        s.Pos = std::clamp(s.Pos, min, std::max(min, max));
    };
    if (bar == SB_HORZ || bar == SB_BOTH) set(hbar_);
    if (bar == SB_VERT || bar == SB_BOTH) set(vbar_);
    if (created_) TheBackend().ScrollBarsChanged(*this);
    SendSizeIfChanged(oldClient);
}

void TWindow::SetScrollPos(int bar, int pos, bool redraw) {
    // Everything except SB_HORZ means the vertical bar, SB_BOTH included. Only the bar's state
    // changes; moving the contents is left to ScrollWindow.
    ScrollBarState& s = bar == SB_HORZ ? hbar_ : vbar_;
    s.Pos = std::clamp(pos, s.Min, std::max(s.Min, s.Max));
    if (created_) TheBackend().ScrollBarsChanged(*this);
}

int TWindow::GetScrollPos(int bar) const { return (bar == SB_HORZ ? hbar_ : vbar_).Pos; }

void TWindow::InvalidateRect(const Rect* r, bool erase) {
    Rect c = GetClientRect();
    Rect add = r ? r->Intersect(c) : c;
    if (add.Empty()) return;
    invalid_ = invalid_.Union(add);
    // Once one caller asks for erasing, it holds for the whole gathered rectangle until that is
    // painted or validated.
    eraseRequested_ = eraseRequested_ || erase;
}

// The invalid region is kept as one rectangle: validating a part of it
// shrinks it only where the rest is still a rectangle; otherwise it stays
// invalid, which repaints more but never less.
void TWindow::ValidateRect(const Rect* r) {
    if (!r || r->Intersect(invalid_) == invalid_) {
        invalid_ = {};
        eraseRequested_ = false;
        return;
    }
    Rect v = r->Intersect(invalid_);
    if (v.Empty()) return;
    Rect rest = invalid_;
    bool fullWidth = v.left == invalid_.left && v.right == invalid_.right;
    bool fullHeight = v.top == invalid_.top && v.bottom == invalid_.bottom;
    // With 0, 0, 100, 100 invalid, validating 0, 0, 100, 40 leaves 0, 40, 100, 100. Validating 0,
    // 0, 50, 50 spans neither the full width nor the full height, so nothing changes.
    if (fullWidth && v.top == invalid_.top) rest.top = v.bottom;
    else if (fullWidth && v.bottom == invalid_.bottom) rest.bottom = v.top;
    else if (fullHeight && v.left == invalid_.left) rest.left = v.right;
    else if (fullHeight && v.right == invalid_.right) rest.right = v.left;
    invalid_ = rest;
}

void TWindow::UpdateWindow() {
    // Paints before returning, not through the message queue. A hidden window keeps its invalid
    // rectangle until it is shown.
    if (HasInvalidRegion() && visible_) HandleMessage(WM_PAINT, 0, 0);
}

void TWindow::WMPaint() {
    PaintStruct ps;
    ps.rcPaint = invalid_.Intersect(Rect{0, 0, surface_.Width(), surface_.Height()});
    ps.fErase = eraseRequested_;
    // Cleared before Paint runs, so whatever Paint itself invalidates is kept for the next
    // WM_PAINT.
    invalid_ = {};
    eraseRequested_ = false;
    if (ps.rcPaint.Empty()) return;
    // The class background is laid first only when the region was
    // invalidated with erasing; otherwise the old pixels stay under Paint.
    if (ps.fErase) surface_.Fill(ps.rcPaint, background_);
    TDC dc(surface_, ps.rcPaint, [this](const Rect& r) { SurfaceChanged(r); });
    dc.AttachToScreen(this);
    Paint(dc, ps.fErase, ps);
    // Reports the whole rectangle, since the background fill may have changed pixels that Paint
    // did not touch.
    SurfaceChanged(ps.rcPaint);
}

void TWindow::SurfaceChanged(const Rect& r) {
    if (created_) TheBackend().SurfaceChanged(*this, r);
}

void TWindow::ScrollWindow(int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip) {
    Rect area = (scroll ? *scroll : GetClientRect()).Intersect(surface_.Bounds());
    if (clip) area = area.Intersect(*clip);
    if (area.Empty() || (dx == 0 && dy == 0)) return;
    int32_t w = area.Width(), h = area.Height();
    // A shift by the full width or height leaves no pixel to reuse, so the whole area is
    // repainted.
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
        InvalidateRect(&area, true);
        return;
    }
    // Copy rows in the order that never overwrites a source row before it is read.
    int32_t rowsToCopy = h - std::abs(dy);
    int32_t colsToCopy = w - std::abs(dx);
    // With a width of 100 and dx = -30, 70 columns are copied from left + 30 to left; with dx = 30
    // they go from left to left + 30.
    int32_t srcX = area.left + std::max(0, -dx), dstX = area.left + std::max(0, dx);
    for (int32_t i = 0; i < rowsToCopy; ++i) {
        int32_t k = dy > 0 ? rowsToCopy - 1 - i : i;
        int32_t srcY = area.top + std::max(0, -dy) + k, dstY = area.top + std::max(0, dy) + k;
        // Source and target overlap within one row when dy is 0, which memmove allows and memcpy
        // does not. Each pixel takes 4 bytes.
        std::memmove(surface_.Row(dstY) + dstX, surface_.Row(srcY) + srcX, size_t(colsToCopy) * 4);
    }
    // What was invalid inside the area moved with the pixels; what was
    // invalid outside it stays where it is.
    if (!invalid_.Empty()) {
        Rect moved = invalid_.Intersect(area).Offset(dx, dy).Intersect(area);
        // The old place is dropped only when the invalid rectangle lay entirely inside the area.
        // Otherwise all of it is kept, which may repaint more than needed.
        Rect stays = invalid_.Intersect(area) == invalid_ ? Rect{} : invalid_;
        invalid_ = stays.Union(moved);
    }
    // The strips the copy uncovered still hold old pixels and must be painted: for rows 0 to 100
    // and dy = -20, that is rows 80 to 100.
    if (dx > 0) { Rect s{area.left, area.top, area.left + dx, area.bottom}; InvalidateRect(&s, true); }
    if (dx < 0) { Rect s{area.right + dx, area.top, area.right, area.bottom}; InvalidateRect(&s, true); }
    if (dy > 0) { Rect s{area.left, area.top, area.right, area.top + dy}; InvalidateRect(&s, true); }
    if (dy < 0) { Rect s{area.left, area.bottom + dy, area.right, area.bottom}; InvalidateRect(&s, true); }
    SurfaceChanged(area);
}

std::unique_ptr<TDC> TWindow::GetDC() {
    // Covers the whole surface, not just the invalid part. It draws on this window's surface and
    // its callback holds the window's pointer, so it must not be used after the window is gone.
    auto dc = std::make_unique<TDC>(surface_, surface_.Bounds(), [this](const Rect& r) { SurfaceChanged(r); });
    dc->AttachToScreen(this);
    return dc;
}

void TWindow::SetCapture() {
    g_capture = this;
    TheBackend().CaptureChanged(this);
}

void TWindow::ReleaseCapture() {
    // Releases the capture whichever window holds it.
    g_capture = nullptr;
    if (HaveBackend()) TheBackend().CaptureChanged(nullptr);
}

TWindow* TWindow::GetCapture() { return g_capture; }

// ---- TScroller ---------------------------------------------------------------

TScroller::TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange)
    : Window(window), XRange(xRange), YRange(yRange), XUnit(xUnit), YUnit(yUnit) {}

void TScroller::SetSBarRange() {
    if (!Window) return;
    // The bars count scroll units, not pixels. A negative range counts as 0, which hides the bar.
    if (HasHSBar) Window->SetScrollRange(SB_HORZ, 0, int(std::max(0L, XRange)), false);
    if (HasVSBar) Window->SetScrollRange(SB_VERT, 0, int(std::max(0L, YRange)), false);
}

void TScroller::SetRange(long xRange, long yRange) {
    XRange = xRange;
    YRange = yRange;
    SetSBarRange();
    // Scrolls to the present position again so that it is clamped to the new range: at YPos 70, a
    // range cut to 40 moves the view to 40.
    ScrollTo(XPos, YPos);
}

void TScroller::ScrollTo(long x, long y) {
    long nx = std::clamp(x, 0L, std::max(0L, XRange));
    long ny = std::clamp(y, 0L, std::max(0L, YRange));
    if (nx == XPos && ny == YPos) return;
    // Positions are in units, the shift in pixels, and the contents move against the position:
    // going from 10 to 13 with a unit of 8 gives dx = -24.
    long dx = (XPos - nx) * XUnit, dy = (YPos - ny) * YUnit;
    // Stored before the scroll and the repaint, so that Paint draws the uncovered strip for the
    // new position.
    XPos = nx;
    YPos = ny;
    if (!Window) return;
    if (HasHSBar) Window->SetScrollPos(SB_HORZ, int(XPos));
    if (HasVSBar) Window->SetScrollPos(SB_VERT, int(YPos));
    Window->ScrollWindow(int32_t(dx), int32_t(dy), nullptr, nullptr);
    Window->UpdateWindow();
}

// Returns a distance from the present position, or a target position when absolute is set. The
// result isn't limited here, because ScrollTo clamps it.
static long ScrollDelta(int code, long pos, long line, long page, long range, int thumb, bool track, bool& absolute) {
    absolute = false;
    switch (code) {
    case SB_LINEUP: return -line;
    case SB_LINEDOWN: return line;
    case SB_PAGEUP: return -page;
    case SB_PAGEDOWN: return page;
    case SB_TOP: absolute = true; return 0;
    case SB_BOTTOM: absolute = true; return range;
    case SB_THUMBTRACK:
        // Without tracking, dragging the thumb moves nothing until SB_THUMBPOSITION arrives.
        if (!track) return 0;
        absolute = true;
        return thumb;
    case SB_THUMBPOSITION: absolute = true; return thumb;
    default: return 0;
    }
}

void TScroller::HScroll(int code, int thumbPos) {
    bool abs;
    long d = ScrollDelta(code, XPos, XLine, XPage, XRange, thumbPos, TrackMode, abs);
    ScrollTo(abs ? d : XPos + d, YPos);
}

void TScroller::VScroll(int code, int thumbPos) {
    bool abs;
    long d = ScrollDelta(code, YPos, YLine, YPage, YRange, thumbPos, TrackMode, abs);
    // From YPos 95 with a page of 10 and a range of 100, a page down asks for 105 and ScrollTo
    // makes it 100. The horizontal position is passed on unchanged.
    ScrollTo(XPos, abs ? d : YPos + d);
}

}  // namespace plat

// The native top-level window of a TWindow: menu bar, client view and
// window scroll bars laid out by hand with the class library's metrics, so
// that the client rectangle the class library computes is the one on the
// screen. Native input becomes posted messages; the class library's state
// (caption, menu, geometry, bars, surface) is mirrored into the widgets.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QWindow>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "platform/qt/qt_internal.h"
#include "platform/window.h"

namespace plat {
namespace qtb {

namespace {

// The window class style bit that turns a second click into a double click.
constexpr uint32_t kClassDoubleClicks = 0x0008;

QColor ToQColor(Color c) { return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)); }

// lParam of key messages: 1 Control, 2 Shift, 4 Alt.
int64_t KeyModifiers(Qt::KeyboardModifiers m) {
    int64_t v = 0;
    if (m & Qt::ControlModifier) v |= 1;
    if (m & Qt::ShiftModifier) v |= 2;
    if (m & Qt::AltModifier) v |= 4;
    return v;
}

// The virtual key of a Qt key, 0 for keys the program has no name for.
int VirtualKey(int key, Qt::KeyboardModifiers m) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return ((m & Qt::KeypadModifier) ? 0x60 : '0') + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_MediaNext: return VK_MEDIA_NEXT_TRACK;
    case Qt::Key_MediaPrevious: return VK_MEDIA_PREV_TRACK;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// The characters a key press types, as WM_CHAR carries them. Control with a
// letter types the control character (Ctrl+R is 0x12), whatever text the
// keyboard layer reports.
std::vector<uint32_t> TypedCharacters(const QKeyEvent* e) {
    Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::AltModifier) return {};
    int key = e->key();
    if ((m & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) return {uint32_t(key - Qt::Key_A + 1)};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return {0x0D};
    case Qt::Key_Escape: return {0x1B};
    case Qt::Key_Backspace: return {0x08};
    case Qt::Key_Tab: return {0x09};
    default: break;
    }
    if (m & Qt::ControlModifier) return {};
    std::vector<uint32_t> out;
    for (char32_t c : e->text().toUcs4())
        if (c >= 0x20 && c != 0x7F) out.push_back(uint32_t(c));
    return out;
}

}  // namespace

// ---- ClientView ------------------------------------------------------------------

ClientView::ClientView(NativeWindow* window, QWidget* parent) : QWidget(parent), window_(window) {
    // Every pixel comes from the surface: Qt need not clear anything first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QRegion ClientView::TakePaintedRegion() {
    QRegion r = painted_;
    painted_ = QRegion();
    return r;
}

void ClientView::paintEvent(QPaintEvent* e) {
    painted_ += e->region();
    TWindow* owner = window_->Owner();
    // What the class library has yet to paint it paints now, so that this
    // paint shows the new pixels, not the old ones and a second paint after.
    if (owner) {
        inPaint_ = e->region();
        owner->UpdateWindow();
        inPaint_ = QRegion();
        owner = window_->Owner();
    }
    QPainter p(this);
    const QColor background = ToQColor(window_->Background());
    if (!owner || owner->GetSurface().Width() == 0 || owner->GetSurface().Height() == 0) {
        p.fillRect(e->rect(), background);
        return;
    }
    Surface& s = owner->GetSurface();
    const double scale = DeviceScale();
    const QRect shown = ToLogical(Rect{0, 0, s.Width(), s.Height()});
    for (const QRect& r : e->region()) {
        QRect inside = r.intersected(shown);
        if (!inside.isEmpty()) DrawSurfacePart(p, s, ToDevice(inside), scale);
        // A view briefly larger than its surface (the user is resizing)
        // shows the class background there.
        for (const QRect& rest : QRegion(r).subtracted(QRegion(shown))) p.fillRect(rest, background);
    }
}

void ClientView::PostMouse(uint32_t msg, QMouseEvent* e) {
    TWindow* owner = window_->Owner();
    if (!owner) return;
    QPointF pos = e->position() * DeviceScale();
    int x = int(std::floor(pos.x())), y = int(std::floor(pos.y()));
    PostMessage(owner, WM_SETCURSOR, WindowParam(owner), MakeLong(HTCLIENT, int(msg)));
    PostMessage(owner, msg, MouseKeys(e->buttons(), e->modifiers()), MakeLong(x, y));
}

void ClientView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) PostMouse(WM_LBUTTONDOWN, e);
    else if (e->button() == Qt::RightButton) PostMouse(WM_RBUTTONDOWN, e);
}

void ClientView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) PostMouse(WM_LBUTTONUP, e);
    else if (e->button() == Qt::RightButton) PostMouse(WM_RBUTTONUP, e);
}

void ClientView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Without the double-click class style the second click is a click.
    bool doubles = window_->ClassStyle() & kClassDoubleClicks;
    if (e->button() == Qt::LeftButton) PostMouse(doubles ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, e);
    else if (e->button() == Qt::RightButton) PostMouse(WM_RBUTTONDOWN, e);
}

void ClientView::mouseMoveEvent(QMouseEvent* e) { PostMouse(WM_MOUSEMOVE, e); }

void ClientView::wheelEvent(QWheelEvent* e) {
    TWindow* owner = window_->Owner();
    if (!owner) return;
    QPointF pos = e->position() * DeviceScale();
    PostWheel(*owner, *e, QPoint(int(std::floor(pos.x())), int(std::floor(pos.y()))), false);
    e->accept();
}

void PostWheel(TWindow& window, const QWheelEvent& e, QPoint pos, bool sideways) {
    uint32_t keys = MouseKeys(e.buttons(), e.modifiers());
    if (sideways) keys |= MK_SHIFT;
    // Qt's deltas are positive for up and for left, and the content follows
    // a touchpad's fingers; the messages count down and right as positive
    // movement of the view (and a wheel's up as positive turn).
    QPoint pixels = e.pixelDelta();
    if (!pixels.isNull()) {
        int dx = -ToDevice(pixels.x()), dy = -ToDevice(pixels.y());
        PostMessage(&window, WM_PIXELSCROLL, keys, MakeLong(dx, dy));
        return;
    }
    // The desktop's natural-scrolling setting is already in the deltas.
    QPoint angle = e.angleDelta();
    int64_t where = MakeLong(pos.x(), pos.y());
    if (angle.y() != 0) PostMessage(&window, WM_MOUSEWHEEL, uint64_t(MakeLong(int(keys), angle.y())), where);
    if (angle.x() != 0) PostMessage(&window, WM_MOUSEHWHEEL, uint64_t(MakeLong(int(keys), -angle.x())), where);
}

void ClientView::keyPressEvent(QKeyEvent* e) {
    TWindow* owner = window_->Owner();
    if (!owner) return;
    int64_t mods = KeyModifiers(e->modifiers());
    if (int vk = VirtualKey(e->key(), e->modifiers())) PostMessage(owner, WM_KEYDOWN, uint64_t(vk), mods);
    for (uint32_t c : TypedCharacters(e)) PostMessage(owner, WM_CHAR, c, mods);
}

void ClientView::keyReleaseEvent(QKeyEvent* e) {
    TWindow* owner = window_->Owner();
    if (!owner || e->isAutoRepeat()) return;
    if (int vk = VirtualKey(e->key(), e->modifiers())) PostMessage(owner, WM_KEYUP, uint64_t(vk), KeyModifiers(e->modifiers()));
}

// Tab is a key like any other here, not a move to the next widget.
bool ClientView::focusNextPrevChild(bool) { return false; }

// ---- NativeWindow ----------------------------------------------------------------

NativeWindow::NativeWindow(TWindow& owner) : QWidget(nullptr), owner_(&owner) {
    WindowClass wc;
    owner.GetWindowClass(wc);
    background_ = wc.Background;
    classStyle_ = wc.ClassStyle;
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(background_));
    setPalette(pal);
    setAutoFillBackground(true);

    menuBar_ = new QMenuBar(this);
    // A desktop-wide menu bar would take the bar out of the window and
    // change the client area the program computes.
    menuBar_->setNativeMenuBar(false);
    mirror_ = std::make_unique<MenuMirror>(this, menuBar_);

    client_ = new ClientView(this, this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    corner_ = new QWidget(this);
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { ScrollAction(bar, action); });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar] { ScrollReleased(bar); });
        bar->installEventFilter(this);
    }
    corner_->hide();

    if (!wc.IconName.empty()) SetWindowIconOfAllSizes(this, wc.IconName);

    // Files dragged anywhere on the window (menu bar and scroll bars too)
    // reach it here; the window's own state decides whether it takes them.
    setAcceptDrops(true);

    // Window managers report their frame some time after the window is
    // mapped; look again shortly after showing.
    frameProbe_ = new QTimer(this);
    frameProbe_->setSingleShot(true);
    connect(frameProbe_, &QTimer::timeout, this, [this] { ReportFrame(); });
    client_->setFocus();
}

NativeWindow::~NativeWindow() = default;

void NativeWindow::Detach() {
    owner_ = nullptr;
    mirror_->Sync(nullptr);
}

void NativeWindow::ApplyCaption() {
    if (!owner_) return;
    // Qt reads "[*]" in a title as the modified-document marker; doubled it
    // shows as written.
    QString title = FromStd(owner_->Caption());
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
}

void NativeWindow::ApplyMenu() {
    if (!owner_) return;
    mirror_->Sync(owner_->GetMenu());
    LayoutChildren();
}

void NativeWindow::InitMenu() {
    if (!owner_) return;
    SendMessage(owner_, WM_INITMENU, 0, 0);
    // The handler may have changed the model without redrawing the bar.
    if (owner_) mirror_->Sync(owner_->GetMenu());
}

void NativeWindow::ApplyGeometry() {
    if (!owner_ || isMinimized() || isMaximized() || owner_->IsFullScreen()) return;
    Rect outer = owner_->GetWindowRect();
    Rect f = owner_->FrameExtents();
    Rect inner{outer.left + f.left, outer.top + f.top, outer.right - f.right, outer.bottom - f.bottom};
    QRect logical(ToLogical(inner.left), ToLogical(inner.top), std::max(ToLogical(inner.Width()), 1),
                  std::max(ToLogical(inner.Height()), 1));
    applying_ = true;
    if (geometry() != logical) setGeometry(logical);
    applying_ = false;
    LayoutChildren();
}

void NativeWindow::ApplyScrollBars() {
    if (!owner_) return;
    for (int which : {SB_HORZ, SB_VERT}) {
        const ScrollBarState& s = owner_->ScrollBar(which);
        QScrollBar* bar = which == SB_HORZ ? hbar_ : vbar_;
        QSignalBlocker block(bar);
        bar->setRange(s.Min, std::max(s.Min, s.Max));
        bar->setValue(s.Pos);
        bar->setVisible(s.Visible && !owner_->IsFullScreen());
    }
    LayoutChildren();
}

// Full screen asks the window manager for its full-screen state and also
// takes the screen's rectangle itself: without a window manager (or with
// one that ignores the request) the window still covers the screen.
void NativeWindow::ApplyFullScreen() {
    if (!owner_) return;
    if (owner_->IsFullScreen()) {
        showFullScreen();
        if (QScreen* s = screen()) setGeometry(s->geometry());
        raise();
        activateWindow();
    } else {
        showNormal();
        ApplyGeometry();
    }
    LayoutChildren();
    client_->setFocus();
}

void NativeWindow::ApplyShow(int cmd) {
    switch (cmd) {
    case SW_HIDE: hide(); return;
    case SW_SHOWMINIMIZED: showMinimized(); break;
    case SW_SHOWMAXIMIZED: showMaximized(); break;
    case SW_RESTORE:
        showNormal();
        ApplyGeometry();
        break;
    default:
        ApplyGeometry();
        show();
        // A window that is shown takes the keyboard, also where no window
        // manager would hand it over.
        activateWindow();
        WaitUntilMapped();
        break;
    }
    ReportFrame();
    frameProbe_->start(250);
}

// A window manager frames a new window before it maps it, and the frame
// counts in every size the window takes (fit on load sizes the picture by
// it). So the first showing waits, for a moment at most, until the window
// is on the screen and its frame can be measured, rather than fit the
// first picture to a window without one.
void NativeWindow::WaitUntilMapped() {
    if (mapped_) return;
    QElapsedTimer waited;
    waited.start();
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < kMapWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    mapped_ = true;
}

void NativeWindow::ShowSurface(const Rect& r) { client_->ShowSurface(ToLogical(r)); }

void ClientView::ShowSurface(const QRect& r) {
    // A change made while this view paints, inside what it paints, shows
    // with that paint.
    if (!inPaint_.isEmpty() && QRegion(r).subtracted(inPaint_).isEmpty()) return;
    update(r);
}

void NativeWindow::ApplyCursor(CursorId c) {
    switch (c) {
    case CursorId::Wait: client_->setCursor(Qt::WaitCursor); break;
    case CursorId::Cross: client_->setCursor(Qt::CrossCursor); break;
    default: client_->setCursor(Qt::ArrowCursor); break;
    }
}

// The children take the rectangles the class library assumes: the menu bar
// SM_CYMENU high at the top, the vertical bar SM_CXVSCROLL wide at the right,
// the horizontal bar SM_CYHSCROLL high at the bottom, the client the rest.
void NativeWindow::LayoutChildren() {
    QtBackend& b = TheQtBackend();
    const int w = width(), h = height();
    // The class library counts a menu bar whenever the window has a menu,
    // and neither menu bar nor scroll bars in full screen.
    const bool full = owner_ && owner_->IsFullScreen();
    if (full) {
        hbar_->hide();
        vbar_->hide();
    }
    const bool menu = owner_ && owner_->GetMenu() && !full;
    const int menuH = menu ? ToLogical(b.GetSystemMetrics(SM_CYMENU)) : 0;
    const int vbW = vbar_->isVisibleTo(this) ? ToLogical(b.GetSystemMetrics(SM_CXVSCROLL)) : 0;
    const int hbH = hbar_->isVisibleTo(this) ? ToLogical(b.GetSystemMetrics(SM_CYHSCROLL)) : 0;
    menuBar_->setVisible(menu);
    menuBar_->setGeometry(0, 0, w, menuH);
    const int clientW = std::max(w - vbW, 0), clientH = std::max(h - menuH - hbH, 0);
    client_->setGeometry(0, menuH, clientW, clientH);
    vbar_->setGeometry(clientW, menuH, vbW, clientH);
    hbar_->setGeometry(0, menuH + clientH, clientW, hbH);
    corner_->setVisible(vbW > 0 && hbH > 0);
    corner_->setGeometry(clientW, menuH + clientH, vbW, hbH);
}

// What the user or the window manager did to the window, told to the class
// library in its terms: the outer rectangle and the minimized and maximized
// states. Our own changes come back here with the values already known and
// are not told again.
void NativeWindow::ReportGeometry() {
    if (!owner_) return;
    if (reporting_) {
        reportAgain_ = true;
        return;
    }
    reporting_ = true;
    do {
        reportAgain_ = false;
        // Full screen has no frame: the widget is the whole window.
        Rect f = owner_->IsFullScreen() ? Rect{} : owner_->FrameExtents();
        Rect inner = ToDevice(geometry());
        Rect outer{inner.left - f.left, inner.top - f.top, inner.right + f.right, inner.bottom + f.bottom};
        bool iconic = isMinimized(), zoomed = isMaximized();
        if (iconic) outer = owner_->GetWindowRect();   // a minimized window keeps its rectangle
        if (outer != owner_->GetWindowRect() || iconic != owner_->IsIconic() || zoomed != owner_->IsZoomed())
            owner_->NativeGeometryChanged(outer, iconic, zoomed);
    } while (reportAgain_ && owner_);
    reporting_ = false;
}

void NativeWindow::ReportFrame() {
    // Full screen has no frame to measure; the window's own is kept for later.
    if (!owner_ || !isVisible() || owner_->IsFullScreen()) return;
    QRect inner = geometry(), outer = frameGeometry();
    Rect frame{ToDevice(inner.left() - outer.left()), ToDevice(inner.top() - outer.top()),
               ToDevice(outer.right() - inner.right()), ToDevice(outer.bottom() - inner.bottom())};
    if (frame.left < 0 || frame.top < 0 || frame.right < 0 || frame.bottom < 0) return;
    TheQtBackend().NoteFrame(frame);
    if (frame == owner_->FrameExtents()) return;
    // The outer rectangle stays what the class library set; the widget
    // takes the inner rectangle that leaves with the real frame.
    owner_->SetFrameExtents(frame.left, frame.top, frame.right, frame.bottom);
    ApplyGeometry();
}

void NativeWindow::resizeEvent(QResizeEvent*) {
    LayoutChildren();
    if (!applying_) ReportGeometry();
}

void NativeWindow::moveEvent(QMoveEvent*) {
    if (applying_) return;
    ReportFrame();
    ReportGeometry();
}

void NativeWindow::showEvent(QShowEvent*) {
    LayoutChildren();
    client_->setFocus();
}

void NativeWindow::closeEvent(QCloseEvent* e) {
    // CanClose decides, through WM_CLOSE in the queue; the widget itself
    // goes only when its window is destroyed.
    if (!owner_) {
        e->accept();
        return;
    }
    e->ignore();
    PostMessage(owner_, WM_CLOSE, 0, 0);
}

void NativeWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (!owner_) return;
    if (e->type() == QEvent::ActivationChange)
        owner_->NativeActivated(isActiveWindow());
    else if (e->type() == QEvent::WindowStateChange)
        ReportGeometry();
}

// A user's action on a window scroll bar: the class library is told the
// code (and the thumb position for a drag) and decides the new position;
// the bar itself does not move until SetScrollPos says so. Every action
// ends with SB_ENDSCROLL: at once for a key or a single step, when the
// button comes up for a held mouse button.
void NativeWindow::ScrollAction(QScrollBar* bar, int action) {
    if (!owner_) return;
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    int thumb = bar->sliderPosition();
    bar->setSliderPosition(bar->value());
    PostScroll(bar, code, code == SB_THUMBTRACK ? thumb : 0);
    if (code != SB_THUMBTRACK && heldBar_ != bar) PostScroll(bar, SB_ENDSCROLL, 0);
}

void NativeWindow::ScrollReleased(QScrollBar* bar) {
    PostScroll(bar, SB_THUMBPOSITION, bar->sliderPosition());
    PostScroll(bar, SB_ENDSCROLL, 0);
}

// wParam: the code in the low word and the thumb in the high word, as the
// window system has them; a thumb beyond 16 bits (a picture wider than
// 32767 pixels) is carried whole in bits 32 to 63 as well.
void NativeWindow::PostScroll(QScrollBar* bar, int code, int thumb) {
    if (!owner_) return;
    uint64_t w = uint64_t(MakeLong(code, thumb)) | (uint64_t(uint32_t(thumb)) << 32);
    PostMessage(owner_, bar == hbar_ ? WM_HSCROLL : WM_VSCROLL, w, 0);
}

bool NativeWindow::eventFilter(QObject* watched, QEvent* e) {
    auto* bar = qobject_cast<QScrollBar*>(watched);
    if (bar && (bar == hbar_ || bar == vbar_)) {
        // The wheel over a bar scrolls the view as over the client area
        // (sideways over the horizontal bar), not the bar by its own steps.
        if (e->type() == QEvent::Wheel) {
            if (owner_) PostWheel(*owner_, *static_cast<QWheelEvent*>(e), QPoint(), bar == hbar_);
            return true;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            heldBar_ = bar;
        } else if (e->type() == QEvent::MouseButtonRelease && heldBar_ == bar) {
            heldBar_ = nullptr;
            // A thumb drag ends through sliderReleased.
            if (!bar->isSliderDown()) PostScroll(bar, SB_ENDSCROLL, 0);
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace qtb
}  // namespace plat

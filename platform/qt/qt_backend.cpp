// The Qt backend: the application object, the event pump that feeds the
// class library's queue, the clock, message boxes, metrics and the small
// services (cursor, help, system colours); the clipboard is in
// qt_clipboard.cpp, printing in qt_printer.cpp.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEngine>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <thread>

#include <fontconfig/fontconfig.h>

#include "platform/qt/qt_internal.h"
#include "platform/row_bands.h"
#include "platform/window.h"

namespace plat {
namespace qtb {

namespace {
QtBackend* g_qt = nullptr;
std::unique_ptr<QApplication> g_app;
std::thread g_busThread;
std::unique_ptr<QtBackend> g_backend;
}  // namespace

QtBackend& TheQtBackend() { return *g_qt; }

NativeWindow* NativeOf(const TWindow& w) { return static_cast<NativeWindow*>(w.NativeHandle); }

QWidget* OwnerWidget(TWindow* owner) {
    if (owner)
        if (NativeWindow* n = NativeOf(*owner)) return n;
    return QApplication::activeWindow();
}

// ---- Units ---------------------------------------------------------------------

double DeviceScale() {
    QScreen* s = QGuiApplication::primaryScreen();
    double r = s ? s->devicePixelRatio() : 1.0;
    return r > 0 ? r : 1.0;
}

int ToDevice(double logical) { return int(std::lround(logical * DeviceScale())); }
int ToLogical(int device) { return int(std::lround(device / DeviceScale())); }

QRect ToLogical(const Rect& d) {
    double s = DeviceScale();
    int l = int(std::floor(d.left / s)), t = int(std::floor(d.top / s));
    int r = int(std::ceil(d.right / s)), b = int(std::ceil(d.bottom / s));
    return QRect(l, t, r - l, b - t);
}

Rect ToDevice(const QRect& q) {
    int l = ToDevice(q.x()), t = ToDevice(q.y());
    return {l, t, l + ToDevice(q.width()), t + ToDevice(q.height())};
}

QString FromStd(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string ToStd(const QString& s) { return s.toStdString(); }
QString PathFromStd(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathToStd(const QString& path) { return QFile::encodeName(path).toStdString(); }

uint32_t MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    uint32_t v = 0;
    if (b & Qt::LeftButton) v |= MK_LBUTTON;
    if (b & Qt::RightButton) v |= MK_RBUTTON;
    if (m & Qt::ShiftModifier) v |= MK_SHIFT;
    if (m & Qt::ControlModifier) v |= MK_CONTROL;
    return v;
}

// The part d of the surface into rows of stride bytes from to, with every
// pixel's alpha set: opaque, as the class library's pixels are.
static void CopyOpaque(const Surface& s, const Rect& d, uchar* to, qsizetype stride) {
    ForRowBands(d.Height(), int64_t(d.Width()) * d.Height() * 4, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const uint32_t* from = s.Row(int32_t(d.top + y)) + d.left;
            auto* row = reinterpret_cast<uint32_t*>(to + y * stride);
            for (int32_t x = 0; x < d.Width(); ++x) row[x] = from[x] | 0xFF000000u;
        }
    });
}

void DrawSurfacePart(QPainter& p, const Surface& s, const Rect& device, double scale) {
    Rect d = device.Intersect(s.Bounds());
    if (d.Empty()) return;
    const QRectF target(d.left / scale, d.top / scale, d.Width() / scale, d.Height() / scale);
    // The raster engine paints on the backing store's (or a pixmap's) image.
    QPaintDevice* dev = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    if (dev && dev->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(dev);
        const QImage::Format f = image->format();
        if (f == QImage::Format_RGB32) {
            // An opaque target takes the pixels as they are: wrapped, not copied.
            QImage part(reinterpret_cast<const uchar*>(s.Row(d.top) + d.left), d.Width(), d.Height(),
                        qsizetype(s.Width()) * 4, QImage::Format_RGB32);
            p.drawImage(target, part);
            return;
        }
        // A target with alpha (what the X backing store usually is) at one
        // device pixel per surface pixel, only moved: the pixels go straight
        // into it with their alpha set, in one pass, instead of through a
        // scratch copy and a second pass inside Qt. The part lies inside
        // the paint event's region, which is the painter's clip.
        const QTransform t = p.deviceTransform();
        const bool opaqueArgb = f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32;
        if (opaqueArgb && scale == 1.0 && t.type() <= QTransform::TxTranslate && !p.hasClipping()) {
            const QRect at = t.mapRect(target).toAlignedRect();
            if (image->rect().contains(at) && at.width() == d.Width() && at.height() == d.Height()) {
                // constBits: the image is the backing store's own buffer,
                // which a non-const access could detach into a copy.
                uchar* const bits = const_cast<uchar*>(image->constBits());
                const qsizetype stride = image->bytesPerLine();
                CopyOpaque(s, d, bits + at.top() * stride + qsizetype(at.left()) * 4, stride);
                return;
            }
        }
    }
    // Otherwise the part goes through a scratch row block with alpha set,
    // kept between paints so that painting allocates nothing.
    static std::vector<uint32_t> scratch;
    const size_t count = size_t(d.Width()) * size_t(d.Height());
    if (scratch.size() < count) scratch.resize(count);
    CopyOpaque(s, d, reinterpret_cast<uchar*>(scratch.data()), qsizetype(d.Width()) * 4);
    QImage part(reinterpret_cast<const uchar*>(scratch.data()), d.Width(), d.Height(), qsizetype(d.Width()) * 4,
                QImage::Format_RGB32);
    p.drawImage(target, part);
}

// ---- The backend -----------------------------------------------------------------

QtBackend::QtBackend() : wakeup_(new QTimer) {
    g_qt = this;
    wakeup_->setSingleShot(true);
    // Timers of the class library (the 100 ms auto-scroll) are due to the
    // millisecond; a coarse Qt timer would wake up late.
    wakeup_->setTimerType(Qt::PreciseTimer);
    // The timer only ends a blocking wait; the class library's timers fire
    // from its own queue once the wait returns.
    QObject::connect(wakeup_, &QTimer::timeout, [] {});
    MeasureMetrics();
    for (int i = 0; i < 21; ++i) sysColors_.push_back(0);
    const QPalette pal = QApplication::palette();
    auto rgb = [](const QColor& c) { return MakeColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); };
    // The 21 system colours, taken from the desktop's palette where it has
    // an equivalent so that the program's own uses of them look native.
    const std::pair<int, QPalette::ColorRole> roles[] = {
        {0, QPalette::Window}, {4, QPalette::Window}, {5, QPalette::Base}, {6, QPalette::Shadow},
        {7, QPalette::WindowText}, {8, QPalette::WindowText}, {9, QPalette::HighlightedText},
        {13, QPalette::Highlight}, {14, QPalette::HighlightedText}, {15, QPalette::Button},
        {16, QPalette::Dark}, {17, QPalette::PlaceholderText}, {18, QPalette::ButtonText},
        {20, QPalette::Light},
    };
    for (auto [index, role] : roles) sysColors_[size_t(index)] = rgb(pal.color(role));
    sysColors_[1] = rgb(pal.color(QPalette::Highlight));
    sysColors_[2] = rgb(pal.color(QPalette::Highlight));
    sysColors_[3] = rgb(pal.color(QPalette::Mid));
    sysColors_[10] = sysColors_[11] = rgb(pal.color(QPalette::Window));
    sysColors_[12] = rgb(pal.color(QPalette::Mid));
    sysColors_[19] = rgb(pal.color(QPalette::Midlight));
}

QtBackend::~QtBackend() {
    delete wakeup_;
    if (g_qt == this) g_qt = nullptr;
}

void QtBackend::MeasureMetrics() {
    QMenuBar bar;
    bar.setNativeMenuBar(false);
    bar.addMenu(QStringLiteral("&File"));
    menuHeight_ = ToDevice(bar.sizeHint().height());
    scrollExtent_ = ToDevice(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void QtBackend::ProcessEvents(bool wait, uint64_t deadlineMs) {
    if (!wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    if (deadlineMs != UINT64_MAX) {
        uint64_t now = NowMs();
        if (deadlineMs <= now) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
        uint64_t ms = deadlineMs - now;
        wakeup_->start(int(std::min<uint64_t>(ms, 24u * 3600u * 1000u)));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wakeup_->stop();
}

uint64_t QtBackend::NowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Native windows (the widgets live in qt_window.cpp) -------------------------------

void QtBackend::CreateNativeWindow(TWindow& w) {
    auto* n = new NativeWindow(w);
    w.NativeHandle = n;
    n->ApplyCaption();
    n->ApplyMenu();
    n->ApplyScrollBars();
    n->ApplyGeometry();
}

void QtBackend::DestroyNativeWindow(TWindow& w) {
    NativeWindow* n = NativeOf(w);
    w.NativeHandle = nullptr;
    if (!n) return;
    // The widget may be deep in its own event handling (a close, a menu
    // action) when its window goes: cut it loose now, delete it later.
    n->Detach();
    n->hide();
    n->deleteLater();
}

void QtBackend::ShowNativeWindow(TWindow& w, int cmd) {
    if (NativeWindow* n = NativeOf(w)) n->ApplyShow(cmd);
}

void QtBackend::CaptionChanged(TWindow& w) {
    if (NativeWindow* n = NativeOf(w)) n->ApplyCaption();
}

void QtBackend::MenuChanged(TWindow& w) {
    if (NativeWindow* n = NativeOf(w)) n->ApplyMenu();
}

void QtBackend::GeometryChanged(TWindow& w) {
    if (NativeWindow* n = NativeOf(w)) n->ApplyGeometry();
}

void QtBackend::ScrollBarsChanged(TWindow& w) {
    if (NativeWindow* n = NativeOf(w)) n->ApplyScrollBars();
}

void QtBackend::FullScreenChanged(TWindow& w) {
    if (NativeWindow* n = NativeOf(w)) n->ApplyFullScreen();
}

void QtBackend::SurfaceChanged(TWindow& w, const Rect& r) {
    if (NativeWindow* n = NativeOf(w)) n->ShowSurface(r);
}

// ---- Icons --------------------------------------------------------------------------

QIcon IconResource(const std::string& name, std::initializer_list<int> sizes) {
    QIcon icon;
    std::vector<int> wanted(sizes);
    if (wanted.empty()) wanted.assign(std::begin(kIconSizes), std::end(kIconSizes));
    for (int size : wanted)
        if (const IconImage* i = LoadIconResource(name, size); i && i->Width > 0 && i->Height > 0) {
            QImage img(reinterpret_cast<const uchar*>(i->Pixels.data()), i->Width, i->Height,
                       qsizetype(i->Width) * 4, QImage::Format_ARGB32);
            icon.addPixmap(QPixmap::fromImage(img.copy()));
        }
    return icon;
}

void SetWindowIconOfAllSizes(QWidget* w, const std::string& name) {
    QIcon one = IconResource(name, {32});
    if (one.isNull()) return;
    w->setWindowIcon(one);
    QTimer::singleShot(500, w, [w, name] { w->setWindowIcon(IconResource(name)); });
}

// ---- Message boxes -----------------------------------------------------------------

void GiveKeyboardBack(QWidget* owner) {
    if (!owner || QApplication::activeModalWidget() || QApplication::activeWindow()) return;
    QWidget* window = owner->window();
    if (window->isVisible()) window->activateWindow();
}

int QtBackend::MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) {
    QMessageBox box(OwnerWidget(owner));
    box.setWindowTitle(FromStd(caption));
    box.setText(FromStd(text));
    box.setTextFormat(Qt::PlainText);
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Choice { QMessageBox::StandardButton button; int answer; const char* text = nullptr; };
    std::vector<Choice> choices;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case 0x0002: choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}; break;
    case MB_YESNOCANCEL: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case 0x0005: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_SAVECHANGES:
        choices = {{QMessageBox::Save, IDYES, "&Save"}, {QMessageBox::Discard, IDNO, "&Don't save"},
                   {QMessageBox::Cancel, IDCANCEL, "Cancel"}};
        break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices) buttons |= c.button;
    box.setStandardButtons(buttons);
    for (const Choice& c : choices)
        if (c.text) box.button(c.button)->setText(QString::fromUtf8(c.text));
    // The first button is the default, as the window system's boxes have it.
    box.setDefaultButton(choices.front().button);
    // A box with a Cancel (or only OK) may be dismissed with Escape or its
    // close button; a Yes/No question must be answered.
    for (const Choice& c : choices)
        if (c.answer == IDCANCEL) box.setEscapeButton(c.button);
    if (choices.size() == 1) box.setEscapeButton(choices.front().button);
    box.exec();
    GiveKeyboardBack(box.parentWidget());
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& c : choices)
        if (clicked && clicked == box.button(c.button)) return c.answer;
    // Closed without a button: the escape answer, else the last choice.
    for (const Choice& c : choices)
        if (c.answer == IDCANCEL) return IDCANCEL;
    return choices.size() == 1 ? choices.front().answer : choices.back().answer;
}

// ---- Metrics -------------------------------------------------------------------------

int QtBackend::GetSystemMetrics(int index) {
    const Rect desk = DesktopRect();
    const Rect frame = lastFrame_;
    switch (index) {
    case SM_CXSCREEN: {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? ToDevice(s->geometry().width()) : desk.Width();
    }
    case SM_CYSCREEN: {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? ToDevice(s->geometry().height()) : desk.Height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return scrollExtent_;
    case SM_CYCAPTION: return std::max(frame.top - frame.bottom, 0);
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CYMENU: return menuHeight_;
    // The sizing frame is what the window manager draws around the window.
    case SM_CXFRAME: return std::max(frame.left, 0);
    case SM_CYFRAME: return std::max(frame.bottom, 0);
    // Room for the caption's buttons and one line of menu bar.
    case SM_CXMINTRACK: return ToDevice(112);
    case SM_CYMINTRACK: return std::max(frame.top + frame.bottom, ToDevice(27));
    // The client area of a maximized window (the full-screen area): the
    // available desktop less the caption.
    case SM_CXFULLSCREEN: return desk.Width();
    case SM_CYFULLSCREEN: return std::max(desk.Height() - std::max(frame.top - frame.bottom, 0), 0);
    default: return 0;
    }
}

Rect QtBackend::DesktopRect() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {0, 0, 640, 480};
    return ToDevice(s->availableGeometry());
}

int QtBackend::ScreenBitsPerPixel() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 24;
}

// ---- Small services --------------------------------------------------------------------

int QtBackend::WheelScrollLines() { return QApplication::wheelScrollLines(); }

void QtBackend::SetCursor(CursorId c) {
    cursor_ = c;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = dynamic_cast<NativeWindow*>(w)) n->ApplyCursor(c);
}

bool QtBackend::OpenHelp(const std::string& path, std::function<void()> failed) {
    // The manual opens in the desktop's browser through xdg-open, which the
    // program cannot close again; CloseHelp therefore has nothing to do.
    // That xdg-open started says nothing: on a desktop without a browser it
    // ends with a failure a moment later, and only its exit status tells.
    // It may also run as long as the browser it started, so it is waited
    // for on a thread of its own, and left running when the viewer ends.
    QString file = PathFromStd(path);
    if (!QFile::exists(file)) return false;
    std::string url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toStdString();
    char program[] = "xdg-open";
    char* argv[] = {program, url.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid, failed = std::move(failed)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        if (failed) QMetaObject::invokeMethod(qApp, failed, Qt::QueuedConnection);
    }).detach();
    return true;
}

Color QtBackend::GetSysColor(int index) {
    if (index < 0 || size_t(index) >= sysColors_.size()) return 0;
    return sysColors_[size_t(index)];
}

// The desktop's colours belong to the desktop: the program keeps its own
// table, which only its own drawing reads.
void QtBackend::SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) {
    for (size_t i = 0; i < indexes.size() && i < colors.size(); ++i)
        if (indexes[i] >= 0 && size_t(indexes[i]) < sysColors_.size()) sysColors_[size_t(indexes[i])] = colors[i];
}

}  // namespace qtb

// ---- Start and stop ----------------------------------------------------------------------

std::vector<std::string> StartQtBackend(int& argc, char** argv) {
    using namespace qtb;
    if (!g_app) {
        // The font configuration is read (some 5 ms of files) while Qt
        // loads its plugins and connects to the display. The thread is
        // joined before Qt can ask for a font: two first calls racing into
        // the library each build a configuration, and the loser's is never
        // freed.
        std::thread fonts([] { FcInit(); });
        // The menu bars stay in the window, where the class library lays
        // them out, never in a desktop's global menu; which also spares the
        // start the question to the session bus whether there is one.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
        g_app = std::make_unique<QApplication>(argc, argv);
        fonts.join();
        // The session bus (the accessibility bridge asks it whether a
        // screen reader listens, as the first window shows) is connected on
        // a thread while the window is made, not on the first show. Only a
        // bus the session names: without one the bus library forks to start
        // a bus of its own, and a fork while this thread allocates can leave
        // the child waiting on an allocator lock that no thread of it holds;
        // that start stays where Qt puts it, with the main thread waiting.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus && *bus) g_busThread = std::thread([] { QDBusConnection::sessionBus(); });
        QApplication::setApplicationName(QStringLiteral("Orvik"));
        QApplication::setApplicationVersion(QStringLiteral("2.0"));
        // The class library decides when the program ends (CanClose, then
        // the quit message), never the last window closing.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    if (!g_backend) g_backend = std::make_unique<QtBackend>();
    SetBackend(g_backend.get());
    QApplication::setWindowIcon(IconResource("ORVIK_ICO", {32}));
    QTimer::singleShot(500, g_app.get(), [] { QApplication::setWindowIcon(IconResource("ORVIK_ICO")); });
    // QApplication took its own options out of argv.
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) rest.emplace_back(argv[i]);
    return rest;
}

void StopQtBackend() {
    using namespace qtb;
    if (!g_app) return;
    // Widgets of destroyed windows wait for deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (HaveBackend() && &TheBackend() == g_backend.get()) SetBackend(nullptr);
    g_backend.reset();
    if (g_busThread.joinable()) g_busThread.join();
    g_app.reset();
}

}  // namespace plat

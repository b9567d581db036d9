// The Qt backend's own pieces, shared by its files: the backend object, the
// native top-level window that mirrors a TWindow, and the conversions
// between the class library's device pixels and Qt's logical pixels.
//
// One picture pixel is one device pixel: the class library measures
// everything in device pixels, Qt places widgets in logical pixels, and the
// one scale between them is the screen's device-pixel ratio.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/types.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenuBar;
class QMimeData;
class QPainter;
class QPrinter;
class QScrollBar;
class QTimer;

namespace plat {

class TWindow;
struct Menu;
struct PRINTDLG;

namespace qtb {

class NativeWindow;
class MenuMirror;

// ---- Units -------------------------------------------------------------------

double DeviceScale();
int ToDevice(double logical);
int ToLogical(int device);
QRect ToLogical(const Rect& device);   // rounded outward, for repaint areas
Rect ToDevice(const QRect& logical);

QString FromStd(const std::string& s);
std::string ToStd(const QString& s);
// Paths cross the boundary in the file system's encoding, not as text.
QString PathFromStd(const std::string& path);
std::string PathToStd(const QString& path);

// Copies the part `device` (in surface pixels) of a surface to the painter,
// at that place scaled by `scale`. The surface's pixels have no alpha byte;
// painted straight into a target that keeps alpha they would come out
// transparent, so such targets get a copy of the part with alpha set.
void DrawSurfacePart(QPainter& p, const Surface& s, const Rect& device, double scale);

// The host paths of the local files a drag carries (its text/uri-list, as
// file managers and browsers send it), in order; other URLs are left out.
std::vector<std::string> DroppedLocalPaths(const QMimeData* data);
std::vector<std::string> LocalPathsOfUriList(const char* list, size_t size);

// The MK_ flags of a mouse message for Qt's buttons and modifiers.
uint32_t MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m);

// Posts a wheel event to the window as WM_PIXELSCROLL (a device that
// measures in pixels) or WM_MOUSEWHEEL and WM_MOUSEHWHEEL (angles, parts
// of a notch included); pos is the pointer in client device pixels.
// sideways: the event came over a horizontal scroll bar, where a vertical
// turn scrolls sideways.
void PostWheel(TWindow& window, const QWheelEvent& e, QPoint pos, bool sideways);

// ---- The client area -----------------------------------------------------------

// Shows the window's surface and turns mouse and keyboard input into the
// class library's messages.
class ClientView : public QWidget {
public:
    ClientView(NativeWindow* window, QWidget* parent);
    // Every region Qt asked this view to paint since the last call; tests
    // read it to see that only changed parts are copied.
    QRegion TakePaintedRegion();
    // Shows a changed part of the surface.
    void ShowSurface(const QRect& r);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    // Nothing of the view shows the focus: gaining or losing it repaints
    // nothing (a plain widget repaints itself whole).
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    void PostMouse(uint32_t msg, QMouseEvent* e);
    NativeWindow* window_;
    QRegion painted_;
    QRegion inPaint_;   // what the paint under way shows
};

// ---- The native window -----------------------------------------------------------

class NativeWindow : public QWidget {
public:
    explicit NativeWindow(TWindow& owner);
    ~NativeWindow() override;

    // The TWindow this widget serves; null once the TWindow is destroyed.
    TWindow* Owner() const { return owner_; }
    void Detach();

    void ApplyCaption();
    void ApplyMenu();
    void ApplyGeometry();
    void ApplyScrollBars();
    void ApplyFullScreen();
    void ApplyShow(int cmd);
    void ShowSurface(const Rect& r);
    void ApplyCursor(CursorId c);

    ClientView* Client() const { return client_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    QScrollBar* HorizontalBar() const { return hbar_; }
    QScrollBar* VerticalBar() const { return vbar_; }
    Color Background() const { return background_; }
    uint32_t ClassStyle() const { return classStyle_; }

    // Sends WM_INITMENU before a popup of the bar opens.
    void InitMenu();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Files dragged from the desktop (qt_drop.cpp).
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void LayoutChildren();
    void WaitUntilMapped();
    void ReportGeometry();
    void ReportFrame();
    void ScrollAction(QScrollBar* bar, int action);
    void ScrollReleased(QScrollBar* bar);
    void PostScroll(QScrollBar* bar, int code, int thumb);

    TWindow* owner_;
    QMenuBar* menuBar_;
    std::unique_ptr<MenuMirror> mirror_;
    ClientView* client_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    QWidget* corner_;
    QTimer* frameProbe_;
    Color background_;
    uint32_t classStyle_ = 0;
    QScrollBar* heldBar_ = nullptr;
    bool reporting_ = false;
    bool reportAgain_ = false;
    bool applying_ = false;
    bool mapped_ = false;
    static constexpr int kMapWaitMs = 1500;
};

// ---- The menu bar mirror ------------------------------------------------------------

// Mirrors the live menu model into a QMenuBar. When only texts and states
// changed, the existing actions are updated in place, so that a popup that is
// about to open (WM_INITMENU relabels while Qt shows it) stays valid.
class MenuMirror {
public:
    MenuMirror(NativeWindow* window, QMenuBar* bar);
    ~MenuMirror();
    void Sync(const Menu* model);
    struct Node;

private:
    void Build(const Menu& model);
    void Clear();
    std::unique_ptr<Node> root_;
    NativeWindow* window_;
    QMenuBar* bar_;
};

// Text for Qt's menus: kept as the model's, which already uses '&' for the
// mnemonic and "\t" before the text shown at the right.
QString MenuText(const std::string& text);

// ---- The backend -------------------------------------------------------------------

class QtBackend : public Backend {
public:
    QtBackend();
    ~QtBackend() override;

    void CreateNativeWindow(TWindow& w) override;
    void DestroyNativeWindow(TWindow& w) override;
    void ShowNativeWindow(TWindow& w, int cmd) override;
    void CaptionChanged(TWindow& w) override;
    void MenuChanged(TWindow& w) override;
    void GeometryChanged(TWindow& w) override;
    void ScrollBarsChanged(TWindow& w) override;
    void FullScreenChanged(TWindow& w) override;
    void SurfaceChanged(TWindow& w, const Rect& r) override;

    void ProcessEvents(bool wait, uint64_t deadlineMs) override;
    uint64_t NowMs() override;
    bool CanWait() override { return true; }

    int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) override;
    int ExecDialog(TDialog& dialog) override;
    bool FileDialog(FileDialogRequest& request) override;

    int GetSystemMetrics(int index) override;
    Rect DesktopRect() override;
    int ScreenBitsPerPixel() override;
    Rect DefaultFrameExtents() override { return lastFrame_; }

    int WheelScrollLines() override;
    std::vector<uint8_t> DisplayIccProfile() override;
    void SetCursor(CursorId c) override;
    void CaptureChanged(TWindow* w) override {}

    bool ClipboardHasDib() override;
    bool OpenClipboard(TWindow* owner) override;
    bool CloseClipboard() override;
    bool EmptyClipboard() override;
    bool SetClipboardDib(std::vector<uint8_t>&& block) override;
    bool SetClipboardPalette(std::unique_ptr<Palette>&& palette) override;
    bool GetClipboardDib(std::vector<uint8_t>& block, int64_t largestPixels) override;
    bool PrintDialog(PRINTDLG& pd) override;
    bool OpenHelp(const std::string& path, std::function<void()> failed) override;
    void CloseHelp() override {}

    Color GetSysColor(int index) override;
    void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) override;

    void ControlChanged(TControl& c) override;
    void ControlSurfaceChanged(TControl& c, const Rect& r) override;
    void DialogCaptureChanged(TDialog& d) override;

    // The frame a window manager gave the last window measured; new windows
    // start with it.
    void NoteFrame(const Rect& frame) { lastFrame_ = frame; }
    CursorId Cursor() const { return cursor_; }

private:
    void MeasureMetrics();
    QTimer* wakeup_;
    Rect lastFrame_{};
    int menuHeight_ = 0;
    int scrollExtent_ = 0;
    CursorId cursor_ = CursorId::Arrow;
    std::vector<Color> sysColors_;
    // Between OpenClipboard and CloseClipboard: whether the clipboard was
    // emptied, and the DIB to publish when it closes.
    bool clipboardOpen_ = false;
    bool clipboardEmptied_ = false;
    bool clipboardHasBlock_ = false;
    std::vector<uint8_t> clipboardBlock_;
};

// ---- Pictures between the DIB and Qt ---------------------------------------------------

// A DIB as a QImage (a copy, top row first): 8 bits with the table that
// follows the header (biClrUsed entries, 256 for 0, never more), or 24 bits.
// `bits` holds bitsBytes bytes of rows. A null image for anything else, or
// for rows the bytes do not hold.
QImage ImageFromDib(const BITMAPINFOHEADER* info, const uint8_t* bits, size_t bitsBytes);
// A packed DIB (header, table, rows in one block) as a QImage.
QImage ImageFromPackedDib(const uint8_t* block, size_t size);
// Any picture as a packed DIB of 8 bits (an indexed or grey picture) or 24
// bits (anything else, transparency laid on white). False when the block
// cannot be had.
bool PackedDibFromImage(const QImage& image, std::vector<uint8_t>& block);

// The printer of a print dialog record, made with the record's first use:
// its settings last as long as the record.
QPrinter& PrinterFor(PRINTDLG& pd);

QtBackend& TheQtBackend();
NativeWindow* NativeOf(const TWindow& w);
// The widget that owns a modal box for the window (or the active window).
QWidget* OwnerWidget(TWindow* owner);
// The icon resource in the sizes given (all of kIconSizes when empty).
QIcon IconResource(const std::string& name, std::initializer_list<int> sizes = {});
// Gives w the icon of one size now and of every size a moment after the
// window is up, so that a desktop has the size it shows (a panel, a
// switcher, a title bar) while the start pays for one small drawing only.
void SetWindowIconOfAllSizes(QWidget* w, const std::string& name);
// After a modal dialog or box closes: the keyboard back to its owner's
// window when no window has it (no window manager gives it back), so that
// the accelerators work without a click first.
void GiveKeyboardBack(QWidget* owner);

}  // namespace qtb
}  // namespace plat

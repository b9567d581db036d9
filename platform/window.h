// The class library: application, windows with response tables, the message
// queue, scrollers. Written from what the program needs of a 16-bit window
// system's class library, with our own code; no window-system header is
// involved. The backend (Qt or headless) supplies the native side.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/types.h"

namespace plat {

class TWindow;
class TScroller;
class TDialog;

struct Message {
    TWindow* Window = nullptr;   // null for thread messages such as WM_QUIT
    uint32_t Msg = 0;
    uint64_t WParam = 0;
    int64_t LParam = 0;
};

// lParam of WM_COMMAND: 1 when the command came from an accelerator (the
// window system's HIWORD(lParam) == 1 convention, kept as a plain flag).
constexpr int64_t kFromAccelerator = 1;

inline int64_t MakeLong(int lo, int hi) { return int64_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16)); }
inline int LoWord(int64_t v) { return int16_t(uint16_t(v & 0xFFFF)); }
inline int HiWord(int64_t v) { return int16_t(uint16_t((v >> 16) & 0xFFFF)); }

// ---- The message queue (one thread, one queue) ----------------------------

void PostMessage(TWindow* w, uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0);
void PostQuitMessage(int code);
// Removes the next message if there is one: posted messages first, then
// paint requests, then due timers, as the window system orders them. Lets
// the backend deliver native events first without waiting.
bool PeekMessage(Message& out);
// Waits for the next message (the backend blocks on native events, the
// headless backend advances its clock to the next timer). Returns false on
// WM_QUIT, or when nothing can ever arrive (headless, nothing queued and no
// timer).
bool GetMessage(Message& out);
int64_t DispatchMessage(const Message& m);
int64_t SendMessage(TWindow* w, uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0);
bool QuitPosted();
int QuitCode();
// Forgets every queued message, timer and quit request (tests start clean).
void ResetMessageQueue();
size_t QueuedMessageCount();

// Blocks until a message is there to take: posted, a quit, a paint request
// or a due timer (the headless backend advances its clock to the next
// timer). False when nothing can ever arrive (headless, nothing queued and
// no timer). For loops that wait inside an operation, between pumps.
bool WaitMessage();

bool SetTimer(TWindow* w, int id, uint32_t elapseMs);
bool KillTimer(TWindow* w, int id);

// A window as a message parameter (wParam of WM_PALETTECHANGED and
// WM_PALETTEISCHANGING names the window that realized its palette; 0 names
// a window of another program).
inline uint64_t WindowParam(const TWindow* w) { return uint64_t(reinterpret_cast<uintptr_t>(w)); }
// Sends the message to every live top-level window, as a broadcast does.
void BroadcastToTopLevel(uint32_t msg, uint64_t wParam, int64_t lParam);
// The active top-level window (the one with the focus), or null when another
// program is active.
TWindow* GetActiveWindow();

// ---- Windows -----------------------------------------------------------------

struct WindowClass {
    Color Background = MakeColor(192, 192, 192);  // the light grey stock brush
    std::string IconName;
    CursorId Cursor = CursorId::Arrow;
    uint32_t ClassStyle = 0;
    std::string ClassName = "OWLWindow31";
};

// Window styles that matter here.
enum : uint32_t { WS_HSCROLL = 0x00100000, WS_VSCROLL = 0x00200000, WS_OVERLAPPEDWINDOW = 0x00CF0000 };
constexpr int CW_USEDEFAULT = int(0x80000000);

struct WindowAttr {
    uint32_t Style = WS_OVERLAPPEDWINDOW;
    int32_t X = CW_USEDEFAULT, Y = 0, W = CW_USEDEFAULT, H = 0;
    std::string MenuName;
};

struct PaintStruct {
    Rect rcPaint;
    bool fErase = false;
};

struct ScrollBarState {
    int Min = 0, Max = 0, Pos = 0;
    bool Visible = false;
};

class TWindow {
public:
    TWindow(TWindow* parent, const std::string& title);
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // Creation: makes the native window, sends WM_CREATE, runs SetupWindow.
    bool Create();
    virtual void SetupWindow() {}
    virtual void GetWindowClass(WindowClass& wc) {}
    virtual bool CanClose() { return true; }
    virtual void Paint(TDC& dc, bool erase, PaintStruct& ps) {}
    // Asks CanClose and destroys the window when it answers true; for the
    // main window that ends the message loop.
    void CloseWindow();
    void Destroy();
    bool Created() const { return created_; }

    // Response tables: handlers by message number and by command id. A
    // message without an entry gets DefaultProcessing.
    using MessageHandler = std::function<int64_t(uint64_t wParam, int64_t lParam)>;
    void OnMessage(uint32_t msg, MessageHandler h) { messages_[msg] = std::move(h); }
    void OnCommand(int id, std::function<void()> h) { commands_[id] = std::move(h); }
    bool HasCommand(int id) const { return commands_.count(id) != 0; }
    int64_t HandleMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
    int64_t DefaultProcessing(uint32_t msg, uint64_t wParam, int64_t lParam);

    // Caption.
    void SetCaption(const std::string& title);
    const std::string& Caption() const { return title_; }

    // Menus.
    bool AssignMenu(const std::string& resourceName);
    Menu* GetMenu() { return menu_.get(); }
    void SetMenu(std::unique_ptr<Menu> m);
    // The menu model changed in place: show it again.
    void DrawMenuBar();

    // Geometry, in screen pixels. The window rectangle includes the frame,
    // caption and menu bar; the client rectangle starts at (0, 0).
    Rect GetWindowRect() const { return windowRect_; }
    Rect GetClientRect() const;
    bool SetWindowPos(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags);
    void ShowWindow(int cmd);
    bool IsIconic() const { return iconic_; }
    bool IsZoomed() const { return zoomed_; }
    bool IsVisible() const { return visible_; }
    // Full screen: the window covers the whole screen with no frame, menu
    // bar or scroll bars, its client area all of it; leaving it puts the
    // window back where it was. Moves asked for meanwhile are kept for then.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return fullScreen_; }
    void OpenIcon() { ShowWindow(SW_RESTORE); }

    // Window scroll bars (SB_HORZ, SB_VERT). A range of min == max hides the bar.
    void SetScrollRange(int bar, int min, int max, bool redraw = true);
    void SetScrollPos(int bar, int pos, bool redraw = true);
    int GetScrollPos(int bar) const;
    const ScrollBarState& ScrollBar(int bar) const { return bar == SB_HORZ ? hbar_ : vbar_; }

    // Painting.
    Surface& GetSurface() { return surface_; }
    void InvalidateRect(const Rect* r, bool erase);
    void ValidateRect(const Rect* r);
    bool HasInvalidRegion() const { return !invalid_.Empty(); }
    Rect InvalidRegion() const { return invalid_; }
    // Sends WM_PAINT now if anything is invalid.
    void UpdateWindow();
    // Moves the client pixels by (dx, dy) inside scroll (default: the whole
    // client area; only pixels inside clip too, when given), moves the part of
    // the invalid region that lies inside along with them, and invalidates
    // the uncovered strip.
    void ScrollWindow(int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip);
    // A DC for drawing outside WM_PAINT (the selection outline, the curves):
    // the whole client area, a context of the screen for this window.
    std::unique_ptr<TDC> GetDC();
    // The class background (the erase colour); WM_SYSCOLORCHANGE handlers
    // renew it as the window system's SetClassWord does.
    void SetBackground(Color c) { background_ = c; }
    Color Background() const { return background_; }

    // Drop acceptance (delivery of dropped paths comes with WM_DROPFILES).
    void DragAcceptFiles(bool accept) { acceptsDrops_ = accept; }
    bool AcceptsDrops() const { return acceptsDrops_; }
    // Whether a drop arriving now would be taken: the backend asks while
    // files are dragged over the window, so that the desktop shows a busy
    // window as one that refuses them. A window may refuse more often than
    // its acceptance says (while a long operation runs, say).
    virtual bool TakesDropNow() { return acceptsDrops_; }

    // Mouse capture.
    void SetCapture();
    static void ReleaseCapture();
    static TWindow* GetCapture();

    TWindow* Parent() const { return parent_; }
    WindowAttr Attr;
    TScroller* Scroller = nullptr;   // owned by the window when set
    void* NativeHandle = nullptr;    // the backend's object for this window

    // Called by the backend when the window became active or inactive: sends
    // WM_ACTIVATE (wParam WA_ACTIVE or WA_INACTIVE, high word of lParam 1
    // when minimized) and, on activation, WM_QUERYNEWPALETTE, so that the
    // window can take the system palette and then realize into it.
    void NativeActivated(bool active);
    // Called by the backend when the user (or window manager) changed the
    // window: new outer rectangle, minimized or maximized state.
    void NativeGeometryChanged(const Rect& windowRect, bool iconic, bool zoomed);
    // Called by the backend after its frame extents became known (left,
    // top including caption, right, bottom).
    void SetFrameExtents(int l, int t, int r, int b);
    Rect FrameExtents() const { return frame_; }
    // The client size derived from a window size under the current menu and scroll bars.
    Rect ClientFromWindow(const Rect& window) const;

protected:
    virtual void WMPaint();

private:
    void SendSizeIfChanged(Rect oldClient);
    void SurfaceChanged(const Rect& r);
    void ResizeSurface();

    TWindow* parent_;
    std::string title_;
    std::unique_ptr<Menu> menu_;
    std::map<uint32_t, MessageHandler> messages_;
    std::map<int, std::function<void()>> commands_;
    Rect windowRect_{};
    Rect frame_{};   // extents of the frame: left, top (caption + border), right, bottom
    ScrollBarState hbar_, vbar_;
    bool created_ = false, visible_ = false, iconic_ = false, zoomed_ = false, fullScreen_ = false;
    Rect restoreRect_{};
    Rect fullScreenRestore_{};
    Surface surface_;
    Color background_ = MakeColor(192, 192, 192);
    Rect invalid_{};
    bool eraseRequested_ = false;
    bool acceptsDrops_ = false;
};

// ---- Scroller ------------------------------------------------------------

class TScroller {
public:
    TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange);
    virtual ~TScroller() = default;
    virtual void ScrollTo(long x, long y);
    void SetRange(long xRange, long yRange);
    // Handles WM_HSCROLL / WM_VSCROLL notifications from the window's bars.
    void HScroll(int code, int thumbPos);
    void VScroll(int code, int thumbPos);
    void SetSBarRange();

    TWindow* Window;
    long XPos = 0, YPos = 0;
    long XRange = 0, YRange = 0;
    int XUnit = 1, YUnit = 1;
    int XLine = 1, YLine = 1;
    int XPage = 1, YPage = 1;
    bool AutoMode = false, TrackMode = true, AutoOrg = false;
    bool HasHSBar = true, HasVSBar = true;
};

// ---- Application -----------------------------------------------------------

class TApplication {
public:
    TApplication(const std::string& name, const std::string& commandLine);
    virtual ~TApplication();
    virtual void InitMainWindow() {}
    // Creates and shows the main window.
    virtual void InitInstance();
    // The main loop: accelerators are translated here only, never in a
    // pump inside an operation.
    int Run();
    int MessageLoop();
    bool TranslateAccelerator(const Message& m);
    int ExecDialog(TDialog* dialog);

    std::string Name;
    std::string CommandLine;
    std::unique_ptr<TWindow> MainWindow;
    const std::vector<Accelerator>* HAccTable = nullptr;
    int ShowCommand = SW_SHOWNORMAL;
    int Status = 0;
};

TApplication* GetApplication();

}  // namespace plat

// The native side of the platform: what a real window system (Qt) or the
// in-memory test system (headless) must provide. Everything above the
// platform reaches it through the free functions of services.h; only the
// class library talks to the backend directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat {

class TWindow;
class TDialog;
class TControl;
class SystemPalette;
struct FileDialogRequest;
class Palette;
struct PRINTDLG;

class Backend {
public:
    virtual ~Backend() = default;

    // Native windows mirror the class library's window state.
    virtual void CreateNativeWindow(TWindow& w) = 0;
    virtual void DestroyNativeWindow(TWindow& w) = 0;
    virtual void ShowNativeWindow(TWindow& w, int cmd) = 0;
    virtual void CaptionChanged(TWindow& w) = 0;
    virtual void MenuChanged(TWindow& w) = 0;
    virtual void GeometryChanged(TWindow& w) = 0;
    virtual void ScrollBarsChanged(TWindow& w) = 0;
    // The window went to or left full screen (TWindow::IsFullScreen).
    virtual void FullScreenChanged(TWindow& w) {}
    // Part of the window's surface changed and should be shown.
    virtual void SurfaceChanged(TWindow& w, const Rect& r) = 0;

    // Delivers native input into the class library's queue. With wait set,
    // blocks until something arrives or the deadline (clock ms) passes.
    virtual void ProcessEvents(bool wait, uint64_t deadlineMs) = 0;
    // Milliseconds of the backend's clock (simulated when headless).
    virtual uint64_t NowMs() = 0;
    // True when, with nothing queued, more input can still arrive.
    virtual bool CanWait() = 0;
    // False when the system has no timer to give (SetTimer then fails).
    virtual bool TimersAvailable() { return true; }

    virtual int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) = 0;
    virtual int ExecDialog(TDialog& dialog) = 0;
    virtual bool FileDialog(FileDialogRequest& request) = 0;

    virtual int GetSystemMetrics(int index) = 0;
    virtual Rect DesktopRect() = 0;
    virtual int ScreenBitsPerPixel() = 0;
    // Frame extents a new top-level window gets: left, top (including the
    // caption), right, bottom. The menu bar is added by the class library.
    virtual Rect DefaultFrameExtents() = 0;

    // How many lines one notch of the wheel scrolls (the desktop's setting).
    virtual int WheelScrollLines() { return 3; }
    // The ICC profile of the display the windows show on; empty: sRGB.
    virtual std::vector<uint8_t> DisplayIccProfile() { return {}; }

    virtual void SetCursor(CursorId c) = 0;
    virtual void CaptureChanged(TWindow* w) = 0;

    virtual bool ClipboardHasDib() = 0;
    virtual bool OpenClipboard(TWindow* owner) = 0;
    virtual bool CloseClipboard() = 0;
    virtual bool EmptyClipboard() = 0;
    virtual bool SetClipboardDib(std::vector<uint8_t>&& block) = 0;
    virtual bool SetClipboardPalette(std::unique_ptr<Palette>&& palette) = 0;
    virtual bool GetClipboardDib(std::vector<uint8_t>& block, int64_t largestPixels) = 0;

    // The Print or Print Setup dialog on the record's printer (made at the
    // first call); with PD_RETURNDC a confirmed dialog leaves a context.
    virtual bool PrintDialog(PRINTDLG& pd) = 0;

    // Starts the desktop's viewer of the manual; false when it could not be
    // started. A launcher that starts but then finds nothing to show it with
    // calls `failed` later, on the main thread.
    virtual bool OpenHelp(const std::string& path, std::function<void()> failed) = 0;
    virtual void CloseHelp() = 0;

    // The system palette of a palette display (empty on true colour), the
    // system colours, and the system-palette use.
    virtual Color GetSysColor(int index) = 0;
    virtual void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) = 0;
    // The system palette of a palette display (8 bits per pixel or fewer);
    // null on a true-colour display, where palettes are inert.
    virtual SystemPalette* PaletteDevice() { return nullptr; }

    // A control's state (text, check, range, position, enabled) was changed
    // by the dialog's code; a real widget should show it.
    virtual void ControlChanged(TControl& c) {}
    // Part of the surface of a control that is drawn on (the curve area)
    // changed and should be shown.
    virtual void ControlSurfaceChanged(TControl& c, const Rect& r) {}
    // A dialog took or gave up the mouse capture (TDialog::HasCapture).
    virtual void DialogCaptureChanged(TDialog& d) {}
};

// The backend in use; set once at start-up by main() or by the tests.
Backend& TheBackend();
void SetBackend(Backend* backend);
bool HaveBackend();

}  // namespace plat

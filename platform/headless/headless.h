// The in-memory backend: fixed metrics, a simulated clock and display, and a
// responder that answers every prompt from a script and records it. Used by
// the test suites and by the command-line converter.
//
// Fixed metrics (one place): screen 1024 x 768 at 24 bits per pixel (set
// BitsPerPixel to 8 for a palette display with its simulated system
// palette); frame 4 pixels on each side, caption 18 (so the top extent is
// 22), menu bar 18, scroll bars 16, minimum window 100 x 27; dialog units of
// a character cell 8 x 16 (one unit is 2 x 2 pixels, see TDialog).
//
// Activation: showing a top-level window activates it, as on the window
// system; tests switch to "another program" and back with
// ActivateOtherProgram and ActivateWindow.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/printer.h"
#include "platform/services.h"
#include "platform/window.h"

namespace plat {

// A printer of the simulated system: its printable area in device pixels,
// its pixel aspect, whether it can stretch DIBs, and escapes made to fail.
struct HeadlessPrinter {
    std::string Name = "Headless printer";
    int32_t PageWidth = 850;
    int32_t PageHeight = 1100;
    int AspectX = 100;
    int AspectY = 100;
    bool StretchDib = true;
    bool FailStartDoc = false;
    bool FailNewFrame = false;
    bool FailEndDoc = false;
};

// One job sent to a printer: its name, the printer, and its pages as they
// came out (white paper and what was stretched onto it).
struct HeadlessPrintJob {
    std::string DocName;
    std::string Printer;
    std::vector<Surface> Pages;
    bool Ended = false;
};

struct PromptRecord {
    std::string Caption;
    std::string Text;
    uint32_t Style = 0;
    int Answer = 0;
};

class HeadlessBackend : public Backend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;

    // ---- what tests set up --------------------------------------------------
    // Answers for the next prompts, in order; when the script is empty the
    // default policy answers (IDOK for MB_OK, DefaultAnswer for questions).
    std::deque<int> Answers;
    int DefaultAnswer = IDNO;
    // Called for each prompt before the answer is taken; may run code (post
    // messages, change state) as a user acting while the box is up would.
    std::function<void(const PromptRecord&)> OnPrompt;
    // Called with each prompt once it is answered.
    std::function<void(const PromptRecord&)> OnAnswer;
    // When set, prompts are also written to standard error as "CAPTION: TEXT".
    bool EchoPrompts = false;
    // Every prompt, in order, while KeepPrompts is set (a program that
    // answers thousands of questions turns it off and uses OnAnswer).
    bool KeepPrompts = true;
    std::vector<PromptRecord> Prompts;

    // Dialogs: the script gets the dialog after SetupWindow and the paint
    // of its appearance (WM_PAINT, after the drawn-on controls come out
    // blank), and acts on it
    // through its controls; it must close it (a dialog left open is
    // cancelled).
    std::function<void(TDialog&)> DialogScript;
    std::vector<std::string> DialogsShown;

    // File dialogs: the script fills the request and answers true (OK) or false.
    std::function<bool(FileDialogRequest&)> FileDialogScript;
    std::vector<FileDialogRequest> FileDialogs;

    // The simulated clock.
    uint64_t Clock = 0;
    void Advance(uint64_t ms) { Clock += ms; }
    // A system without a timer to give: SetTimer fails.
    bool NoTimers = false;

    // The simulated display. With BitsPerPixel 8 or fewer it is a palette
    // display whose system palette is SystemPal.
    int BitsPerPixel = 24;
    SystemPalette SystemPal;
    int SetSysColorsCalls = 0;
    // Another program becomes active: the active window is deactivated.
    void ActivateOtherProgram();
    // The user switches to the window (deactivating whichever was active).
    void ActivateWindow(TWindow& w) { w.NativeActivated(true); }
    // Another program takes (or gives back) the static entries of the system
    // palette: while it holds them, SetSystemPaletteUse fails.
    void OtherProgramHoldsSystemPalette(bool holds) { SystemPal.OtherProgramHoldsStatic(holds); }
    // Another program realizes its palette in the foreground; every
    // top-level window hears WM_PALETTEISCHANGING and WM_PALETTECHANGED with
    // wParam 0 (a window not ours).
    void OtherProgramRealizesPalette(const std::vector<PALETTEENTRY>& colors);
    Rect Desktop{0, 0, 1024, 768};
    // The clipboard. A DIB is available while ClipboardDib is set; its
    // bytes are ClipboardBlock, and ClipboardPaletteEntries is the palette
    // placed with it while ClipboardPalette is set. A test plays another
    // program by putting a block there (OtherProgramPlacesDib). Each call
    // fails while its switch is on; FailOpenClipboard is the clipboard held
    // by another program.
    bool ClipboardDib = false;
    std::vector<uint8_t> ClipboardBlock;
    bool ClipboardPalette = false;
    std::vector<PALETTEENTRY> ClipboardPaletteEntries;
    bool ClipboardOpen = false;
    bool FailOpenClipboard = false;
    bool FailCloseClipboard = false;
    bool FailEmptyClipboard = false;
    bool FailSetDib = false;
    bool FailSetPalette = false;
    bool FailGetDib = false;
    void OtherProgramPlacesDib(std::vector<uint8_t> block);

    // Printing. Printer is the default printer, which a record's first
    // dialog starts with. The script of the print dialogs gets the record
    // and the printer chosen so far, may choose another by changing it, and
    // answers OK (true) or Cancel; without a script every dialog is
    // cancelled. Every dialog's flags and every job are recorded.
    HeadlessPrinter Printer;
    std::function<bool(PRINTDLG&, HeadlessPrinter&)> PrintDialogScript;
    std::vector<uint32_t> PrintDialogs;
    std::vector<HeadlessPrintJob> PrintJobs;
    std::vector<Color> SysColors;
    std::string HelpOpened;
    bool HelpOpen = false;
    // False: no program to show the manual with, as on a desktop without a
    // launcher; opening help then fails.
    bool HelpLauncher = true;
    // What a launcher that started and then found no browser would call;
    // a test calls it as that launcher's end.
    std::function<void()> HelpFailed;
    CursorId Cursor = CursorId::Arrow;
    // Lines a notch of the wheel scrolls, as the desktop is set.
    int WheelLines = 3;
    // The display's colour profile, as an X server would publish it; empty: none.
    std::vector<uint8_t> DisplayProfile;
    // Runs between pumps as if native input arrived: tests use it to post
    // input in the middle of a long operation.
    std::function<void()> OnProcessEvents;
    // The user drops files on w, as a file manager sends them: the window is
    // asked whether it takes a drop now, and if it does, WM_DROPFILES with
    // the paths in order is posted to it. False when the drop was refused.
    bool DropOn(TWindow& w, std::vector<std::string> paths);

    // ---- Backend ---------------------------------------------------------
    void CreateNativeWindow(TWindow& w) override {}
    void DestroyNativeWindow(TWindow& w) override {}
    void ShowNativeWindow(TWindow& w, int cmd) override;
    void CaptionChanged(TWindow& w) override { Captions.push_back(w.Caption()); }
    void MenuChanged(TWindow& w) override {}
    void GeometryChanged(TWindow& w) override {}
    void ScrollBarsChanged(TWindow& w) override {}
    void SurfaceChanged(TWindow& w, const Rect& r) override {}
    void ProcessEvents(bool wait, uint64_t deadlineMs) override;
    uint64_t NowMs() override { return Clock; }
    bool CanWait() override { return false; }
    bool TimersAvailable() override { return !NoTimers; }
    int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) override;
    int ExecDialog(TDialog& dialog) override;
    bool FileDialog(FileDialogRequest& request) override;
    int GetSystemMetrics(int index) override;
    Rect DesktopRect() override { return Desktop; }
    int ScreenBitsPerPixel() override { return BitsPerPixel; }
    Rect DefaultFrameExtents() override { return {4, 22, 4, 4}; }
    void SetCursor(CursorId c) override { Cursor = c; }
    int WheelScrollLines() override { return WheelLines; }
    std::vector<uint8_t> DisplayIccProfile() override { return DisplayProfile; }
    void CaptureChanged(TWindow* w) override {}
    // A dialog's capture is its own flag here: without it, UserMouse at a
    // point outside the dialog does not reach it.
    void DialogCaptureChanged(TDialog& d) override {}
    bool ClipboardHasDib() override { return ClipboardDib; }
    bool OpenClipboard(TWindow* owner) override;
    bool CloseClipboard() override;
    bool EmptyClipboard() override;
    bool SetClipboardDib(std::vector<uint8_t>&& block) override;
    bool SetClipboardPalette(std::unique_ptr<Palette>&& palette) override;
    bool GetClipboardDib(std::vector<uint8_t>& block, int64_t largestPixels) override;
    bool PrintDialog(PRINTDLG& pd) override;
    bool OpenHelp(const std::string& path, std::function<void()> failed) override;
    void CloseHelp() override { HelpOpen = false; }
    Color GetSysColor(int index) override;
    void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) override;
    SystemPalette* PaletteDevice() override { return BitsPerPixel <= 8 ? &SystemPal : nullptr; }

    std::vector<std::string> Captions;   // every caption set, in order
};

// Installs a fresh headless backend (and forgets queued messages); the
// returned object lives until the next call.
HeadlessBackend& InstallHeadlessBackend();

}  // namespace plat

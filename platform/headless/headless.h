// The in-memory backend: fixed metrics, a simulated clock and display, and a
// responder that answers every prompt from a script and records it. Used by
// the test suites and by the command-line converter.
//
// Fixed metrics (one place): screen 1024 x 768 at 24 bits per pixel (8 with
// SimulatePaletteDisplay); frame 4 pixels on each side, caption 18 (so the
// top extent is 22), menu bar 18, scroll bars 16, minimum window 112 x 27.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/services.h"
#include "platform/window.h"

namespace plat {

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
    // When set, prompts are also written to standard error as "CAPTION: TEXT".
    bool EchoPrompts = false;
    std::vector<PromptRecord> Prompts;

    // Dialogs: the script gets the dialog after SetupWindow and acts on it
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

    // The simulated display.
    int BitsPerPixel = 24;
    Rect Desktop{0, 0, 1024, 768};
    bool ClipboardDib = false;
    std::vector<Color> SysColors;
    std::string HelpOpened;
    bool HelpOpen = false;
    CursorId Cursor = CursorId::Arrow;
    // Runs between pumps as if native input arrived: tests use it to post
    // input in the middle of a long operation.
    std::function<void()> OnProcessEvents;

    // ---- Backend ---------------------------------------------------------
    void CreateNativeWindow(TWindow& w) override {}
    void DestroyNativeWindow(TWindow& w) override {}
    void ShowNativeWindow(TWindow& w, int cmd) override {}
    void CaptionChanged(TWindow& w) override { Captions.push_back(w.Caption()); }
    void MenuChanged(TWindow& w) override {}
    void GeometryChanged(TWindow& w) override {}
    void ScrollBarsChanged(TWindow& w) override {}
    void SurfaceChanged(TWindow& w, const Rect& r) override {}
    void ProcessEvents(bool wait, uint64_t deadlineMs) override;
    uint64_t NowMs() override { return Clock; }
    bool CanWait() override { return false; }
    int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) override;
    int ExecDialog(TDialog& dialog) override;
    bool FileDialog(FileDialogRequest& request) override;
    int GetSystemMetrics(int index) override;
    Rect DesktopRect() override { return Desktop; }
    int ScreenBitsPerPixel() override { return BitsPerPixel; }
    Rect DefaultFrameExtents() override { return {4, 22, 4, 4}; }
    void SetCursor(CursorId c) override { Cursor = c; }
    void CaptureChanged(TWindow* w) override {}
    bool ClipboardHasDib() override { return ClipboardDib; }
    bool OpenHelp(const std::string& path) override;
    void CloseHelp() override { HelpOpen = false; }
    Color GetSysColor(int index) override;
    void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) override;

    std::vector<std::string> Captions;   // every caption set, in order
};

// Installs a fresh headless backend (and forgets queued messages); the
// returned object lives until the next call.
HeadlessBackend& InstallHeadlessBackend();

}  // namespace plat

// One frame for a command that takes a while: the wait cursor, the busy menu
// of a file operation and the file title its progress shows, put back on
// every way out of the command, whether it succeeded, failed or was
// cancelled, so that no command repeats the same calls at its top and bottom.
#pragma once

#include <string>

class TViewerWindow;

class TCommandFrame {
public:
    // What the end of the command does besides the arrow cursor, in this order.
    enum Ending : unsigned {
        RestoreMenu = 1,    // the main menu back (always when a busy menu was shown)
        ShowTitle = 2,      // UpdateTitle
        RefitView = 4,      // FitView
        EndOperation = 8,   // SetOperation(OpIdle)
    };

    // busyMenu: "LOAD_MENU", "SAVE_MENU", ... or null for none.
    TCommandFrame(TViewerWindow& window, const char* busyMenu, unsigned ending);
    ~TCommandFrame();
    TCommandFrame(const TCommandFrame&) = delete;
    TCommandFrame& operator=(const TCommandFrame&) = delete;

    // Progress titles name title while the command runs; the old file title
    // comes back at the end unless KeepFileTitle is called.
    void ShowFileTitle(const std::string& title);
    void KeepFileTitle() { restoreTitle_ = false; }

private:
    TViewerWindow& w_;
    unsigned ending_;
    bool restoreTitle_ = false;
    std::string keptTitle_;
};

/*
 * Puts up the wait cursor and busy menu for a long command and takes them down in the destructor.
 * The file title goes back first, so UpdateTitle works from the kept one.
 */
#include "shell/command_frame.h"

#include "shell/viewer_window.h"

TCommandFrame::TCommandFrame(TViewerWindow& window, const char* busyMenu, unsigned ending)
    : w_(window), ending_(ending) {
    w_.WaitCursor();
    if (busyMenu) {
        w_.ShowBusyMenu(busyMenu);
        ending_ |= RestoreMenu;
    }
}

TCommandFrame::~TCommandFrame() {
    if (restoreTitle_) w_.FileTitle = keptTitle_;
    w_.ArrowCursor();
    if (ending_ & RestoreMenu) w_.RestoreMainMenu();
    if (ending_ & ShowTitle) w_.UpdateTitle();
    if (ending_ & RefitView) w_.FitView();
    if (ending_ & EndOperation) w_.SetOperation(OpIdle);
}

void TCommandFrame::ShowFileTitle(const std::string& title) {
    // A second progress title must not replace the kept original.
    if (!restoreTitle_) keptTitle_ = w_.FileTitle;
    restoreTitle_ = true;
    w_.FileTitle = title;
}

// The frame of every drop batch: files dropped on the window are processed
// as one batch, in the order the drop lists them, by the batch that the
// drop mode names. While it runs the window takes no other drop, the left
// and right buttons belong to the batch and a cancel stops it before its
// next file; afterwards the main menu is back and no operation is under way.
//
// Names are host paths of any length the system allows: none is cut to fit
// a buffer.
//
// A drop never starts inside another long operation. The message pump of a
// reader or writer (or of a slideshow pause) would otherwise run a whole
// batch nested in it, loading over the picture the outer command is still
// working on. Such a drop is refused: the window tells the desktop it takes
// no drop while busy (TakesDropNow), so the user sees the refusal while
// dragging, and one that still gets here is released unprocessed.
#include "shell/viewer_window.h"

using namespace plat;

bool TViewerWindow::TakesDropNow() {
    return AcceptsDrops() && DropActive == 0 && OperationKind == OpIdle && Selecting == 0 && Quitting == 0;
}

int64_t TViewerWindow::WMDropFiles(uint64_t wParam, int64_t) {
    HDROP drop = reinterpret_cast<HDROP>(uintptr_t(wParam));
    // Every batch loads over the picture: a changed one is asked about
    // once, before the batch starts.
    if (!TakesDropNow() || !AskToSaveChanges()) {
        DragFinish(drop);
        return 0;
    }
    DropActive = 1;
    DragAcceptFiles(false);   // no second drop while this one is processed
    DropStopped = 0;
    DropCount = DragQueryFile(drop, 0xFFFF, nullptr);
    switch (DropMode) {
    case 0: SlideshowDrop(drop); break;
    case 1: CompressDrop(drop); break;
    case 2: PrintDrop(drop); break;
    case 3: ContactSheetDrop(drop); break;
    default: break;   // no batch: the drop is released all the same
    }
    DragFinish(drop);
    // A quit during the batch has already stopped taking drops for good.
    if (Quitting == 0) DragAcceptFiles(true);
    DropActive = 0;
    RestoreMainMenu();
    SetOperation(OpIdle);
    return 0;
}

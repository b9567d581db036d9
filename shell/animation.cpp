// Animations play and pages turn.
//
// An animated GIF, WebP or PNG shows its frames on the window's own timer
// (the slideshow and the selection's scrolling keep theirs): each frame is
// put in place of the picture and the view repainted, after the frame's
// delay; the loop count is kept and the last frame stays once it is done.
// Nothing but the frame shown is held besides the sequence's canvas. A
// command that may change, save or replace the picture stops the play
// first, so that no frame arrives under an edit, a dialog's backup or a
// writer: what they see is the frame that was shown. Ctrl+Space pauses and
// resumes, "." and "," step a frame (pausing). An automatic slideshow waits
// on an animation until it has played once through or for its delay,
// whichever is longer.
//
// A multi-page file (a TIFF scan) shows its first page; Shift+Page Down and
// Shift+Page Up read the next and previous page, as Open reads a file, and
// the title says "page 2/3".
#include "formats/frames.h"
#include "resources/command_ids.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

constexpr int kAnimationTimerId = 2;

}  // namespace

void TViewerWindow::StartAnimation(const std::string& path) {
    StopAnimation();
    if (!PlaysAnimations) return;
    Animation = OpenFrameSequence(OpenFormat, path);
    AnimationFrame = 0;
    AnimationPlays = 0;
    AnimationPaused = false;
    if (!Animation) return;
    // The first frame on the animation's canvas replaces the still load
    // (a GIF's first image at its own size, with its own table).
    if (!ShowFrame(0)) StopAnimation();
}

void TViewerWindow::StopAnimation() {
    if (!Animation) return;
    KillTimer(this, kAnimationTimerId);
    AnimationTimerSet = false;
    Animation.reset();
    UpdateTitle();
}

bool TViewerWindow::ShowFrame(int32_t index) {
    Frame frame;
    std::string why;
    if (!Animation->Decode(index, frame, why)) return false;
    const int32_t delay = frame.DelayMs;
    PutFrameInPlace(*this, std::move(frame));
    RebuildPalette();
    AnimationFrame = index;
    InvalidateRect(nullptr, false);
    KillTimer(this, kAnimationTimerId);
    AnimationTimerSet = !AnimationPaused && SetTimer(this, kAnimationTimerId, uint32_t(delay));
    if (AnimationPaused) UpdateTitle();
    return true;
}

void TViewerWindow::AnimationTick() {
    KillTimer(this, kAnimationTimerId);
    AnimationTimerSet = false;
    if (!Animation || AnimationPaused) return;
    // A command under way (a load, a save with its pump) is never disturbed;
    // a slideshow's pause is the time to play.
    if (OperationKind != OpIdle && OperationKind != OpSlideshowPause) {
        AnimationTimerSet = SetTimer(this, kAnimationTimerId, kShortestFrameMs);
        return;
    }
    int32_t next = AnimationFrame + 1;
    if (next >= Animation->Count()) {
        ++AnimationPlays;
        if (Animation->Loops() != 0 && AnimationPlays >= Animation->Loops()) return;   // the last frame stays
        next = 0;
    }
    // A frame that cannot be read ends the play on the frame before it.
    if (!ShowFrame(next)) KillTimer(this, kAnimationTimerId);
}

bool TViewerWindow::KeepsAnimation(int id) {
    switch (id) {
    case CmZoomIn: case CmZoomOut: case CmZoomActual: case CmZoomFit: case CmFullScreen: case CmLeaveFullScreen:
    case CmAnimationPause: case CmNextFrame: case CmPreviousFrame:
    case CmKeyPageUp: case CmKeyPageDown: case CmKeyHome: case CmKeyEnd:
    case CmKeyUp: case CmKeyDown: case CmKeyLeft: case CmKeyRight:
    case CmPictureInfo: case CmHelp: case CmAbout:
        return true;
    default:
        return false;
    }
}

void TViewerWindow::CMAnimationPause() {
    if (!Animation) return;
    AnimationPaused = !AnimationPaused;
    KillTimer(this, kAnimationTimerId);
    AnimationTimerSet = !AnimationPaused && SetTimer(this, kAnimationTimerId, kShortestFrameMs);
    UpdateTitle();
}

void TViewerWindow::CMNextFrame() {
    if (!Animation) return;
    AnimationPaused = true;
    ShowFrame((AnimationFrame + 1) % Animation->Count());
}

void TViewerWindow::CMPreviousFrame() {
    if (!Animation) return;
    AnimationPaused = true;
    ShowFrame((AnimationFrame + Animation->Count() - 1) % Animation->Count());
}

void TViewerWindow::TurnPage(int32_t page) {
    if (HasImage == 0 || PageCount < 2 || page < 0 || page >= PageCount || !AskToSaveChanges()) return;
    const std::string path = FilePath;
    RequestedPage = page;
    LoadFile(path);
    RequestedPage = 0;
}

void TViewerWindow::CMNextPage() { TurnPage(ShownPage + 1); }
void TViewerWindow::CMPreviousPage() { TurnPage(ShownPage - 1); }

// The slideshow batch: the dropped files are shown one after another, each
// fitted and painted at once, then the show pauses on it until a left click
// (manual advance) or the slide timer (automatic advance), and optionally
// starts again after the last file until it is cancelled. The last slide of
// a show that does not cycle gets no pause. The timer is the window's one
// timer, shared with the selection's auto-scroll (shell/selection.cpp).
//
// A pause waits for messages instead of polling for them, so a show that
// pauses takes no processor time.
#include <algorithm>

#include "core/paths.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

// The longest pause in seconds. A larger delay (only an edited settings
// file holds one) is taken as this; a negative one as no pause.
constexpr int16_t kLongestDelay = 60;

}  // namespace

void TViewerWindow::SlideshowDrop(HDROP drop) {
    const int16_t delay = std::clamp<int16_t>(DelaySlideshow, 0, kLongestDelay);
    ManualAdvance = AutoSlideshow == 0 ? 1 : 0;
    for (;;) {
        uint32_t shown = 0;
        for (uint32_t i = 0; i < DropCount; ++i) {
            if (DropStopped == 1) break;
            ShowBusyMenu("LOAD_MENU");
            std::string name;
            DragQueryFile(drop, i, &name);
            if (!LoadFile(AbsolutePath(name))) continue;
            ++shown;
            FitView();
            UpdateWindow();   // the slide is painted before the pause
            if (i + 1 >= DropCount && CycleSlideshow == 0) continue;

            if (ManualAdvance == 1) {
                SlideWaiting = 1;
            } else if (delay != 0) {
                StartSlideTimer(uint32_t(delay) * 1000);
                // No timer: this slide, too, waits for a click.
                if (ManualAdvance == 1) SlideWaiting = 1;
            } else {
                SlideWaiting = 0;
            }
            if (delay != 0 || ManualAdvance == 1) {
                SetOperation(OpSlideshowPause);
                ShowBusyMenu("PAUSE_MENU");
            }
            // An animation is shown at least once through before the next slide.
            auto waiting = [this] { return SlideWaiting == 1 || (ManualAdvance == 0 && AnimationLoopPending()); };
            while (waiting()) {
                PumpMessages();
                if (DropStopped == 1 || !waiting()) break;
                // A quit asked for outside the cancel, or a system where
                // nothing more can arrive, ends the show as a cancel would.
                if (QuitPosted() || !WaitMessage()) {
                    DropStopped = 1;
                    break;
                }
            }
            if (ManualAdvance == 0 && delay != 0) StopSlideTimer();
        }
        if (CycleSlideshow != 1 || DropStopped != 0) break;
        // A pass that showed nothing would be repeated at once, with all its
        // error boxes and no pause in which to cancel: the show ends.
        if (shown == 0) break;
    }
    SetOperation(OpIdle);
}

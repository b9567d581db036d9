/*
 * Edits how a slideshow advances, through copies that SetupWindow loads from the window and Ok
 * writes back. The buttons update their copies at each click, while the delay stays in its bar
 * until Ok reads it.
 */
#include "shell/dialogs/slideshow_options.h"

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int { kCycle = 134, kManual = 135, kAutomatic = 136, kDelayLabel = 137, kDelayBar = 138 };
}

TSlideShowOptions::TSlideShowOptions(TViewerWindow* parent)
    : TDialog(parent, "TSlideShowOptions"),
      window_(parent),
      cycle_(this, kCycle),
      manual_(this, kManual),
      automatic_(this, kAutomatic),
      delay_(this, kDelayBar, kDelayLabel) {
    OnControl(kManual, [this](int) {
        AutoSlideshow = 0;
        manual_.Check();
        automatic_.Uncheck();
    });
    OnControl(kAutomatic, [this](int) {
        AutoSlideshow = 1;
        automatic_.Check();
        manual_.Uncheck();
    });
    // Copy and box are flipped separately and stay in step because SetupWindow sets both from the
    // same value.
    OnControl(kCycle, [this](int) {
        CycleSlideshow = CycleSlideshow == 0 ? 1 : 0;
        cycle_.Toggle();
    });
}

void TSlideShowOptions::SetupWindow() {
    if (!ControlsCreated(*this, {&cycle_, &manual_, &automatic_}, {&delay_})) return;
    AutoSlideshow = window_->AutoSlideshow;
    CycleSlideshow = window_->CycleSlideshow;
    DelaySlideshow = window_->DelaySlideshow;
    manual_.SetCheck(AutoSlideshow == 0 ? BF_CHECKED : BF_UNCHECKED);
    automatic_.SetCheck(AutoSlideshow != 0 ? BF_CHECKED : BF_UNCHECKED);
    cycle_.SetCheck(CycleSlideshow != 0 ? BF_CHECKED : BF_UNCHECKED);
    // The range comes first because SetValue clamps to it: a stored delay of 90 is shown as 60.
    delay_.SetRange(0, 60);
    delay_.SetValue(DelaySlideshow);
}

void TSlideShowOptions::Ok() {
    // No handler follows the bar, so its position is fetched here, before the copies are written.
    DelaySlideshow = int16_t(delay_.GetPosition());
    window_->AutoSlideshow = AutoSlideshow;
    window_->DelaySlideshow = DelaySlideshow;
    window_->CycleSlideshow = CycleSlideshow;
    CloseWindow(IDOK);
}

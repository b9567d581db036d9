#include "shell/dialogs/hsv_adjust.h"

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int {
    kProportionalVal = 120, kProportionalSat = 121, kHue = 106, kSat = 107, kVal = 108,
    kHueLabel = 109, kSatLabel = 110, kValLabel = 111, kExec = 118, kUpdate = 119,
};
// What every step of a bar sends the dialog once it is set up.
constexpr uint32_t kBarMoved = WM_USER + 10;
}

THSVAdj::THSVAdj(TViewerWindow* parent)
    : TDialog(parent, "THSVAdj"),
      window_(parent),
      proportionalSat_(this, kProportionalSat),
      proportionalVal_(this, kProportionalVal),
      hue_(this, kHue, kHueLabel),
      saturation_(this, kSat, kSatLabel),
      value_(this, kVal, kValLabel) {
    OnMessage(kBarMoved, [this](uint64_t, int64_t) -> int64_t {
        Hue = int16_t(hue_.GetPosition());
        Saturation = int16_t(saturation_.GetPosition());
        Value = int16_t(value_.GetPosition());
        if (window_->HasColorTable) window_->HSVAdjust(Hue, Saturation, Value);
        return 0;
    });
    OnControl(kExec, [this](int) { window_->HSVAdjust(Hue, Saturation, Value); });
    OnControl(kUpdate, [this](int) { window_->HSVUpdate(); });
    // The two settings change at once and stay, whether the dialog ends
    // with OK or Cancel; the next preview uses them.
    OnControl(kProportionalSat, [this](int) {
        proportionalSat_.Toggle();
        window_->ProportSat = window_->ProportSat ? 0 : 1;
    });
    OnControl(kProportionalVal, [this](int) {
        proportionalVal_.Toggle();
        window_->ProportVal = window_->ProportVal ? 0 : 1;
    });
}

void THSVAdj::SetupWindow() {
    if (!ControlsCreated(*this, {&proportionalSat_, &proportionalVal_}, {&hue_, &saturation_, &value_})) return;
    proportionalSat_.SetCheck(window_->ProportSat ? BF_CHECKED : BF_UNCHECKED);
    proportionalVal_.SetCheck(window_->ProportVal ? BF_CHECKED : BF_UNCHECKED);
    hue_.SetRange(-359, 359);
    saturation_.SetRange(-255, 255);
    value_.SetRange(-255, 255);
    Hue = Saturation = Value = 0;
    // Notification only once the bars stand at 0, so that setting them up
    // previews nothing.
    for (TLabeledScrollBar* bar : {&hue_, &saturation_, &value_}) bar->SetValue(0);
    for (TLabeledScrollBar* bar : {&hue_, &saturation_, &value_}) bar->SetNotify(1, kBarMoved);
}

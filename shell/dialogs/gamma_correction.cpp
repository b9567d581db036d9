/*
 * Passes three bar positions to the window's GammaCorrect. The end of a scroll action leads
 * through PositionChanged, which moves all bars together while the lock is on. The lock itself is
 * kept in the window's LockRGBGamma, and the check box only shows it.
 */
#include "shell/dialogs/gamma_correction.h"

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int {
    kRed = 158, kGreen = 159, kBlue = 160, kRedLabel = 161, kGreenLabel = 162, kBlueLabel = 163,
    kLock = 164, kExec = 165,
};
}

TGamma::TGamma(TViewerWindow* parent)
    : TDialog(parent, "TGamma"),
      window_(parent),
      red_(this, kRed, kRedLabel),
      green_(this, kGreen, kGreenLabel),
      blue_(this, kBlue, kBlueLabel),
      lock_(this, kLock) {
    for (TLabeledScrollBar* bar : {&red_, &green_, &blue_})
        OnControl(bar->Id, [this, bar](int code) {
            if (code == SB_ENDSCROLL) PositionChanged(bar->GetPosition());
        });
    OnControl(kExec, [this](int) { Exec(); });
    // The setting changes at once and stays, whether the dialog ends with
    // OK or Cancel.
    OnControl(kLock, [this](int) {
        // Box and setting are flipped separately and agree only because SetupWindow starts the box
        // from the setting.
        lock_.Toggle();
        window_->LockRGBGamma = window_->LockRGBGamma ? 0 : 1;
        if (window_->LockRGBGamma) {
            // Red decides the common position: 50, -20 and 0 become 50, 50 and 50.
            SetAllPositions(red_.GetPosition());
            if (window_->HasColorTable) Exec();
        }
    });
}

void TGamma::SetupWindow() {
    if (!ControlsCreated(*this, {&lock_}, {&red_, &green_, &blue_})) return;
    for (TLabeledScrollBar* bar : {&red_, &green_, &blue_}) {
        // The lower end gives a gamma of 1 - 0.99 = 0.01, so it stays above 0; the upper end gives
        // 4.
        bar->SetRange(-99, 300);
        bar->SetValue(0);
    }
    lock_.SetCheck(window_->LockRGBGamma ? BF_CHECKED : BF_UNCHECKED);
}

void TGamma::SetAllPositions(int position) {
    for (TLabeledScrollBar* bar : {&red_, &green_, &blue_}) bar->SetValue(position);
}

void TGamma::Exec() {
    window_->GammaCorrect(int16_t(red_.GetPosition()), int16_t(green_.GetPosition()), int16_t(blue_.GetPosition()));
}

void TGamma::PositionChanged(int position) {
    if (window_->LockRGBGamma) {
        SetAllPositions(position);
        Exec();
    }
    if (window_->HasColorTable) Exec();
}

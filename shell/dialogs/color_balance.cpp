/*
 * Passes the positions of three scroll bars to the window's ColorBalance. The constructor binds
 * the bars and the button, SetupWindow sets the ranges, and both ways to a preview meet in Exec.
 */
#include "shell/dialogs/color_balance.h"

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int { kRed = 101, kGreen = 102, kBlue = 103, kRedLabel = 122, kGreenLabel = 123, kBlueLabel = 124, kExec = 166 };
}

TColorBal::TColorBal(TViewerWindow* parent)
    : TDialog(parent, "TColorBal"),
      window_(parent),
      red_(this, kRed, kRedLabel),
      green_(this, kGreen, kGreenLabel),
      blue_(this, kBlue, kBlueLabel) {
    for (int bar : {kRed, kGreen, kBlue})
        OnControl(bar, [this](int code) {
            // Codes sent while the bar is still moving are ignored.
            if (code == SB_ENDSCROLL && window_->HasColorTable) Exec();
        });
    OnControl(kExec, [this](int) { Exec(); });
}

void TColorBal::SetupWindow() {
    // On false the dialog is already closed, so the bars are left alone.
    if (!ControlsCreated(*this, {}, {&red_, &green_, &blue_})) return;
    for (TLabeledScrollBar* bar : {&red_, &green_, &blue_}) {
        bar->SetRange(-255, 255);
        bar->SetValue(0);
    }
}

void TColorBal::Exec() {
    window_->ColorBalance(int16_t(red_.GetPosition()), int16_t(green_.GetPosition()), int16_t(blue_.GetPosition()));
}

/*
 * Collects three offsets from scroll bars and passes them to the window's colour adjustment, at
 * each bar step or on a button press.
 */
#include "shell/dialogs/ycbcr_adjust.h"

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int { kY = 167, kCb = 168, kCr = 169, kYLabel = 170, kCbLabel = 171, kCrLabel = 172, kExec = 173, kUpdate = 174 };
// What every step of a bar sends the dialog once it is set up.
constexpr uint32_t kBarMoved = WM_USER + 56;
}

TYUVAdj::TYUVAdj(TViewerWindow* parent)
    : TDialog(parent, "TYUVAdj"), window_(parent), y_(this, kY, kYLabel), cb_(this, kCb, kCbLabel), cr_(this, kCr, kCrLabel) {
    OnMessage(kBarMoved, [this](uint64_t, int64_t) -> int64_t {
        // The message does not say which bar moved, so all three positions are read again.
        Y = int16_t(y_.GetPosition());
        Cb = int16_t(cb_.GetPosition());
        Cr = int16_t(cr_.GetPosition());
        if (window_->HasColorTable) window_->YCbCrAdjust(Y, Cb, Cr);
        return 0;
    });
    OnControl(kExec, [this](int) { window_->YCbCrAdjust(Y, Cb, Cr); });
    OnControl(kUpdate, [this](int) { window_->YCbCrUpdate(); });
}

void TYUVAdj::SetupWindow() {
    if (!ControlsCreated(*this, {}, {&y_, &cb_, &cr_})) return;
    Y = Cb = Cr = 0;
    for (TLabeledScrollBar* bar : {&y_, &cb_, &cr_}) {
        bar->SetRange(-255, 255);
        bar->SetValue(0);
    }
    // Notification starts only after all bars are at 0; switched on earlier, SetValue would send
    // kBarMoved and adjust the picture while the dialog opens.
    for (TLabeledScrollBar* bar : {&y_, &cb_, &cr_}) bar->SetNotify(1, kBarMoved);
}

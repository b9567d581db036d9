/*
 * Passes the position of one scroll bar to the window's ContrastEnhance when a scroll action ends,
 * with or without a colour table.
 */
#include "shell/dialogs/contrast_enhance.h"

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int { kLevel = 104, kLevelLabel = 105 };
}

TContrastEnh::TContrastEnh(TViewerWindow* parent)
    : TDialog(parent, "TContrastEnh"), window_(parent), level_(this, kLevel, kLevelLabel) {
    OnControl(kLevel, [this](int code) {
        if (code == SB_ENDSCROLL) window_->ContrastEnhance(int16_t(level_.GetPosition()));
    });
}

void TContrastEnh::SetupWindow() {
    // On false the dialog is already closed.
    if (!ControlsCreated(*this, {}, {&level_})) return;
    level_.SetRange(-64, 64);
    level_.SetValue(0);
}

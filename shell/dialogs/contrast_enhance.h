// TContrastEnh: one bar, the contrast level from -64 (everything mid-grey)
// through 0 (no change) to 64 (a threshold at 128). The picture is
// previewed at the end of every scroll action, whatever its kind; there is
// no "&Exec".
#pragma once

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class TContrastEnh : public plat::TDialog {
public:
    explicit TContrastEnh(TViewerWindow* parent);
    void SetupWindow() override;

private:
    TViewerWindow* window_;
    TLabeledScrollBar level_;
};

// THSVAdj: offsets to hue (-359 to 359 degrees), saturation and value (-255
// to 255), the last two scaled to the room left when "Proportional" says
// so. An 8-bit picture is previewed at every step of a bar, thumb dragging
// included; a true-colour one by "&Exec". "&Updt" makes the current
// preview the new starting point: the bars then apply on top of it, and
// Cancel returns to it.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class THSVAdj : public plat::TDialog {
public:
    explicit THSVAdj(TViewerWindow* parent);
    void SetupWindow() override;

    // The positions last heard from the bars.
    int16_t Hue = 0, Saturation = 0, Value = 0;

private:
    TViewerWindow* window_;
    plat::TCheckBox proportionalSat_, proportionalVal_;
    TLabeledScrollBar hue_, saturation_, value_;
};

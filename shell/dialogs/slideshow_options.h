// TSlideShowOptions: how a slideshow of dropped files advances (on a click
// or after a delay of 0 to 60 seconds) and whether it starts again after the
// last file. Ok writes the three settings; Cancel changes nothing.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class TSlideShowOptions : public plat::TDialog {
public:
    explicit TSlideShowOptions(TViewerWindow* parent);
    void SetupWindow() override;
    void Ok() override;

    int16_t AutoSlideshow = 0, CycleSlideshow = 0, DelaySlideshow = 0;

private:
    TViewerWindow* window_;
    plat::TCheckBox cycle_;
    plat::TRadioButton manual_, automatic_;
    TLabeledScrollBar delay_;
};

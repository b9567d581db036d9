// TYUVAdj: offsets of -255 to 255 to luminance and the two colour
// differences. An 8-bit picture is previewed at every step of a bar; a
// true-colour one by "&Exec". "&Updt" makes the current preview the new
// starting point, as in THSVAdj. Even with every offset 0 a preview changes
// the picture a little: the conversion there and back is not exact.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class TYUVAdj : public plat::TDialog {
public:
    explicit TYUVAdj(TViewerWindow* parent);
    void SetupWindow() override;

    // The positions last heard from the bars.
    int16_t Y = 0, Cb = 0, Cr = 0;

private:
    TViewerWindow* window_;
    TLabeledScrollBar y_, cb_, cr_;
};

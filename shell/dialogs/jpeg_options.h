// TJpegOptions: the JPEG settings, for reading (grayscale, and the colour
// count, passes and dithering of 8-bit loads) and for writing (quality,
// smoothing, chroma sampling, entropy optimisation, grayscale). The dialog
// edits copies; Ok writes them to the window's settings, Cancel forgets them.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class TJpegOptions : public plat::TDialog {
public:
    explicit TJpegOptions(TViewerWindow* parent);
    void SetupWindow() override;
    void Ok() override;

    // Shows the copies in the controls.
    virtual void ShowSettings();

    // The copies, named as the settings they stand for.
    int16_t Quant2Pass = 0, NColorsQuant = 0, OptimizeEntropy = 0, FloydStDithering = 0, SmoothFactor = 0,
            JpegQuality = 0, SamplingFactors = 0, GrayScaleLoad = 0, GrayScaleSave = 0;

private:
    TViewerWindow* window_;
    plat::TRadioButton onePass_, twoPass_, sampling2h2v_, sampling2h1v_;
    plat::TCheckBox dithering_, entropy_, grayLoad_, graySave_;
    TLabeledScrollBar quality_, smooth_, colors_;
};

// TGamma: three bars of -99 to 300, a gamma of 1 + position / 100 for red,
// green and blue (the numbers show the positions, not the gammas), and
// "&Lock RGB", which keeps the three bars together. At the end of a scroll
// action the picture is previewed when Lock RGB is on or the picture is
// 8-bit; otherwise "&Exec" previews it.
#pragma once

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class TGamma : public plat::TDialog {
public:
    explicit TGamma(TViewerWindow* parent);
    void SetupWindow() override;
    // All three bars (and their numbers) to one position.
    virtual void SetAllPositions(int position);
    // The three positions to the window's GammaCorrect.
    virtual void Exec();
    // A scroll action on one bar ended there.
    virtual void PositionChanged(int position);

private:
    TViewerWindow* window_;
    TLabeledScrollBar red_, green_, blue_;
    plat::TCheckBox lock_;
};

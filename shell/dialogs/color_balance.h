// TColorBal: three bars, offsets of -255 to 255 added to red, green and
// blue. An 8-bit picture is previewed at the end of every scroll action; a
// true-colour one, whose every pixel changes, only by "&Exec". The
// adjustment run around the dialog keeps the preview on OK and puts the
// picture back on Cancel.
#pragma once

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class TColorBal : public plat::TDialog {
public:
    explicit TColorBal(TViewerWindow* parent);
    void SetupWindow() override;
    // The three positions to the window's ColorBalance.
    virtual void Exec();

private:
    TViewerWindow* window_;
    TLabeledScrollBar red_, green_, blue_;
};

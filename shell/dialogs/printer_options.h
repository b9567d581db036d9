// TPrinterOptions: how a picture is scaled on the printed page, either
// fitted to the page or by its own percentages across and down (1 to 999).
// Ok writes the settings; Cancel changes nothing.
#pragma once

#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

class TViewerWindow;

class TPrinterOptions : public plat::TDialog {
public:
    explicit TPrinterOptions(TViewerWindow* parent);
    void SetupWindow() override;
    void Ok() override;

private:
    TViewerWindow* window_;
    plat::TCheckBox fitToPage_;
    TLabeledScrollBar cols_, rows_;
};

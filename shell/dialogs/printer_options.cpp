#include "shell/dialogs/printer_options.h"

#include <cstdint>

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int { kFitToPage = 175, kColsBar = 176, kRowsBar = 177, kColsLabel = 179, kRowsLabel = 180 };
}

TPrinterOptions::TPrinterOptions(TViewerWindow* parent)
    : TDialog(parent, "TPrinterOptions"),
      window_(parent),
      fitToPage_(this, kFitToPage),
      cols_(this, kColsBar, kColsLabel),
      rows_(this, kRowsBar, kRowsLabel) {
    // The bars stay usable whatever the check: a percentage chosen while
    // fitting is on is kept for when it is off.
    OnControl(kFitToPage, [this](int) { fitToPage_.Toggle(); });
}

void TPrinterOptions::SetupWindow() {
    if (!ControlsCreated(*this, {&fitToPage_}, {&cols_, &rows_})) return;
    fitToPage_.SetCheck(window_->FitToPrinterPage != 0 ? BF_CHECKED : BF_UNCHECKED);
    cols_.SetRange(1, 999);
    rows_.SetRange(1, 999);
    // The bars take the low 16 bits of the percentages.
    cols_.SetValue(int16_t(uint16_t(window_->PercentColsPrint & 0xFFFF)));
    rows_.SetValue(int16_t(uint16_t(window_->PercentLinsPrint & 0xFFFF)));
}

void TPrinterOptions::Ok() {
    window_->FitToPrinterPage = fitToPage_.GetCheck() == BF_CHECKED ? 1 : 0;
    window_->PercentColsPrint = int32_t(int16_t(cols_.GetPosition()));
    window_->PercentLinsPrint = int32_t(int16_t(rows_.GetPosition()));
    CloseWindow(IDOK);
}

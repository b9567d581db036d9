// The interactive RGB curves: their dialog in the adjustment run that every
// colour dialog shares (shell/color_commands.cpp). The dialog previews
// through the colour maps and ApplyColorMaps.
#include "resources/command_ids.h"
#include "shell/dialogs/icontrast.h"
#include "shell/viewer_window.h"

void TViewerWindow::CMInteractiveRGB() {
    RunAdjustment([this] { return std::make_unique<TIContrast>(this); }, CmInteractiveRGB);
}

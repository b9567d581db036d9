#include "shell/dialogs/about.h"

#include "platform/types.h"

// The one button of the template: the box has no Cancel.
constexpr int kContinueButton = 100;

TAbout::TAbout(plat::TWindow* parent) : TDialog(parent, "TAbout") {
    OnControl(kContinueButton, [this](int) { CloseWindow(plat::IDOK); });
}

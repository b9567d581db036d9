// The About box. Every dialog class lives in a file of its own in this
// folder, built on the dialog template of the same name in resources/.
#pragma once

#include "platform/dialog.h"

class TAbout : public plat::TDialog {
public:
    explicit TAbout(plat::TWindow* parent);
};

// TMemoryOptions: whether the JPEG library may spill to temporary files
// when a picture needs more memory than it may take, and in which folder.
// Ok writes the settings, the folder always ending in '/'; Cancel changes
// nothing.
#pragma once

#include "platform/dialog.h"

class TViewerWindow;

class TMemoryOptions : public plat::TDialog {
public:
    explicit TMemoryOptions(TViewerWindow* parent);
    void SetupWindow() override;
    void Ok() override;

private:
    TViewerWindow* window_;
    plat::TRadioButton mainMemory_, temporaryFiles_;
    plat::TEdit directory_;
};

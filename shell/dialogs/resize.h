// TResize: chooses a new size for the picture. The current size is shown
// above; the new one is typed into two boxes or taken from a preset, and
// with "Preserve Aspect Ratio" marked the other side follows the picture's
// proportions. Ok stores the size in the window's ResizeWidth and
// ResizeHeight; the Resize command then resizes.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

class TViewerWindow;

class TResize : public plat::TDialog {
public:
    explicit TResize(TViewerWindow* parent);
    void SetupWindow() override;
    void Ok() override;

    // Takes w x h as the new size, adjusted to the picture's proportions when
    // they are preserved, and shows it in the two boxes.
    virtual void SetNewSize(int32_t width, int32_t height);

    // The size the dialog holds now.
    int32_t NewWidth = 0;
    int32_t NewHeight = 0;

private:
    // A box's text as a size: the new size on 1 or more (true), else the
    // message, the picture's own size back in the box and false.
    bool TakeBox(int id);
    void Preset(int id, int32_t width, int32_t height);

    TViewerWindow* window_;
    plat::TStatic currentWidth_, currentHeight_;
    plat::TEdit widthBox_, heightBox_;
    plat::TCheckBox preserveAspect_;
    plat::TRadioButton fitDesktop_, size640_, size800_, size1024_, size1280_;
    int16_t InSetNewSize = 0;
};

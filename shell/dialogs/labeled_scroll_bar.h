// TLabeledScrollBar: a dialog's scroll bar with a companion static text that
// shows its position, and that can tell its dialog of every step. The option
// dialogs and the colour-adjustment dialogs build all their bars on it.
//
// The label follows the bar during every step of a scroll action (line,
// page, top, bottom and the thumb while it is dragged); the release of the
// thumb and the end of the action change nothing more. With SetNotify on,
// each label update also sends the chosen message to the dialog (both
// parameters 0), so a dialog can preview at every step of a drag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dialog.h"

class TLabeledScrollBar : public plat::TScrollBar {
public:
    // barId: the scroll bar's control id; labelId: the static that shows it.
    TLabeledScrollBar(plat::TDialog* parent, int barId, int labelId);

    virtual void SetNotify(int16_t flag, uint32_t message);
    virtual void SetLabelText(const std::string& text);
    virtual void ShowValue(int value);
    // Shows the current position; then, with notification on, tells the dialog.
    virtual void UpdateLabel();
    // Moves the bar (clamped to its range) and shows where it now is.
    virtual void SetValue(int position);

    // Both the bar and its label exist in the dialog's template.
    bool BothCreated() const { return Created() && Label->Created(); }

    std::unique_ptr<plat::TStatic> Label;
    int16_t Notify = 0;
    uint32_t NotifyMessage = 0;

    void SBLineUp() override;
    void SBLineDown() override;
    void SBPageUp() override;
    void SBPageDown() override;
    void SBThumbTrack(int thumb) override;
    void SBTop() override;
    void SBBottom() override;
};

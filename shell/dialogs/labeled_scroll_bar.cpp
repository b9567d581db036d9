/*
 * Keeps a static text equal to a scroll bar's position by letting the base class move the bar
 * first and then calling UpdateLabel, which reads the position back and may notify the dialog.
 */
#include "shell/dialogs/labeled_scroll_bar.h"

#include <cstdio>

TLabeledScrollBar::TLabeledScrollBar(plat::TDialog* parent, int barId, int labelId)
    : TScrollBar(parent, barId), Label(std::make_unique<plat::TStatic>(parent, labelId)) {}

void TLabeledScrollBar::SetNotify(int16_t flag, uint32_t message) {
    Notify = flag;
    NotifyMessage = message;
}

void TLabeledScrollBar::SetLabelText(const std::string& text) { Label->SetText(text); }

void TLabeledScrollBar::ShowValue(int value) {
    // Sixteen bytes hold the longest 32-bit value, -2147483648, with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetLabelText(text);
}

void TLabeledScrollBar::UpdateLabel() {
    ShowValue(GetPosition());
    // The message goes out after the label is set, and only for a flag of exactly 1. SetValue
    // passes through here too, so positions set by code also notify.
    if (Notify == 1 && Parent) Parent->HandleMessage(NotifyMessage, 0, 0);
}

void TLabeledScrollBar::SetValue(int position) {
    SetPosition(position);
    UpdateLabel();
}

void TLabeledScrollBar::SBLineUp() {
    TScrollBar::SBLineUp();
    UpdateLabel();
}

void TLabeledScrollBar::SBLineDown() {
    TScrollBar::SBLineDown();
    UpdateLabel();
}

void TLabeledScrollBar::SBPageUp() {
    TScrollBar::SBPageUp();
    UpdateLabel();
}

void TLabeledScrollBar::SBPageDown() {
    TScrollBar::SBPageDown();
    UpdateLabel();
}

void TLabeledScrollBar::SBThumbTrack(int thumb) {
    TScrollBar::SBThumbTrack(thumb);
    UpdateLabel();
}

void TLabeledScrollBar::SBTop() {
    TScrollBar::SBTop();
    UpdateLabel();
}

void TLabeledScrollBar::SBBottom() {
    TScrollBar::SBBottom();
    UpdateLabel();
}

// Dialogs from templates: control state, notifications, modal execution.
#include "platform/dialog.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/window.h"

namespace plat {

// The dialog font's average character cell, in pixels. Dialog units are a
// quarter of its width and an eighth of its height.
constexpr int kDialogCharWidth = 6;
constexpr int kDialogCharHeight = 13;

Rect TDialog::UnitsToPixels(int x, int y, int cx, int cy) {
    auto px = [](int v) { return v * kDialogCharWidth / 4; };
    auto py = [](int v) { return v * kDialogCharHeight / 8; };
    return {px(x), py(y), px(x + cx), py(y + cy)};
}

TControl::TControl(TDialog* dialog, const ControlTemplate& t, Rect pixels)
    : Dialog(dialog), Template(t), Pixels(pixels), Text(t.Text) {}

TDialog::TDialog(TWindow* parent, const std::string& resourceName) : parent_(parent) {
    template_ = LoadDialogResource(resourceName);
    if (!template_) return;
    Caption = template_->Caption;
    pixels_ = UnitsToPixels(template_->X, template_->Y, template_->Cx, template_->Cy);
    for (const ControlTemplate& c : template_->Controls)
        controls_.push_back(std::make_unique<TControl>(this, c, UnitsToPixels(c.X, c.Y, c.Cx, c.Cy)));
}

TDialog::~TDialog() = default;

int TDialog::Execute() {
    if (!template_) return -1;
    closed_ = false;
    result_ = IDCANCEL;
    SetupWindow();
    if (closed_) return result_;
    return TheBackend().ExecDialog(*this);
}

void TDialog::CloseWindow(int result) {
    if (result == IDOK && !CanClose()) return;
    result_ = result;
    closed_ = true;
}

TControl* TDialog::Control(int id) {
    for (auto& c : controls_)
        if (c->Id() == id) return c.get();
    return nullptr;
}

void TDialog::Notify(int id, int code) {
    auto it = handlers_.find(id);
    if (it != handlers_.end()) {
        it->second(code);
        return;
    }
    if (code == BN_CLICKED && id == IDOK) Ok();
    else if (code == BN_CLICKED && id == IDCANCEL) Cancel();
}

void TDialog::UserClick(int id) {
    TControl* c = Control(id);
    if (c && !c->Enabled) return;
    if (c && c->Kind() == ControlKind::CheckBox) c->Check = c->Check ? BF_UNCHECKED : BF_CHECKED;
    if (c && c->Kind() == ControlKind::RadioButton) {
        // Radio buttons of one group are exclusive: the group runs from the
        // button that starts it to the next one that starts another.
        auto& all = controls_;
        auto self = std::find_if(all.begin(), all.end(), [&](auto& p) { return p.get() == c; });
        auto first = self;
        while (first != all.begin() && !(*first)->Template.Group) --first;
        for (auto it = first; it != all.end(); ++it) {
            if (it != first && (*it)->Template.Group) break;
            if ((*it)->Kind() == ControlKind::RadioButton) (*it)->Check = BF_UNCHECKED;
        }
        c->Check = BF_CHECKED;
    }
    Notify(id, BN_CLICKED);
}

void TDialog::UserSetText(int id, const std::string& text) {
    if (TControl* c = Control(id)) {
        c->Text = text;
        Notify(id, EN_CHANGE);
    }
}

void TDialog::UserScroll(int id, int code, int thumb) {
    TControl* c = Control(id);
    if (!c) return;
    int p = c->Position;
    switch (code) {
    case SB_LINEUP: p -= c->LineMagnitude; break;
    case SB_LINEDOWN: p += c->LineMagnitude; break;
    case SB_PAGEUP: p -= c->PageMagnitude; break;
    case SB_PAGEDOWN: p += c->PageMagnitude; break;
    case SB_TOP: p = c->RangeMin; break;
    case SB_BOTTOM: p = c->RangeMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: p = thumb; break;
    default: break;
    }
    c->Position = std::clamp(p, c->RangeMin, c->RangeMax);
    Notify(id, code);
}

}  // namespace plat

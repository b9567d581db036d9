// Dialogs from templates: control state, the user's actions, notifications,
// modal execution, and the control objects bound to controls by id.
#include "platform/dialog.h"

#include <algorithm>
#include <climits>

#include "platform/backend.h"
#include "platform/window.h"

namespace plat {

namespace {

// Null is accepted here and in the two helpers below, so the result of a failed Control() lookup
// can be passed straight in.
bool IsScrollBar(const TControl* c) {
    return c && (c->Kind() == ControlKind::ScrollBarH || c->Kind() == ControlKind::ScrollBarV);
}
bool IsPushButton(const TControl* c) {
    return c && (c->Kind() == ControlKind::Button || c->Kind() == ControlKind::DefButton);
}
bool IsButtonKind(const TControl* c) {
    return IsPushButton(c) || (c && (c->Kind() == ControlKind::CheckBox || c->Kind() == ControlKind::RadioButton));
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutToLimit(const std::string& text, int limit) {
    // Zero or less means no limit. Past this test the text is longer than the limit, so
    // text[limit] is a real byte.
    if (limit <= 0 || text.size() <= size_t(limit)) return text;
    // n is the first byte dropped, and it moves back while that byte continues a character. For
    // "aé" (61 C3 A9) with limit 2, byte 2 is a continuation, so n becomes 1 and "a" is left.
    size_t n = size_t(limit);
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

}  // namespace

// ---- Dialog units ------------------------------------------------------------

Rect TDialog::UnitsToPixels(int x, int y, int cx, int cy) {
    auto px = [](int v) { return v * kCharWidth / 4; };
    auto py = [](int v) { return v * kCharHeight / 8; };
    // The far edges are converted from x + cx and y + cy, so controls that adjoin in units adjoin
    // in pixels. With the present character size a unit is two pixels: x 10 and cx 50 give 20 and
    // 120.
    return {px(x), py(y), px(x + cx), py(y + cy)};
}

// ---- TControl ------------------------------------------------------------------

TControl::TControl(TDialog* dialog, const ControlTemplate& t, Rect pixels)
    : Dialog(dialog), Template(t), Pixels(pixels), Text(t.Text) {}

// Only the kind decides. Whether the control is enabled is for the caller to test, as Execute and
// UserClick do.
bool TControl::Focusable() const {
    switch (Kind()) {
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::Edit:
    case ControlKind::ScrollBarH:
    case ControlKind::ScrollBarV: return true;
    default: return false;
    }
}

void TControl::StateChanged() {
    if (HaveBackend()) TheBackend().ControlChanged(*this);
}

// The surface takes its size from Pixels at the first call and keeps it afterwards.
Surface& TControl::GetSurface() {
    if (!surface_) {
        surface_ = std::make_unique<Surface>();
        surface_->Resize(Pixels.Width(), Pixels.Height(), Background);
    }
    return *surface_;
}

// The callback holds this control, so the TDC must not outlive it. The backend hears of the
// drawing when the TDC flushes, at the latest in its destructor.
std::unique_ptr<TDC> TControl::GetDC() {
    Surface& s = GetSurface();
    auto dc = std::make_unique<TDC>(s, s.Bounds(), [this](const Rect& r) {
        if (HaveBackend()) TheBackend().ControlSurfaceChanged(*this, r);
    });
    dc->AttachToScreen(Dialog ? Dialog->Parent() : nullptr);
    return dc;
}

// Erase requests add up: a later call with false does not cancel an earlier true before
// UpdateWindow has run.
void TControl::InvalidateRect(bool erase) {
    invalid_ = true;
    eraseRequested_ = eraseRequested_ || erase;
}

// A control that is drawn on has nothing of its own to paint: repainting it
// is erasing it, and the dialog draws on it afterwards.
void TControl::UpdateWindow() {
    if (!invalid_) return;
    invalid_ = false;
    if (!eraseRequested_) return;
    eraseRequested_ = false;
    Surface& s = GetSurface();
    s.Fill(s.Bounds(), Background);
    if (HaveBackend()) TheBackend().ControlSurfaceChanged(*this, s.Bounds());
}

// ---- TDialog ---------------------------------------------------------------------

TDialog::TDialog(TWindow* parent, const std::string& resourceName) : parent_(parent) {
    template_ = LoadDialogResource(resourceName);
    // Without a template there are no controls either: control objects find nothing to bind to and
    // Execute returns -1.
    if (!template_) return;
    Caption = template_->Caption;
    pixels_ = UnitsToPixels(template_->X, template_->Y, template_->Cx, template_->Cy);
    for (const ControlTemplate& c : template_->Controls)
        controls_.push_back(std::make_unique<TControl>(this, c, UnitsToPixels(c.X, c.Y, c.Cx, c.Cy)));
}

// Control objects are members of the derived dialog and are gone by now;
// any that live on (made with new and kept) must not reach the controls.
TDialog::~TDialog() {
    for (auto& c : controls_)
        if (c->Object) c->Object->control_ = nullptr;
}

int TDialog::Execute() {
    if (!template_) return -1;
    // State left from an earlier run is reset before SetupWindow, which may already close the
    // dialog or set a result.
    closed_ = false;
    enabled_ = true;
    // Assigned directly, so no EN_KILLFOCUS goes out for the previous run, and SetFocus below does
    // not take the old id for the current one.
    focus_ = 0;
    result_ = IDCANCEL;
    SetupWindow();
    if (closed_) return result_;
    for (auto& c : controls_)
        if (c->Focusable() && c->Enabled) {
            SetFocus(c->Id());
            break;
        }
    // Giving an edit box the focus runs its EN_SETFOCUS handler, which may close the dialog; the
    // backend must then not start it.
    if (closed_) return result_;
    const int result = TheBackend().ExecDialog(*this);
    // The window that had the capture is gone.
    captured_ = false;
    return result;
}

// Only IDOK asks CanClose, and a refusal leaves result_ and closed_ as they were. Nothing is
// destroyed here, so callers go on running and test closed_ after each notification that could
// lead here.
void TDialog::CloseWindow(int result) {
    if (result == IDOK && !CanClose()) return;
    result_ = result;
    closed_ = true;
}

// The first match in template order wins when ids repeat; an unknown id gives null.
TControl* TDialog::Control(int id) {
    for (auto& c : controls_)
        if (c->Id() == id) return c.get();
    return nullptr;
}

// A registered handler replaces the default for every code of its id, so one set for IDOK must
// call Ok or CloseWindow itself.
void TDialog::Notify(int id, int code) {
    auto it = handlers_.find(id);
    if (it != handlers_.end()) {
        it->second(code);
        return;
    }
    if (code == BN_CLICKED && id == IDOK) Ok();
    else if (code == BN_CLICKED && id == IDCANCEL) Cancel();
}

int64_t TDialog::HandleMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
    // The response table comes first: a handler for WM_COMMAND keeps the message from being split
    // into a Notify.
    auto it = messages_.find(msg);
    if (it != messages_.end()) return it->second(wParam, lParam);
    // The low word is the control id and the high word the code: 0x03000FA2 is id 4002 with
    // EN_CHANGE.
    if (msg == WM_COMMAND) Notify(LoWord(int64_t(wParam)), HiWord(int64_t(wParam)));
    return 0;
}

void TDialog::SetFocus(int id) {
    if (id == focus_) return;
    int old = focus_;
    // Changed before any notification, so the EN_KILLFOCUS handler already sees the new id and may
    // itself call SetFocus.
    focus_ = id;
    TControl* lost = Control(old);
    if (lost && lost->Kind() == ControlKind::Edit) Notify(old, EN_KILLFOCUS);
    // The handler of the loss may have moved the focus elsewhere.
    TControl* got = Control(id);
    // If 7 was asked for and the handler moved the focus to 5, the nested call has dealt with 5
    // and this test keeps 7 silent.
    if (focus_ == id && got && got->Kind() == ControlKind::Edit) Notify(id, EN_SETFOCUS);
}

void TDialog::UserClick(int id) {
    if (!enabled_ || closed_) return;
    TControl* c = Control(id);
    // An id without a control skips these checks and is still notified.
    if (c) {
        if (!c->Enabled) return;
        if (c->Focusable()) SetFocus(id);
        // The focus change may have closed the dialog. Controls that are not buttons take at most
        // the focus from a click, without BN_CLICKED.
        if (closed_ || !IsButtonKind(c)) return;
        if (c->Template.Auto && c->Kind() == ControlKind::CheckBox) {
            // Toggled before Notify, so the handler reads the new state.
            c->Check = c->Check ? BF_UNCHECKED : BF_CHECKED;
            c->StateChanged();
        }
    }
    Notify(id, BN_CLICKED);
}

void TDialog::UserSetText(int id, const std::string& text) {
    TControl* c = Control(id);
    if (!TakesInput(c) || c->Kind() != ControlKind::Edit) return;
    // The focus moves first, so EN_SETFOCUS comes before EN_CHANGE; its handler may close the
    // dialog, and then the text stays unchanged.
    SetFocus(id);
    if (closed_) return;
    c->Text = CutToLimit(text, c->TextLimit);
    c->Modified = true;
    Notify(id, EN_CHANGE);
}

void TDialog::UserScroll(int id, int code, int thumb) {
    TControl* c = Control(id);
    if (!TakesInput(c) || !IsScrollBar(c)) return;
    // With no object bound, the cast of null gives null and the control's state is moved directly
    // below.
    if (auto* bar = dynamic_cast<TScrollBar*>(c->Object)) {
        bar->HandleScroll(code, thumb);
    } else {
        // 64 bits keep a step from overflowing near the ends of int before the clamp.
        int64_t p = c->Position;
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
        // std::clamp needs its low bound not above its high one, so a reversed range collapses to
        // RangeMin. In the range 0 to 100, a page of 10 down from 95 gives 105 and ends at 100.
        c->Position = int(std::clamp<int64_t>(p, c->RangeMin, std::max(c->RangeMin, c->RangeMax)));
    }
    // An overridden SB... function may have closed the dialog. Otherwise the handler is told even
    // when the position did not move.
    if (!closed_) Notify(id, code);
}

// Each step passes UserScroll's own checks, so once a handler closes or disables the dialog the
// remaining steps do nothing.
void TDialog::UserScrollAction(int id, int code, int thumb) {
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        UserScroll(id, SB_THUMBTRACK, thumb);
        UserScroll(id, SB_THUMBPOSITION, thumb);
    } else {
        UserScroll(id, code, thumb);
    }
    UserScroll(id, SB_ENDSCROLL, 0);
}

void TDialog::UserSetFocus(int id) {
    if (TakesInput(Control(id))) SetFocus(id);
}

void TDialog::UserPressEnter() {
    if (!enabled_ || closed_) return;
    TControl* target = Control(focus_);
    if (!IsPushButton(target)) {
        target = nullptr;
        for (auto& c : controls_)
            if (c->Kind() == ControlKind::DefButton) {
                target = c.get();
                break;
            }
    }
    // A disabled target swallows Enter; there is no falling back to another button or to IDOK.
    if (target && !target->Enabled) return;
    Notify(target ? target->Id() : IDOK, BN_CLICKED);
}

void TDialog::UserPressEscape() {
    if (enabled_ && !closed_) Notify(IDCANCEL, BN_CLICKED);
}

void TDialog::UserMouse(uint32_t msg, Point p, uint32_t keys) {
    // Recorded before the checks, so CursorPos stays current even while the dialog is disabled.
    cursor_ = p;
    if (!enabled_ || closed_) return;
    if (!captured_ && !ClientRect().Contains(p)) return;
    HandleMessage(msg, keys, MakeLong(p.x, p.y));
}

void TDialog::SetCapture() {
    if (captured_) return;
    captured_ = true;
    if (HaveBackend()) TheBackend().DialogCaptureChanged(*this);
}

void TDialog::ReleaseCapture() {
    if (!captured_) return;
    captured_ = false;
    if (HaveBackend()) TheBackend().DialogCaptureChanged(*this);
}

// ---- Control objects ---------------------------------------------------------

TControlObject::TControlObject(TDialog* parent, int resourceId)
    : Parent(parent), Id(resourceId), control_(parent ? parent->Control(resourceId) : nullptr) {
    // If two objects are made for one control, the later one is bound.
    if (control_) control_->Object = this;
}

TControlObject::~TControlObject() {
    // The comparison keeps an older object from unbinding a newer one. control_ is null here when
    // the dialog was destroyed first.
    if (control_ && control_->Object == this) control_->Object = nullptr;
}

void TControlObject::EnableWindow(bool enable) {
    if (!control_ || control_->Enabled == enable) return;
    control_->Enabled = enable;
    control_->StateChanged();
}

void TStatic::SetText(const std::string& text) {
    if (!control_) return;
    control_->Text = text;
    control_->StateChanged();
}

TEdit::TEdit(TDialog* parent, int resourceId, int textLen) : TStatic(parent, resourceId, textLen) {
    // A negative length becomes 0, which means no limit.
    if (control_) control_->TextLimit = std::max(textLen, 0);
}

void TEdit::SetText(const std::string& text) {
    if (!control_) return;
    // Cleared before the base call, which notifies the backend, so the flag and the text are
    // already consistent then.
    control_->Modified = false;
    TStatic::SetText(text);
}

void TEdit::ClearModify() {
    if (control_) control_->Modified = false;
}

void TCheckBox::SetCheck(int state) {
    if (!control_ || control_->Check == state) return;
    control_->Check = state;
    control_->StateChanged();
}

TScrollBar::TScrollBar(TDialog* parent, int resourceId) : TControlObject(parent, resourceId) {}

void TScrollBar::SetRange(int min, int max) {
    if (!control_) return;
    control_->RangeMin = min;
    control_->RangeMax = max;
    // The position follows the new range: 80 becomes 50 when the range shrinks to 0 to 50.
    control_->Position = std::clamp(control_->Position, min, std::max(min, max));
    control_->StateChanged();
}

void TScrollBar::SetPosition(int pos) {
    if (!control_) return;
    int p = std::clamp(pos, control_->RangeMin, std::max(control_->RangeMin, control_->RangeMax));
    if (p == control_->Position) return;
    control_->Position = p;
    control_->StateChanged();
}

int TScrollBar::DeltaPos(int delta) {
    if (!control_) return 0;
    int64_t p = int64_t(control_->Position) + delta;
    // The sum is cut to int before the conversion, so it cannot wrap round; SetPosition then
    // applies the bar's range.
    SetPosition(int(std::clamp<int64_t>(p, INT_MIN, INT_MAX)));
    return GetPosition();
}

void TScrollBar::SetLineMagnitude(int m) {
    if (control_) control_->LineMagnitude = m;
}

void TScrollBar::SetPageMagnitude(int m) {
    if (control_) control_->PageMagnitude = m;
}

void TScrollBar::SBTop() {
    if (control_) SetPosition(control_->RangeMin);
}

void TScrollBar::SBBottom() {
    if (control_) SetPosition(control_->RangeMax);
}

// Calls go through the virtual functions, so a subclass's overrides run. The dialog's handler is
// not called from here; UserScroll does that afterwards.
void TScrollBar::HandleScroll(int code, int thumb) {
    switch (code) {
    case SB_LINEUP: SBLineUp(); break;
    case SB_LINEDOWN: SBLineDown(); break;
    case SB_PAGEUP: SBPageUp(); break;
    case SB_PAGEDOWN: SBPageDown(); break;
    case SB_THUMBPOSITION: SBThumbPosition(thumb); break;
    case SB_THUMBTRACK: SBThumbTrack(thumb); break;
    case SB_TOP: SBTop(); break;
    case SB_BOTTOM: SBBottom(); break;
    case SB_ENDSCROLL: SBEndScroll(); break;
    default: break;
    }
}

// ---- TInputDialog --------------------------------------------------------------

TInputDialog::TInputDialog(TWindow* parent, const std::string& title, const std::string& prompt,
                           std::string& buffer, int bufferSize)
    : TDialog(parent, kInputDialogResource),
      prompt_(prompt),
      buffer_(buffer),
      promptText_(this, kInputPromptId),
      edit_(this, kInputEditId, std::max(bufferSize - 1, 0)),
      bufferSize_(bufferSize) {
    // Replaces the caption that the base constructor took from the template.
    Caption = title;
}

// What a buffer of bufferSize bytes holds besides its terminating zero.
std::string TInputDialog::FitBuffer(const std::string& text) const {
    // Sizes of 1 or less are handled apart because CutToLimit would read a limit of 0 as no limit.
    // A size of 11 keeps up to 10 bytes.
    return bufferSize_ > 1 ? CutToLimit(text, bufferSize_ - 1) : std::string();
}

void TInputDialog::SetupWindow() {
    promptText_.SetText(prompt_);
    // TEdit::SetText does not apply the text limit, so the initial text is cut here.
    edit_.SetText(FitBuffer(buffer_));
}

void TInputDialog::Ok() {
    // The caller's string is written through the reference, so it must outlive the dialog. Cancel
    // leaves it untouched.
    buffer_ = FitBuffer(edit_.GetText());
    CloseWindow(IDOK);
}

}  // namespace plat

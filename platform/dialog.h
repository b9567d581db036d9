// Modal dialogs built from templates in dialog units, their controls, and the
// class library's control objects bound to them by id.
//
// The class library keeps every control's state (TControl); the Qt backend
// makes real widgets from it and calls the User* functions for what the user
// does, the headless backend lets tests call them directly. Either way the
// dialog's code sees the same thing: a control object's state, then a
// notification by id in the dialog's response table.
//
// Who changes a check: a click on a CHECKBOX or RADIOBUTTON only notifies;
// the dialog's handler sets the checks itself (TCheckBox::Toggle, Check,
// Uncheck). An automatic check box (ControlTemplate::Auto) toggles before
// the notification.
//
// Scroll bars: a user's scroll action reaches the bound TScrollBar object
// first (its SB... functions move the position, and a subclass may do more),
// then the dialog's handler for the bar's id with the scroll code (SB_LINEUP
// ... SB_ENDSCROLL). Every action ends with SB_ENDSCROLL, the end of the
// scroll action, as on the window system.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/types.h"

namespace plat {

class TWindow;
class TDialog;
class TControlObject;

// Notification codes sent to the dialog with a control's id.
enum : int { BN_CLICKED = 0, EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300 };
enum : int { BF_UNCHECKED = 0, BF_CHECKED = 1 };

// State of one control of a dialog, made from its template.
class TControl {
public:
    TControl(TDialog* dialog, const ControlTemplate& t, Rect pixels);
    virtual ~TControl() = default;
    TDialog* Dialog;
    ControlTemplate Template;
    Rect Pixels;                 // position in the dialog's client area
    int Id() const { return Template.Id; }
    ControlKind Kind() const { return Template.Kind; }
    bool Focusable() const;

    std::string Text;
    int Check = BF_UNCHECKED;
    int RangeMin = 0, RangeMax = 100, Position = 0, LineMagnitude = 1, PageMagnitude = 10;
    bool Enabled = true;
    // Edit boxes: set by the user's typing, cleared by SetText and ClearModify.
    bool Modified = false;
    // Edit boxes: the most characters accepted (0: no limit).
    int TextLimit = 0;
    void* NativeHandle = nullptr;
    TControlObject* Object = nullptr;   // the control object bound to it, if any

    // Tells the backend that the state changed (a real widget follows).
    void StateChanged();

    // A control that is drawn on (the curve area) has a surface the size of
    // its client area, made at the first use and filled with Background.
    Rect ClientRect() const { return {0, 0, Pixels.Width(), Pixels.Height()}; }
    Surface& GetSurface();
    bool HasSurface() const { return surface_ != nullptr; }
    Color Background = MakeColor(255, 255, 255);
    std::unique_ptr<TDC> GetDC();
    // Marks the whole control for repainting; UpdateWindow then erases it to
    // the background (when asked to) and lets the dialog paint what it draws.
    void InvalidateRect(bool erase);
    void UpdateWindow();
    bool HasInvalidRegion() const { return invalid_; }
    // A point of the dialog's client area in this control's client coordinates.
    Point FromDialog(Point p) const { return {p.x - Pixels.left, p.y - Pixels.top}; }

private:
    std::unique_ptr<Surface> surface_;
    bool invalid_ = false;
    bool eraseRequested_ = false;
};

class TDialog {
public:
    TDialog(TWindow* parent, const std::string& resourceName);
    virtual ~TDialog();
    TDialog(const TDialog&) = delete;
    TDialog& operator=(const TDialog&) = delete;

    // Runs the dialog modally; returns the result given to CloseWindow
    // (IDOK, IDCANCEL, ...), or -1 when the template does not exist. The
    // focus goes to the first enabled control that takes it, after SetupWindow.
    int Execute();
    virtual void SetupWindow() {}
    virtual void Ok() { CloseWindow(IDOK); }
    virtual void Cancel() { CloseWindow(IDCANCEL); }
    virtual bool CanClose() { return true; }
    void CloseWindow(int result);
    bool Closed() const { return closed_; }
    int Result() const { return result_; }

    // Notifications by control id (button clicks, edit changes and focus,
    // scroll codes). Without a handler, clicks on IDOK and IDCANCEL run Ok
    // and Cancel.
    void OnControl(int id, std::function<void(int code)> h) { handlers_[id] = std::move(h); }
    void Notify(int id, int code);

    // Response table by message number (WM_LBUTTONDOWN, WM_MOUSEMOVE,
    // WM_LBUTTONUP, WM_PAINT, the dialog's own WM_USER messages).
    using MessageHandler = std::function<int64_t(uint64_t wParam, int64_t lParam)>;
    void OnMessage(uint32_t msg, MessageHandler h) { messages_[msg] = std::move(h); }
    int64_t HandleMessage(uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0);

    TControl* Control(int id);
    std::vector<std::unique_ptr<TControl>>& Controls() { return controls_; }
    const DialogTemplate* Template() const { return template_; }
    Rect PixelRect() const { return pixels_; }
    Rect ClientRect() const { return {0, 0, pixels_.Width(), pixels_.Height()}; }
    TWindow* Parent() const { return parent_; }
    std::string Caption;
    void* NativeHandle = nullptr;

    // The focus, by control id (0: none). SetFocus sends EN_KILLFOCUS to an
    // edit box that loses it and EN_SETFOCUS to one that gets it.
    int FocusId() const { return focus_; }
    void SetFocus(int id);
    // A disabled dialog (one that runs another modal dialog) takes no input.
    void EnableWindow(bool enable) { enabled_ = enable; }
    bool IsWindowEnabled() const { return enabled_; }
    // Mouse capture: while set, mouse messages keep coming when the pointer
    // leaves the dialog; without it, the window under the pointer gets them.
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const { return captured_; }
    // The last mouse position the dialog was told of, in its client area.
    Point CursorPos() const { return cursor_; }

    // ---- The user's actions, as the backend (or a test) performs them ------
    // A mouse click on a control: the focus moves to it, automatic kinds
    // change their check, then BN_CLICKED. Nothing on a disabled control.
    void UserClick(int id);
    // Typing into an edit box: it takes the focus, the text is cut to the
    // box's limit, the box is marked modified, then EN_CHANGE.
    void UserSetText(int id, const std::string& text);
    // One scroll notification of a bar (see the top of this file).
    void UserScroll(int id, int code, int thumb = 0);
    // A whole scroll action: SB_THUMBTRACK, SB_THUMBPOSITION for a thumb
    // drag to `thumb`, otherwise the code once; then SB_ENDSCROLL.
    void UserScrollAction(int id, int code, int thumb = 0);
    // Tab or a click: the focus moves to the control.
    void UserSetFocus(int id);
    // Enter: the focused push button, else the default push button, else IDOK;
    // the focus does not move. Escape: IDCANCEL.
    void UserPressEnter();
    void UserPressEscape();
    // A mouse message at a point in the dialog's client coordinates. A point
    // outside the client area reaches the dialog only while it has the
    // capture; the cursor position follows the pointer either way.
    void UserMouse(uint32_t msg, Point p, uint32_t keys = 0);

    // Dialog units to pixels, with the dialog font's average character size.
    static Rect UnitsToPixels(int x, int y, int cx, int cy);
    static constexpr int kCharWidth = 8;
    static constexpr int kCharHeight = 16;

private:
    bool TakesInput(TControl* c) const { return enabled_ && !closed_ && c && c->Enabled; }

    TWindow* parent_;
    const DialogTemplate* template_ = nullptr;
    std::vector<std::unique_ptr<TControl>> controls_;
    std::map<int, std::function<void(int)>> handlers_;
    std::map<uint32_t, MessageHandler> messages_;
    Rect pixels_{};
    bool closed_ = false;
    bool enabled_ = true;
    bool captured_ = false;
    int focus_ = 0;
    Point cursor_{};
    int result_ = IDCANCEL;
};

// ---- Control objects ------------------------------------------------------
//
// Constructed by a dialog's constructor with the dialog and the control's
// resource id, as the class library's control classes are. A control object
// whose id the template lacks is not created (Created() false): the dialog
// reports that as it reports a failure to create its children.

class TControlObject {
public:
    TControlObject(TDialog* parent, int resourceId);
    virtual ~TControlObject();
    TControlObject(const TControlObject&) = delete;
    TControlObject& operator=(const TControlObject&) = delete;

    TDialog* Parent;
    int Id;
    bool Created() const { return control_ != nullptr; }
    TControl* Control() const { return control_; }
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const { return control_ && control_->Enabled; }
    void SetFocus() { Parent->SetFocus(Id); }

protected:
    friend class TDialog;
    TControl* control_;
};

// Static text.
class TStatic : public TControlObject {
public:
    TStatic(TDialog* parent, int resourceId, int textLen = 0) : TControlObject(parent, resourceId), TextLen(textLen) {}
    virtual void SetText(const std::string& text);
    std::string GetText() const { return control_ ? control_->Text : std::string(); }
    void Clear() { SetText(std::string()); }
    // The buffer size of the class library's text calls, kept for callers
    // that size their buffers by it (0: unlimited).
    int TextLen;
};

// A single-line edit box. textLen is the most characters it accepts (0: no limit).
class TEdit : public TStatic {
public:
    TEdit(TDialog* parent, int resourceId, int textLen = 0);
    // Sets the text and clears the modified flag, as setting a window's text does.
    void SetText(const std::string& text) override;
    bool IsModified() const { return control_ && control_->Modified; }
    void ClearModify();
};

class TCheckBox : public TControlObject {
public:
    using TControlObject::TControlObject;
    void Check() { SetCheck(BF_CHECKED); }
    void Uncheck() { SetCheck(BF_UNCHECKED); }
    void Toggle() { SetCheck(GetCheck() == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED); }
    void SetCheck(int state);
    int GetCheck() const { return control_ ? control_->Check : BF_UNCHECKED; }
};

class TRadioButton : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
};

// A scroll-bar control. The SB... functions are what a user's scroll action
// runs; each moves the position and a subclass may add to them.
class TScrollBar : public TControlObject {
public:
    TScrollBar(TDialog* parent, int resourceId);
    void SetRange(int min, int max);
    // Clamped to the range.
    void SetPosition(int pos);
    int GetPosition() const { return control_ ? control_->Position : 0; }
    // Moves by delta (clamped); returns the new position.
    int DeltaPos(int delta);
    int LineMagnitude() const { return control_ ? control_->LineMagnitude : 1; }
    int PageMagnitude() const { return control_ ? control_->PageMagnitude : 10; }
    void SetLineMagnitude(int m);
    void SetPageMagnitude(int m);

    virtual void SBLineUp() { DeltaPos(-LineMagnitude()); }
    virtual void SBLineDown() { DeltaPos(LineMagnitude()); }
    virtual void SBPageUp() { DeltaPos(-PageMagnitude()); }
    virtual void SBPageDown() { DeltaPos(PageMagnitude()); }
    virtual void SBThumbPosition(int thumb) { SetPosition(thumb); }
    virtual void SBThumbTrack(int thumb) { SetPosition(thumb); }
    virtual void SBTop();
    virtual void SBBottom();
    virtual void SBEndScroll() {}
    // Runs the SB... function of a scroll code.
    void HandleScroll(int code, int thumb);
};

// The single-line input dialog: a prompt, an edit box, OK and Cancel, on its
// own template (kInputDialogResource). OK copies the text into the buffer;
// the edit box takes at most bufferSize - 1 characters, as a buffer of that
// size with its terminating zero would hold.
constexpr const char* kInputDialogResource = "32514";
constexpr int kInputPromptId = 4001;
constexpr int kInputEditId = 4002;

class TInputDialog : public TDialog {
public:
    TInputDialog(TWindow* parent, const std::string& title, const std::string& prompt, std::string& buffer,
                 int bufferSize);
    void SetupWindow() override;
    void Ok() override;

private:
    std::string FitBuffer(const std::string& text) const;
    std::string prompt_;
    std::string& buffer_;
    TStatic promptText_;
    TEdit edit_;
    int bufferSize_;
};

}  // namespace plat

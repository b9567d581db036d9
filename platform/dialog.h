// Modal dialogs built from templates in dialog units, and their controls.
// The class library keeps every control's state; the Qt backend makes real
// widgets from it, the headless backend lets tests drive it through the same
// calls a user's actions reach.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/types.h"

namespace plat {

class TWindow;
class TDialog;

// Notification codes sent to the dialog with a control's id.
enum : int { BN_CLICKED = 0, EN_CHANGE = 0x0300, EN_KILLFOCUS = 0x0200, EN_SETFOCUS = 0x0100 };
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

    std::string Text;
    int Check = BF_UNCHECKED;
    int RangeMin = 0, RangeMax = 100, Position = 0, LineMagnitude = 1, PageMagnitude = 10;
    bool Enabled = true;
    void* NativeHandle = nullptr;
};

class TDialog {
public:
    TDialog(TWindow* parent, const std::string& resourceName);
    virtual ~TDialog();
    // Runs the dialog modally; returns the result given to CloseWindow
    // (IDOK, IDCANCEL, ...), or -1 when the template does not exist.
    int Execute();
    virtual void SetupWindow() {}
    virtual void Ok() { CloseWindow(IDOK); }
    virtual void Cancel() { CloseWindow(IDCANCEL); }
    virtual bool CanClose() { return true; }
    void CloseWindow(int result);
    bool Closed() const { return closed_; }
    int Result() const { return result_; }

    // Notifications by control id (button clicks, edit changes, scroll steps).
    void OnControl(int id, std::function<void(int code)> h) { handlers_[id] = std::move(h); }
    void Notify(int id, int code);

    TControl* Control(int id);
    std::vector<std::unique_ptr<TControl>>& Controls() { return controls_; }
    const DialogTemplate* Template() const { return template_; }
    Rect PixelRect() const { return pixels_; }
    TWindow* Parent() const { return parent_; }
    std::string Caption;
    void* NativeHandle = nullptr;

    // The user's actions, as the backend (or a test) performs them.
    void UserClick(int id);
    void UserSetText(int id, const std::string& text);
    void UserScroll(int id, int code, int thumb = 0);

    // Dialog units to pixels, with the dialog font's average character size.
    static Rect UnitsToPixels(int x, int y, int cx, int cy);

private:
    TWindow* parent_;
    const DialogTemplate* template_ = nullptr;
    std::vector<std::unique_ptr<TControl>> controls_;
    std::map<int, std::function<void(int)>> handlers_;
    Rect pixels_{};
    bool closed_ = false;
    int result_ = IDCANCEL;
};

// The single-line input dialog: a prompt, an edit field, OK and Cancel.
class TInputDialog : public TDialog {
public:
    TInputDialog(TWindow* parent, const std::string& title, const std::string& prompt, std::string& buffer, int bufferSize);
};

}  // namespace plat

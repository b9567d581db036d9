// Dialog templates (controls with ids, kinds, texts and pixel rectangles from
// dialog units) and dialogs driven through the user's actions: clicks,
// typing, focus, scroll actions, Enter and Escape, the mouse; the control
// classes bound by id; the input dialog.
#include <set>
#include <string>

#include "platform/dialog.h"
#include "platform_support.h"

namespace platform_test {
namespace {

using K = ControlKind;
using DialogTest = PlatformTest;

// ---- Templates ------------------------------------------------------------

struct Row {
    // The id the code binds by, or -1 for a control that needs none. Several controls of a
    // template may share -1.
    int Id;
    K Kind;
    const char* Text;
    // Position and size in dialog units; Cx and Cy are a width and a height, not the far corner.
    int X, Y, Cx, Cy;
};

TEST(DialogTemplateTest, TheResizeTemplateHasEveryControlWithItsIdTextAndPixelRectangle) {
    const Row rows[] = {
        {140, K::Static, "", 36, 12, 23, 10},
        {-1, K::Static, "x", 61, 12, 9, 8},
        {141, K::Static, "", 72, 12, 23, 10},
        {148, K::Edit, "", 33, 80, 23, 12},
        {149, K::Edit, "", 73, 80, 23, 12},
        {150, K::CheckBox, "&Preserve Aspect Ratio", 14, 94, 83, 12},
        {-1, K::Static, "x", 60, 82, 9, 8},
        {143, K::RadioButton, "&Fit to desktop", 12, 38, 54, 12},
        {144, K::RadioButton, "640 x &480", 12, 51, 46, 12},
        {146, K::RadioButton, "800 x &600", 63, 51, 51, 12},
        {145, K::RadioButton, "1024 x &768", 12, 64, 46, 12},
        {147, K::RadioButton, "1280 x &1024", 63, 64, 51, 12},
        {1, K::DefButton, "&Ok", 5, 113, 40, 12},
        {2, K::Button, "&Cancel", 79, 113, 40, 12},
        {-1, K::GroupBox, "Current Dimensions", 4, 1, 115, 24},
        {-1, K::GroupBox, "New Dimensions", 4, 27, 115, 81},
    };
    // The controls exist as soon as the dialog is constructed, so the template can be examined
    // without executing it.
    TDialog d(nullptr, "TResize");
    ASSERT_NE(d.Template(), nullptr);
    EXPECT_EQ(d.Caption, "Resize");
    // One dialog unit is a quarter of the 8-pixel character cell across and
    // an eighth of the 16-pixel one down: 2 x 2 pixels.
    EXPECT_EQ(d.PixelRect(), (Rect{52, 46, 52 + 246, 46 + 258}));
    // The rows are matched by index, so their order counts as well. The length is asserted first,
    // because the loop indexes both lists.
    ASSERT_EQ(d.Controls().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const TControl& c = *d.Controls()[i];
        SCOPED_TRACE(std::to_string(i) + ": " + r.Text);
        EXPECT_EQ(c.Id(), r.Id);
        EXPECT_EQ(c.Kind(), r.Kind);
        EXPECT_EQ(c.Text, r.Text);
        // The edit box 148 at (33, 80), 23 x 12 units, becomes the rectangle 66, 160, 112, 184.
        // Position and size are added before doubling.
        EXPECT_EQ(c.Pixels, (Rect{2 * r.X, 2 * r.Y, 2 * (r.X + r.Cx), 2 * (r.Y + r.Cy)}));
    }
    EXPECT_TRUE(d.Control(150)->Template.Auto);   // the one automatic check box
    EXPECT_TRUE(d.Control(140)->Template.Right);  // RTEXT
    EXPECT_FALSE(d.Control(141)->Template.Right);
}

// One control that a dialog must have. Unlike Row it has no position, so a control can be moved in
// a template without touching this list.
struct Spot {
    const char* Dialog;
    int Id;
    K Kind;
    const char* Text;
};

TEST(DialogTemplateTest, EveryDialogHasTheControlsItsCodeBindsByIdKindAndText) {
    const Spot spots[] = {
        {"TAbout", 100, K::DefButton, "&Click to Continue"},
        {"TColorBal", 101, K::ScrollBarH, ""}, {"TColorBal", 102, K::ScrollBarH, ""}, {"TColorBal", 103, K::ScrollBarH, ""},
        {"TColorBal", 122, K::Static, "0"}, {"TColorBal", 123, K::Static, "0"}, {"TColorBal", 124, K::Static, "0"},
        {"TColorBal", 166, K::Button, "&Exec"}, {"TColorBal", 1, K::DefButton, "&OK"}, {"TColorBal", 2, K::Button, "&Cancel"},
        {"TContrastEnh", 104, K::ScrollBarH, ""}, {"TContrastEnh", 105, K::Static, "0"},
        {"TContrastEnh", 1, K::DefButton, "&OK"}, {"TContrastEnh", 2, K::Button, "&Cancel"},
        {"TGamma", 158, K::ScrollBarH, ""}, {"TGamma", 159, K::ScrollBarH, ""}, {"TGamma", 160, K::ScrollBarH, ""},
        {"TGamma", 161, K::Static, "0"}, {"TGamma", 162, K::Static, "0"}, {"TGamma", 163, K::Static, "0"},
        {"TGamma", 164, K::CheckBox, "&Lock RGB"}, {"TGamma", 165, K::Button, "&Exec"},
        {"THSVAdj", 121, K::CheckBox, "&Saturation"}, {"THSVAdj", 120, K::CheckBox, "&Value"},
        {"THSVAdj", 106, K::ScrollBarH, ""}, {"THSVAdj", 107, K::ScrollBarH, ""}, {"THSVAdj", 108, K::ScrollBarH, ""},
        {"THSVAdj", 109, K::Static, "0"}, {"THSVAdj", 110, K::Static, "0"}, {"THSVAdj", 111, K::Static, "0"},
        {"THSVAdj", 118, K::Button, "&Exec"}, {"THSVAdj", 119, K::Button, "&Updt"},
        {"TYUVAdj", 167, K::ScrollBarH, ""}, {"TYUVAdj", 168, K::ScrollBarH, ""}, {"TYUVAdj", 169, K::ScrollBarH, ""},
        {"TYUVAdj", 170, K::Static, "0"}, {"TYUVAdj", 171, K::Static, "0"}, {"TYUVAdj", 172, K::Static, "0"},
        {"TYUVAdj", 173, K::Button, "&Exec"}, {"TYUVAdj", 174, K::Button, "&Updt"},
        {"TIContrast", 192, K::Static, ""}, {"TIContrast", 188, K::RadioButton, "&None"},
        {"TIContrast", 189, K::RadioButton, "&Increasing"}, {"TIContrast", 190, K::RadioButton, "&Decreasing"},
        {"TIContrast", 193, K::RadioButton, "&R"}, {"TIContrast", 194, K::RadioButton, "&G"},
        {"TIContrast", 195, K::RadioButton, "&B"}, {"TIContrast", 196, K::CheckBox, "&Lock RGB"},
        {"TIContrast", 197, K::Button, "&Function..."}, {"TIContrast", 187, K::Button, "&Exec"},
        {"TIContrast", 1, K::DefButton, "&Ok"}, {"TIContrast", 2, K::Button, "&Cancel"},
        {"TJpegOptions", 139, K::GroupBox, "8 bit Quantization"}, {"TJpegOptions", 125, K::RadioButton, "1-P&ass"},
        {"TJpegOptions", 126, K::RadioButton, "2-&Pass"}, {"TJpegOptions", 127, K::CheckBox, "&Floyd-Steinberg Dithering"},
        {"TJpegOptions", 128, K::CheckBox, "&Entropy Optimization"}, {"TJpegOptions", 129, K::Button, "&Default Setup"},
        {"TJpegOptions", 130, K::Static, "95"}, {"TJpegOptions", 131, K::ScrollBarH, ""},
        {"TJpegOptions", 132, K::Static, "100"}, {"TJpegOptions", 133, K::ScrollBarH, ""},
        {"TJpegOptions", 151, K::CheckBox, "&Load GrayScale"}, {"TJpegOptions", 152, K::CheckBox, "&Save GrayScale"},
        {"TJpegOptions", 153, K::ScrollBarH, ""}, {"TJpegOptions", 154, K::Static, "256"},
        {"TJpegOptions", 155, K::RadioButton, "&2h2v"}, {"TJpegOptions", 156, K::RadioButton, "2h&1v"},
        {"TSlideShowOptions", 134, K::CheckBox, "Cycle &Slideshow"}, {"TSlideShowOptions", 135, K::RadioButton, "&Manual"},
        {"TSlideShowOptions", 136, K::RadioButton, "&Automatic"}, {"TSlideShowOptions", 137, K::Static, "60"},
        {"TSlideShowOptions", 138, K::ScrollBarH, ""}, {"TSlideShowOptions", 1, K::Button, "&Ok"},
        {"TPrinterOptions", 175, K::CheckBox, "&Fit to Printer Page"}, {"TPrinterOptions", 176, K::ScrollBarH, ""},
        {"TPrinterOptions", 177, K::ScrollBarH, ""}, {"TPrinterOptions", 179, K::Static, "999"},
        {"TPrinterOptions", 180, K::Static, "999"},
        {"TMemoryOptions", 181, K::RadioButton, "Use only &Main memory"},
        {"TMemoryOptions", 182, K::RadioButton, "Use &Temporary files, in directory:"}, {"TMemoryOptions", 183, K::Edit, ""},
        {kInputDialogResource, kInputPromptId, K::Static, ""}, {kInputDialogResource, kInputEditId, K::Edit, ""},
        {kInputDialogResource, 1, K::DefButton, "&OK"}, {kInputDialogResource, 2, K::Button, "&Cancel"},
    };
    // Controls are looked up by id, so their order in the template does not matter here. Both
    // pointers are asserted because they are followed at once, which means that the first missing
    // dialog or control ends the test.
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::string(s.Dialog) + " " + std::to_string(s.Id));
        const DialogTemplate* t = LoadDialogResource(s.Dialog);
        ASSERT_NE(t, nullptr);
        const ControlTemplate* c = t->Find(s.Id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Kind, s.Kind);
        EXPECT_EQ(c->Text, s.Text);
    }
}

TEST(DialogTemplateTest, EveryTemplateHasItsCaptionUniqueIdsAndControlsInsideIt) {
    const std::pair<const char*, const char*> captions[] = {
        {"TAbout", "About Orvik"}, {"TColorBal", "Color Balance"}, {"TContrastEnh", "Contrast Enhancement"},
        {"TGamma", "Gamma Correction"}, {"THSVAdj", "HSV Adjust"}, {"TYUVAdj", "YCbCr Adjust"},
        {"TIContrast", "Interactive RGB Control Panel"}, {"TJpegOptions", "Jpeg Options"}, {"TResize", "Resize"},
        {"TSlideShowOptions", "Slideshow Options"}, {"TPrinterOptions", "Printer Options"},
        {"TMemoryOptions", "Memory Options"}, {kInputDialogResource, ""},
    };
    // Comparing the counts makes a template that is added without an entry in this list fail the
    // test.
    EXPECT_EQ(DialogResourceNames().size(), std::size(captions));
    for (auto [name, caption] : captions) {
        SCOPED_TRACE(name);
        const DialogTemplate* t = LoadDialogResource(name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Caption, caption);
        // A fresh set for each template: ids must be unique within a dialog, while 1 and 2 come
        // back in many of them.
        std::set<int> ids;
        for (const ControlTemplate& c : t->Controls) {
            // The shared -1 is left out; the resize dialog alone has four such controls.
            if (c.Id != -1) {
                // insert reports false in second when the id was already in the set.
                EXPECT_TRUE(ids.insert(c.Id).second) << "id " << c.Id << " twice";
            }
            // Both sides are in dialog units, so no conversion is involved. A control may touch
            // the right or bottom edge but not pass it.
            EXPECT_TRUE(c.X >= 0 && c.Y >= 0 && c.X + c.Cx <= t->Cx && c.Y + c.Cy <= t->Cy) << "control " << c.Id << " " << c.Text;
        }
    }
    EXPECT_EQ(LoadDialogResource("TNoSuchDialog"), nullptr);
    // The curve area's client width is the number of curve samples: 128 with
    // this dialog font, as the curve code expects.
    TDialog curves(nullptr, "TIContrast");
    // 146 - 18 and 134 - 6 both give 128.
    EXPECT_EQ(curves.Control(192)->Pixels, (Rect{18, 6, 146, 134}));
    EXPECT_EQ(curves.PixelRect().Width(), 258);
    EXPECT_EQ(curves.PixelRect().Height(), 184);
}

// ---- Driving dialogs ------------------------------------------------------------

// The resize dialog's controls with a record of every notification.
class ResizeProbe : public TDialog {
public:
    // Binds objects to four of the template's controls, then puts one logging handler on six ids.
    // The 4 given to the edit boxes is the most characters they take. The handlers keep a pointer
    // to the probe, so it must stay where it was built.
    explicit ResizeProbe(TWindow* parent = nullptr)
        : TDialog(parent, "TResize"), Width(this, 148, 4), Height(this, 149, 4), Aspect(this, 150), Fit(this, 143) {
        for (int id : {148, 149, 150, 143, 144, int(IDOK)})
            OnControl(id, [this, id](int code) {
                Log.push_back(std::to_string(id) + ":" + std::to_string(code));
                // Reads the check while the notification is being handled, which shows whether the
                // box changed before or after telling the dialog.
                if (id == 150) AspectSeen.push_back(Aspect.GetCheck());
                // The handler ends the dialog itself, and only for a click; other notices from the
                // button would just be logged.
                if (id == IDOK && code == BN_CLICKED) Ok();
            });
    }
    TEdit Width, Height;
    TCheckBox Aspect;
    TRadioButton Fit;
    // Notifications in order of arrival, each written as id:code.
    std::vector<std::string> Log;
    std::vector<int> AspectSeen;
};

// Writes an expected entry in the same form as the probe's log.
std::string Code(int id, int code) { return std::to_string(id) + ":" + std::to_string(code); }

TEST_F(DialogTest, TheFocusStartsAtTheFirstControlThatTakesItAndTypingMovesIt) {
    ResizeProbe d;
    // The script runs inside Execute and plays the user. The parameter and d are the same dialog;
    // d gives access to the probe's own members.
    backend->DialogScript = [&](TDialog& dialog) {
        // The two controls with ids 140 and 141 and the "x" between them come first in the
        // template, but they are static texts, which the focus passes over.
        EXPECT_EQ(dialog.FocusId(), 148);
        // Typing into another box first moves the focus there, which is why the log has the loss
        // for 148 and the gain for 149 before the change.
        d.UserSetText(149, "123456");
        EXPECT_EQ(d.Height.GetText(), "1234");   // the box's limit
        EXPECT_TRUE(d.Height.IsModified());
        EXPECT_FALSE(d.Width.IsModified());
        // Setting the text clears the modified flag. It also sends no notification, for the log
        // below holds a single EN_CHANGE.
        d.Height.SetText("77");
        EXPECT_FALSE(d.Height.IsModified());      // set by the program, not typed
        d.UserSetFocus(148);                      // Tab back
        d.UserPressEscape();
    };
    // Escape ends the dialog with the same result as the Cancel button.
    EXPECT_EQ(d.Execute(), IDCANCEL);
    EXPECT_EQ(d.Log, (std::vector<std::string>{Code(148, EN_SETFOCUS), Code(148, EN_KILLFOCUS), Code(149, EN_SETFOCUS),
                                               Code(149, EN_CHANGE), Code(149, EN_KILLFOCUS), Code(148, EN_SETFOCUS)}));
    EXPECT_EQ(backend->DialogsShown, std::vector<std::string>{"TResize"});
}

TEST_F(DialogTest, ClicksNotifyAndOnlyAutomaticCheckBoxesChangeTheirCheckThemselves) {
    ResizeProbe d;
    backend->DialogScript = [&](TDialog&) {
        // The control is not automatic, so the click only notifies. The check appears when the
        // program calls Check.
        d.UserClick(143);
        EXPECT_EQ(d.Fit.GetCheck(), BF_UNCHECKED);   // a plain radio button waits for the dialog
        d.Fit.Check();
        d.UserClick(150);
        d.UserClick(150);
        d.Aspect.EnableWindow(false);
        // AspectSeen has just two entries afterwards, so the disabled box neither changed nor
        // notified.
        d.UserClick(150);                            // disabled: nothing at all
        d.UserClick(IDOK);
    };
    EXPECT_EQ(d.Execute(), IDOK);
    EXPECT_EQ(d.Fit.GetCheck(), BF_CHECKED);
    EXPECT_EQ(d.AspectSeen, (std::vector<int>{BF_CHECKED, BF_UNCHECKED}));   // toggled before the notification
    // The result of the last click: the focus can still be read after the dialog has ended.
    EXPECT_EQ(d.FocusId(), IDOK);                                             // a click takes the focus
    EXPECT_EQ(d.Log.back(), Code(IDOK, BN_CLICKED));
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonWithoutMovingTheFocus) {
    ResizeProbe d;
    backend->DialogScript = [&](TDialog&) {
        // Box 148 already has the focus from the start, so typing here does not move it, and a
        // loss reported later could only come from Enter.
        d.UserSetText(148, "600");
        d.UserPressEnter();
    };
    EXPECT_EQ(d.Execute(), IDOK);
    // A real click on the button would have moved the focus to IDOK, as in the test before; Enter
    // presses it from where the user is.
    EXPECT_EQ(d.FocusId(), 148);
    // No loss of focus was reported: the box still holds it.
    EXPECT_EQ(std::count(d.Log.begin(), d.Log.end(), Code(148, EN_KILLFOCUS)), 0);
}

TEST_F(DialogTest, ADisabledDialogTakesNoInputAndAnUnclosedDialogIsCancelled) {
    ResizeProbe d;
    backend->DialogScript = [&](TDialog&) {
        // Disabling the dialog blocks its controls too, although none of them is disabled itself.
        d.EnableWindow(false);
        d.UserClick(IDOK);
        d.UserSetText(148, "5");
        d.UserPressEnter();
        // Neither the click nor Enter reached the OK button. The script then returns with the
        // dialog still open, and Execute answers with IDCANCEL instead of waiting.
        EXPECT_FALSE(d.Closed());
        EXPECT_EQ(d.Width.GetText(), "");
    };
    EXPECT_EQ(d.Execute(), IDCANCEL);
}

TEST_F(DialogTest, ExecuteWithoutATemplateOrClosedDuringSetUpShowsNothing) {
    TDialog missing(nullptr, "TNoSuchDialog");
    // -1 tells a dialog that could not be made from one the user cancelled.
    EXPECT_EQ(missing.Execute(), -1);

    struct FailsInSetUp : TDialog {
        FailsInSetUp() : TDialog(nullptr, "TAbout") {}
        // Closing during set-up makes Execute return the value given here, 0, before the dialog
        // counts as shown.
        void SetupWindow() override { CloseWindow(0); }
    } failing;
    EXPECT_EQ(failing.Execute(), 0);
    // Covers both dialogs above: neither reached the backend.
    EXPECT_TRUE(backend->DialogsShown.empty());

    // A control object whose id the template lacks is not created.
    TDialog about(nullptr, "TAbout");
    // The object is still constructed, so code that binds a control the template lacks can go on.
    // Its setters do nothing and its check reads as unchecked.
    TCheckBox absent(&about, 999);
    EXPECT_FALSE(absent.Created());
    absent.Check();   // harmless
    EXPECT_EQ(absent.GetCheck(), BF_UNCHECKED);
    // The class of the object need not match the kind of the control: here a static text object is
    // bound to a push button and reads its caption.
    TStatic button(&about, 100);
    EXPECT_TRUE(button.Created());
    EXPECT_EQ(button.GetText(), "&Click to Continue");
}

// A scroll bar that counts the class library's calls, as a labelled bar
// that updates its number would.
class CountingBar : public TScrollBar {
public:
    using TScrollBar::TScrollBar;
    // The base call does the moving. Without it the count would rise but the bar would stay at its
    // old position.
    void SBLineDown() override {
        ++LineDowns;
        TScrollBar::SBLineDown();
    }
    // Receives the position of the dragged thumb and records it before the base class moves the
    // bar there.
    void SBThumbTrack(int thumb) override {
        Tracked.push_back(thumb);
        TScrollBar::SBThumbTrack(thumb);
    }
    int LineDowns = 0;
    std::vector<int> Tracked;
};

TEST_F(DialogTest, ScrollActionsMoveTheBarThroughItsObjectThenNotifyTheDialogWithEachCode) {
    TDialog d(nullptr, "TJpegOptions");
    CountingBar quality(&d, 131);
    std::vector<std::pair<int, int>> codes;   // (code, position seen by the dialog)
    // The handler reads the position at the time of the call, so each pair shows that the bar had
    // already moved when the dialog heard of it.
    d.OnControl(131, [&](int code) { codes.push_back({code, quality.GetPosition()}); });
    quality.SetRange(20, 95);
    // Positions outside the range are drawn to its nearest end: 200 to 95 and -5 to 20.
    quality.SetPosition(200);
    EXPECT_EQ(quality.GetPosition(), 95);
    quality.SetPosition(-5);
    EXPECT_EQ(quality.GetPosition(), 20);
    quality.SetPosition(75);

    // Before any magnitude is set a line is 1 and a page is 10, so 75 goes to 76 and then to 66.
    d.UserScrollAction(131, SB_LINEDOWN);
    d.UserScrollAction(131, SB_PAGEUP);
    // Dragging the thumb gives three notices: the track, the final position and the end of the
    // scroll.
    d.UserScrollAction(131, SB_THUMBTRACK, 50);
    d.UserScrollAction(131, SB_BOTTOM);
    // UserScroll delivers a single code, whereas UserScrollAction adds the closing SB_ENDSCROLL.
    // That is why the last pair below stands alone.
    d.UserScroll(131, SB_PAGEDOWN);   // clamped at the end of the range
    EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 76}, {SB_ENDSCROLL, 76}, {SB_PAGEUP, 66},
                                                       {SB_ENDSCROLL, 66}, {SB_THUMBTRACK, 50}, {SB_THUMBPOSITION, 50},
                                                       {SB_ENDSCROLL, 50}, {SB_BOTTOM, 95}, {SB_ENDSCROLL, 95},
                                                       {SB_PAGEDOWN, 95}}));
    EXPECT_EQ(quality.LineDowns, 1);
    // Only the track code reaches SBThumbTrack; the thumb's final position does not add a second
    // 50.
    EXPECT_EQ(quality.Tracked, std::vector<int>{50});

    quality.SetLineMagnitude(5);
    quality.SetPageMagnitude(25);
    quality.SetPosition(40);
    d.UserScroll(131, SB_LINEUP);
    EXPECT_EQ(quality.GetPosition(), 35);
    // 35 - 25 would be 10, below the range, so the bar stops at 20.
    d.UserScroll(131, SB_PAGEUP);
    EXPECT_EQ(quality.GetPosition(), 20);

    // A bar without an object moves by the same rules.
    d.UserScroll(133, SB_LINEDOWN);
    EXPECT_EQ(d.Control(133)->Position, 1);
    d.UserScroll(133, SB_LINEUP);
    // The second step up starts at 0 and has nowhere to go.
    d.UserScroll(133, SB_LINEUP);
    EXPECT_EQ(d.Control(133)->Position, 0);
}

TEST_F(DialogTest, TheInputDialogEditsABufferOfAGivenSize) {
    std::string buffer = "1-x";
    // The script sees the dialog only as a TDialog, so it reaches the prompt and the edit box
    // through their ids.
    backend->DialogScript = [](TDialog& d) {
        EXPECT_EQ(d.Caption, "Mapping Function");
        EXPECT_EQ(d.Control(kInputPromptId)->Text, "Type an expression for f (x), x and f(x) in [0..1]:");
        EXPECT_EQ(d.Control(kInputEditId)->Text, "1-x");
        d.UserSetText(kInputEditId, "x*x");
        d.UserClick(IDOK);
    };
    {
        // The dialog is given the string itself and writes the edited text back to it on OK. The
        // inner block destroys the dialog before the string is checked.
        TInputDialog input(nullptr, "Mapping Function", "Type an expression for f (x), x and f(x) in [0..1]:", buffer, 256);
        EXPECT_EQ(input.Execute(), IDOK);
    }
    EXPECT_EQ(buffer, "x*x");

    // A buffer of 5 bytes holds 4 characters; Cancel leaves it alone.
    backend->DialogScript = [](TDialog& d) {
        EXPECT_EQ(d.Control(kInputEditId)->Text, "x*x");
        d.UserSetText(kInputEditId, "abcdefgh");
        EXPECT_EQ(d.Control(kInputEditId)->Text, "abcd");
        d.UserPressEnter();
    };
    {
        // The size counts the terminating null, as for a C buffer, so 5 leaves room for 4
        // characters. The limit already applies while typing, not just when the text is copied
        // back.
        TInputDialog input(nullptr, "T", "P", buffer, 5);
        EXPECT_EQ(input.Execute(), IDOK);
    }
    EXPECT_EQ(buffer, "abcd");
    backend->DialogScript = [](TDialog& d) {
        d.UserSetText(kInputEditId, "zzz");
        d.UserPressEscape();
    };
    {
        // The size is large again, so the typed text would fit, and only Escape can be the reason
        // that the buffer keeps its old content.
        TInputDialog input(nullptr, "T", "P", buffer, 256);
        EXPECT_EQ(input.Execute(), IDCANCEL);
    }
    EXPECT_EQ(buffer, "abcd");
}

TEST_F(DialogTest, MouseMessagesReachTheDialogAndAControlCanBeDrawnOn) {
    TDialog d(nullptr, "TIContrast");
    std::vector<Recorded> seen;
    // One handler for each message. seen is captured by reference and collects from all three,
    // while m is copied, since the loop variable is gone when the handlers run.
    for (uint32_t m : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP})
        d.OnMessage(m, [&seen, m](uint64_t w, int64_t l) {
            seen.push_back({m, w, l});
            return int64_t(0);
        });
    // This dialog is never executed: messages reach its handlers as soon as it is constructed.
    d.UserMouse(WM_LBUTTONDOWN, {30, 20}, MK_LBUTTON);
    d.UserMouse(WM_MOUSEMOVE, {31, 22}, MK_LBUTTON);
    d.UserMouse(WM_LBUTTONUP, {31, 22});
    // The position travels packed in the second parameter, x in the low word and y in the high
    // one; the button state is the first, and 0 once the button is up.
    EXPECT_EQ(seen, (std::vector<Recorded>{{WM_LBUTTONDOWN, MK_LBUTTON, MakeLong(30, 20)},
                                           {WM_MOUSEMOVE, MK_LBUTTON, MakeLong(31, 22)},
                                           {WM_LBUTTONUP, 0, MakeLong(31, 22)}}));
    TControl& area = *d.Control(192);
    // The area starts at (18, 6) in the dialog, so the cursor at (31, 22) is (13, 16) in the
    // area's own coordinates.
    EXPECT_EQ(area.FromDialog(d.CursorPos()), (Point{13, 16}));

    EXPECT_EQ(area.ClientRect(), (Rect{0, 0, 128, 128}));
    {
        // The inner block lets go of the drawing context before the surface is read.
        auto dc = area.GetDC();
        dc->MoveTo(0, 64);
        dc->LineTo(128, 64);
    }
    EXPECT_EQ(area.GetSurface().Pixel(5, 64), 0u);
    // The row above the line is still white, so the line is one pixel thick and lies at y = 64
    // exactly.
    EXPECT_EQ(area.GetSurface().Pixel(5, 63), MakeColor(255, 255, 255));
    // Drawing through GetDC is not remembered by the control. Once it is invalidated and updated
    // the line is gone, so code that draws this way must draw again after each repaint.
    area.InvalidateRect(true);
    area.UpdateWindow();   // the control repaints blank
    EXPECT_EQ(area.GetSurface().Pixel(5, 64), MakeColor(255, 255, 255));
}

TEST_F(DialogTest, OutsideTheDialogOnlyTheCaptureBringsMouseMessages) {
    TDialog d(nullptr, "TIContrast");
    std::vector<Recorded> seen;
    for (uint32_t m : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP})
        d.OnMessage(m, [&seen, m](uint64_t w, int64_t l) {
            seen.push_back({m, w, l});
            return int64_t(0);
        });
    const Rect client = d.ClientRect();
    // The right edge of a rectangle is exclusive, so x = client.right is the first column outside,
    // just as -1 is on the left.
    d.UserMouse(WM_MOUSEMOVE, {client.right, 10}, 0);
    d.UserMouse(WM_LBUTTONUP, {-1, 10}, 0);
    EXPECT_TRUE(seen.empty()) << "the window under the pointer gets those";
    EXPECT_EQ(d.CursorPos(), (Point{-1, 10})) << "the cursor is where the pointer is all the same";

    d.SetCapture();
    EXPECT_TRUE(d.HasCapture());
    // Far outside on both axes, and x is negative. The capture delivers it all the same, with the
    // coordinates still relative to the dialog.
    d.UserMouse(WM_MOUSEMOVE, {-40, 500}, MK_LBUTTON);
    d.ReleaseCapture();
    // The same position as before, now without the capture: the message is dropped, and the single
    // entry below is the earlier move.
    d.UserMouse(WM_LBUTTONUP, {-40, 500}, 0);
    EXPECT_EQ(seen, (std::vector<Recorded>{{WM_MOUSEMOVE, MK_LBUTTON, MakeLong(-40, 500)}}));
}

TEST_F(DialogTest, ADialogPaintsAsItAppearsAndGivesUpItsCaptureWhenItEnds) {
    TDialog d(nullptr, "TIContrast");
    TControl& area = *d.Control(192);
    {
        auto dc = area.GetDC();
        // Leaves a colour other than the blank white, so the pixel read during painting shows
        // whether the area was cleared.
        dc->FillRect(area.ClientRect(), MakeColor(1, 2, 3));
    }
    // The area is only marked here. It is repainted when Execute shows the dialog.
    area.InvalidateRect(true);
    int paints = 0;
    Color seenWhenPainted = 0;
    d.OnMessage(WM_PAINT, [&](uint64_t, int64_t) {
        ++paints;
        // Read inside the paint handler, because this is the moment when a dialog would draw on
        // the area. If the blanking came after the handler, it would wipe out that drawing.
        seenWhenPainted = area.GetSurface().Pixel(3, 3);
        // Takes the capture and does not release it, so that ending the dialog has something to
        // give up.
        d.SetCapture();
        return int64_t(0);
    });
    backend->DialogScript = [&](TDialog& shown) {
        EXPECT_EQ(paints, 1) << "painted before the user acts";
        EXPECT_TRUE(shown.HasCapture());
        // No handler is set for IDOK in this dialog, and the click still ends it with IDOK.
        shown.UserClick(IDOK);
    };
    EXPECT_EQ(d.Execute(), IDOK);
    EXPECT_EQ(seenWhenPainted, MakeColor(255, 255, 255)) << "the drawn-on area came out blank first";
    EXPECT_FALSE(d.HasCapture());
}

}  // namespace
}  // namespace platform_test

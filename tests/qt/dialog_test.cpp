// Modal things on the Qt backend: dialogs from templates as real widgets at
// the template's positions, driven through the class library's control
// state; message boxes with the window system's styles and answers; the
// common file dialogs with their filter index in and out.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "qt_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

class QtDialogTest : public QtTest {};

// Null in gives null out, so the result of a control lookup can be passed straight in and the
// widget asserted once.
QWidget* WidgetOf(TControl* c) { return c ? static_cast<QWidget*>(c->NativeHandle) : nullptr; }

// Turns a template's text into what a label without mnemonics displays: a single ampersand is
// dropped and a doubled one becomes one. "&Cut && E&xit" comes out as "Cut & Exit", and a lone
// ampersand at the end vanishes.
QString Shown(const std::string& text) {
    QString out;
    QString in = QString::fromStdString(text);
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == u'&') {
            // The comma keeps both actions under the if: the second ampersand is written and
            // stepped over. The continue below serves the single and the doubled case alike.
            if (i + 1 < in.size() && in[i + 1] == u'&') out += u'&', ++i;
            continue;
        }
        out += in[i];
    }
    return out;
}

// The widget class a control kind must become, and the text it shows.
void ExpectWidgetFor(TControl& c, const std::string& where) {
    QWidget* w = WidgetOf(&c);
    // A fatal check in this helper only leaves the helper. The caller's loop goes on to the next
    // control, which is why every message carries the control's place.
    ASSERT_NE(w, nullptr) << where;
    const QString text = QString::fromStdString(c.Text);
    switch (c.Kind()) {
    case ControlKind::Button:
    case ControlKind::DefButton: {
        auto* b = qobject_cast<QPushButton*>(w);
        ASSERT_NE(b, nullptr) << where;
        // Buttons are compared with their ampersands, since Qt marks a mnemonic the same way as
        // the template does.
        EXPECT_EQ(b->text(), text) << where;
        EXPECT_EQ(b->isDefault(), c.Kind() == ControlKind::DefButton) << where;
        break;
    }
    case ControlKind::CheckBox: {
        auto* b = qobject_cast<QCheckBox*>(w);
        ASSERT_NE(b, nullptr) << where;
        EXPECT_EQ(b->text(), text) << where;
        EXPECT_EQ(b->isChecked(), c.Check != BF_UNCHECKED) << where;
        break;
    }
    case ControlKind::RadioButton: {
        auto* b = qobject_cast<QRadioButton*>(w);
        ASSERT_NE(b, nullptr) << where;
        EXPECT_EQ(b->text(), text) << where;
        EXPECT_EQ(b->isChecked(), c.Check != BF_UNCHECKED) << where;
        break;
    }
    case ControlKind::GroupBox: {
        auto* g = qobject_cast<QGroupBox*>(w);
        ASSERT_NE(g, nullptr) << where;
        EXPECT_EQ(g->title(), text) << where;
        break;
    }
    case ControlKind::Edit: {
        auto* e = qobject_cast<QLineEdit*>(w);
        ASSERT_NE(e, nullptr) << where;
        EXPECT_EQ(e->text(), text) << where;
        break;
    }
    case ControlKind::ScrollBarH:
    case ControlKind::ScrollBarV: {
        auto* s = qobject_cast<QScrollBar*>(w);
        ASSERT_NE(s, nullptr) << where;
        EXPECT_EQ(s->orientation(), c.Kind() == ControlKind::ScrollBarH ? Qt::Horizontal : Qt::Vertical) << where;
        EXPECT_EQ(s->minimum(), c.RangeMin) << where;
        // Qt raises a maximum that lies below the minimum up to the minimum, so a range of 0 to -1
        // is expected to show as 0 to 0.
        EXPECT_EQ(s->maximum(), std::max(c.RangeMin, c.RangeMax)) << where;
        EXPECT_EQ(s->value(), c.Position) << where;
        break;
    }
    case ControlKind::Static: {
        auto* l = qobject_cast<QLabel*>(w);
        ASSERT_NE(l, nullptr) << where;
        // A mnemonic shows underlined when the label has a control to
        // hand the focus to; otherwise the ampersand is not shown.
        EXPECT_EQ(l->buddy() ? l->text() : l->text(), l->buddy() ? text : Shown(c.Text)) << where;
        break;
    }
    // Other kinds have no set widget class; for them it is enough that a widget exists.
    default: break;
    }
}

// The first template that has a control of the kind, and that control's id.
bool FindControl(ControlKind kind, std::string& name, int& id) {
    for (const std::string& n : DialogResourceNames()) {
        const DialogTemplate* t = LoadDialogResource(n);
        for (const ControlTemplate& c : t->Controls)
            if (c.Kind == kind && c.Id > 0) {
                // The outputs are written only on a hit. When the result is false the caller's
                // empty name and zero id are untouched, and the tests skip themselves.
                name = n;
                id = c.Id;
                return true;
            }
    }
    return false;
}

}  // namespace

TEST_F(QtDialogTest, EveryTemplateBecomesWidgetsAtItsPixelRectangles) {
    std::vector<std::string> names = DialogResourceNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        TDialog d(nullptr, name);
        ASSERT_NE(d.Template(), nullptr) << name;
        // The checks sit in a callback, and a callback that never ran would fail nothing. This
        // flag turns that into a failure.
        bool seen = false;
        // Execute does not return until the dialog ends, so what is to happen inside it has to be
        // arranged beforehand. The callback must also end the dialog, or Execute would keep
        // waiting.
        WhenModal([&](QWidget* modal) {
            seen = true;
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << name;
            EXPECT_EQ(dialog, d.NativeHandle) << name;
            EXPECT_EQ(dialog->windowTitle().toStdString(), d.Caption) << name;
            // A dialog is its template's size, or wider where its title
            // needs it (then its controls are centred): the whole title fits
            // a window manager's bar.
            EXPECT_EQ(dialog->height(), d.PixelRect().Height()) << name;
            EXPECT_GE(dialog->width(), d.PixelRect().Width()) << name;
            QFont bold = QApplication::font();
            bold.setBold(true);
            // The title is measured in bold with 96 pixels to spare: a title 200 pixels wide needs
            // a dialog of at least 296, whatever its template says.
            EXPECT_GE(dialog->width(), QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 96) << name;
            // Half the extra width, rounded down: a dialog 301 wide over a template of 240 moves
            // its controls right by 30. Heights are equal, so the vertical position needs no such
            // shift.
            const int dx = (dialog->width() - d.PixelRect().Width()) / 2;
            for (auto& c : d.Controls()) {
                std::string where = name + " control " + std::to_string(c->Id()) + " " + c->Text;
                QWidget* w = WidgetOf(c.get());
                ASSERT_NE(w, nullptr) << where;
                // Controls are direct children of the dialog, including those drawn inside a group
                // box. Their geometry is therefore in dialog coordinates and can be compared with
                // the template's rectangles.
                EXPECT_EQ(w->parentWidget(), dialog) << where;
                const Rect& p = c->Pixels;
                EXPECT_EQ(w->geometry(), QRect(p.left + dx, p.top, p.Width(), p.Height())) << where;
                EXPECT_EQ(p, TDialog::UnitsToPixels(c->Template.X, c->Template.Y, c->Template.Cx, c->Template.Cy)) << where;
                EXPECT_TRUE(w->isVisible()) << where;
                ExpectWidgetFor(*c, where);
            }
            // Escape is the dialog's Cancel.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Escape, sent by the callback, is what makes this return, and the native handle must be
        // gone once it has.
        EXPECT_EQ(d.Execute(), IDCANCEL) << name;
        EXPECT_TRUE(seen) << name;
        EXPECT_EQ(d.NativeHandle, nullptr) << name;
    }
}

TEST_F(QtDialogTest, AboutClosesThroughItsButton) {
    TDialog about(nullptr, "TAbout");
    int clicks = 0;
    about.OnControl(100, [&](int code) {
        EXPECT_EQ(code, BN_CLICKED);
        ++clicks;
        // The value given here becomes the result of Execute. Without this call the click would be
        // notified but the dialog would stay up.
        about.CloseWindow(IDOK);
    });
    WhenModal([&](QWidget*) {
        auto* button = qobject_cast<QPushButton*>(WidgetOf(about.Control(100)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("&Click to Continue"));
        QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_EQ(about.Execute(), IDOK);
    EXPECT_EQ(clicks, 1);
}

// What the dialog's own code sets before and during the dialog shows in the
// widgets; what the user does reaches the control state and the handlers.
// A click only notifies: the handler decides the check (an automatic check
// box toggles first), and the widget shows what was decided.
TEST_F(QtDialogTest, CheckBoxShowsTheCheckItsHandlerDecides) {
    std::string name;
    int id = 0;
    if (!FindControl(ControlKind::CheckBox, name, id)) GTEST_SKIP() << "no template has a check box";
    TDialog d(nullptr, name);
    TControl* box = d.Control(id);
    // Ends as the last static that has an id, or stays null when the template has none; the label
    // checks are then left out.
    TControl* label = nullptr;
    for (auto& c : d.Controls())
        if (c->Kind() == ControlKind::Static && c->Id() > 0) label = c.get();
    // Set before Execute, so the widget has to start out checked. The two clicks below then go
    // from checked to unchecked and back.
    box->Check = BF_CHECKED;
    int notified = 0;
    d.OnControl(id, [&](int code) {
        EXPECT_EQ(code, BN_CLICKED);
        ++notified;
        // An automatic box has already toggled when its handler runs, so toggling again here would
        // undo the click. Only a manual box is toggled by the handler.
        if (!box->Template.Auto) box->Check = box->Check ? BF_UNCHECKED : BF_CHECKED;
        if (label) label->Text = box->Check ? "on" : "off";
    });
    WhenModal([&](QWidget* modal) {
        auto* b = qobject_cast<QCheckBox*>(WidgetOf(box));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isChecked());
        b->click();
        EXPECT_EQ(box->Check, BF_UNCHECKED);
        EXPECT_FALSE(b->isChecked());
        if (label) {
            EXPECT_EQ(qobject_cast<QLabel*>(WidgetOf(label))->text(), QStringLiteral("off"));
        }
        b->click();
        EXPECT_EQ(box->Check, BF_CHECKED);
        EXPECT_TRUE(b->isChecked());
        static_cast<QDialog*>(modal)->reject();
    });
    d.Execute();
    // Two clicks, two notifications: bringing the widget in line with the handler's decision must
    // not count as another click.
    EXPECT_EQ(notified, 2);
}

TEST_F(QtDialogTest, RadioButtonsShowTheModelNotQtsOwnToggling) {
    std::string name;
    int id = 0;
    if (!FindControl(ControlKind::RadioButton, name, id)) GTEST_SKIP() << "no template has radio buttons";
    TDialog d(nullptr, name);
    std::vector<TControl*> radios;
    for (auto& c : d.Controls())
        if (c->Kind() == ControlKind::RadioButton && c->Id() > 0) radios.push_back(c.get());
    // Two buttons are the least this test can work with, since it indexes the first two directly.
    ASSERT_GE(radios.size(), 2u);
    radios[0]->Check = BF_CHECKED;
    // The first button's handler ignores the click; the second's checks it
    // and clears the rest, as the dialogs' handlers do.
    d.OnControl(radios[0]->Id(), [](int) {});
    d.OnControl(radios[1]->Id(), [&](int) {
        // The handler sets the whole group in the control state. The widgets have to follow that
        // state for each button, not just for the one that was clicked.
        for (TControl* r : radios) r->Check = r == radios[1] ? BF_CHECKED : BF_UNCHECKED;
    });
    WhenModal([&](QWidget* modal) {
        auto* first = qobject_cast<QRadioButton*>(WidgetOf(radios[0]));
        auto* second = qobject_cast<QRadioButton*>(WidgetOf(radios[1]));
        ASSERT_TRUE(first && second);
        // Its handler does nothing, so the state set before the dialog has to survive the click:
        // first on, second off.
        first->click();
        EXPECT_TRUE(first->isChecked());
        EXPECT_FALSE(second->isChecked());
        second->click();
        for (TControl* r : radios)
            EXPECT_EQ(qobject_cast<QRadioButton*>(WidgetOf(r))->isChecked(), r == radios[1]) << r->Id();
        static_cast<QDialog*>(modal)->reject();
    });
    d.Execute();
}

TEST_F(QtDialogTest, TypingInAnEditSetsItsText) {
    std::string name;
    int id = 0;
    if (!FindControl(ControlKind::Edit, name, id)) GTEST_SKIP() << "no template has an edit";
    TDialog d(nullptr, name);
    std::vector<int> codes;
    d.OnControl(id, [&](int code) { codes.push_back(code); });
    // The text is emptied and the limit set before the dialog runs, so the four keys below start
    // from nothing whatever the template holds.
    d.Control(id)->Text = "";
    d.Control(id)->TextLimit = 3;
    WhenModal([&](QWidget* modal) {
        auto* e = qobject_cast<QLineEdit*>(WidgetOf(d.Control(id)));
        ASSERT_NE(e, nullptr);
        e->setFocus();
        QTest::keyClicks(e, "42");
        EXPECT_EQ(d.Control(id)->Text, "42");
        EXPECT_TRUE(d.Control(id)->Modified);
        // The box takes no more than its limit; the widget shows what it took.
        QTest::keyClicks(e, "15");
        // Of the two keys the 1 fits as the third character and the 5 is one too many, which
        // leaves "421" in the control and in the widget.
        EXPECT_EQ(d.Control(id)->Text, "421");
        EXPECT_EQ(e->text(), QStringLiteral("421"));
        static_cast<QDialog*>(modal)->reject();
    });
    d.Execute();
    // Four is the number of keys typed, although only three characters were taken. Only EN_CHANGE
    // is counted, because the handler collects other codes as well.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), int(EN_CHANGE)), 4);
}

// A bar from 0 to 200 at 100, a line 1 and a page 10.
static TControl* MiddleOfTwoHundred(TControl* bar) {
    // The values are set before Execute, while no widget exists yet, and replace whatever the
    // template or dialog gave the bar. The tests' expected positions all start from this 100.
    bar->RangeMin = 0;
    bar->RangeMax = 200;
    bar->Position = 100;
    bar->LineMagnitude = 1;
    bar->PageMagnitude = 10;
    return bar;
}

TEST_F(QtDialogTest, ScrollBarActionsGoThroughTheDialogAndEnd) {
    std::string name;
    int id = 0;
    if (!FindControl(ControlKind::ScrollBarH, name, id)) GTEST_SKIP() << "no template has a scroll bar";
    TDialog d(nullptr, name);
    TControl* bar = MiddleOfTwoHundred(d.Control(id));
    std::vector<int> codes;
    d.OnControl(id, [&](int code) { codes.push_back(code); });
    WhenModal([&](QWidget* modal) {
        auto* s = qobject_cast<QScrollBar*>(WidgetOf(bar));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->value(), 100);
        // One line adds 1 to 100 and gives 101; the page back then takes 10 off and gives 91. The
        // widget and the control state have to agree after each step.
        s->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(bar->Position, 101);
        EXPECT_EQ(s->value(), 101);
        s->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(bar->Position, 91);
        // Pressing, moving and releasing the slider stands in for a drag. The position must
        // already be 150 in the control while the slider is held, not only after it is let go.
        s->setSliderDown(true);
        s->setSliderPosition(150);
        EXPECT_EQ(bar->Position, 150);
        s->setSliderDown(false);
        EXPECT_EQ(s->value(), 150);
        // The dialog's code moves the bar too.
        bar->Position = 7;
        // Assigning Position alone changes only the control state; this call passes it on to the
        // widget. It must not look like a user's action, so it adds nothing to the codes checked
        // at the end.
        bar->StateChanged();
        EXPECT_EQ(s->value(), 7);
        static_cast<QDialog*>(modal)->reject();
    });
    d.Execute();
    // Each finished action closes with SB_ENDSCROLL. The drag gives SB_THUMBTRACK while held, then
    // SB_THUMBPOSITION and the end on release.
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_THUMBTRACK,
                                       SB_THUMBPOSITION, SB_ENDSCROLL}));
}

// The keys move a dialog's bar the way its arrows do: Right and Down towards
// the larger end, Left and Up towards the smaller, the page keys by a page.
TEST_F(QtDialogTest, ArrowKeysMoveABarTheWayItsArrowsDo) {
    std::string name;
    int id = 0;
    if (!FindControl(ControlKind::ScrollBarH, name, id)) GTEST_SKIP() << "no template has a scroll bar";
    TDialog d(nullptr, name);
    TControl* bar = MiddleOfTwoHundred(d.Control(id));
    std::vector<int> codes;
    d.OnControl(id, [&](int code) {
        // The closing SB_ENDSCROLL is left out, so that each key can be compared with a single
        // code.
        if (code != SB_ENDSCROLL) codes.push_back(code);
    });
    struct Case {
        Qt::Key key;
        int code;
        int position;
    };
    // The cases depend on their order, since each starts where the last one stopped: 101, 100,
    // 101, 100, 110, 100. A case added in the middle must bring the bar back or shift the
    // positions after it.
    const Case cases[] = {{Qt::Key_Right, SB_LINEDOWN, 101}, {Qt::Key_Left, SB_LINEUP, 100},
                          {Qt::Key_Down, SB_LINEDOWN, 101},  {Qt::Key_Up, SB_LINEUP, 100},
                          {Qt::Key_PageDown, SB_PAGEDOWN, 110}, {Qt::Key_PageUp, SB_PAGEUP, 100}};
    WhenModal([&](QWidget* modal) {
        auto* s = qobject_cast<QScrollBar*>(WidgetOf(bar));
        ASSERT_NE(s, nullptr);
        s->setFocus();
        for (const Case& c : cases) {
            SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
            codes.clear();
            QTest::keyClick(s, c.key);
            EXPECT_EQ(codes, std::vector<int>{c.code});
            EXPECT_EQ(bar->Position, c.position);
            EXPECT_EQ(s->value(), c.position);
        }
        static_cast<QDialog*>(modal)->reject();
    });
    d.Execute();
}

// Enter goes to the focused push button, else to the default one; Escape is
// Cancel. The window system's rules, decided by the class library.
TEST_F(QtDialogTest, EnterAndEscapeAreTheDialogs) {
    std::string name;
    int id = 0;
    if (!FindControl(ControlKind::DefButton, name, id)) GTEST_SKIP() << "no template has a default button";
    TDialog d(nullptr, name);
    // A plain button other than Cancel, to show that a focused button gets Enter ahead of the
    // default one. It may stay null, and that step is then skipped.
    TControl* other = nullptr;
    for (auto& c : d.Controls())
        if (c->Kind() == ControlKind::Button && c->Id() > 0 && c->Id() != IDCANCEL) other = c.get();
    std::vector<int> clicked;
    // These handlers only record the id and leave the dialog open, so several keys can be sent in
    // one run. The id is copied into each lambda because the loop variable is gone by the time it
    // is called.
    for (auto& c : d.Controls())
        if (c->Kind() == ControlKind::Button || c->Kind() == ControlKind::DefButton)
            d.OnControl(c->Id(), [&clicked, cid = c->Id()](int) { clicked.push_back(cid); });
    // Set after the loop, so that it takes the place of the recorder a Cancel button has just been
    // given. Escape is expected once in the list, and this handler is also what ends the dialog.
    d.OnControl(IDCANCEL, [&](int) {
        clicked.push_back(IDCANCEL);
        d.CloseWindow(IDCANCEL);
    });
    // Built up along with the keys, because the template decides which of them can be sent at all.
    std::vector<int> want;
    WhenModal([&](QWidget* modal) {
        if (other) {
            QWidget* w = WidgetOf(other);
            w->setFocus();
            EXPECT_EQ(d.FocusId(), other->Id());
            QTest::keyClick(w, Qt::Key_Return);
            want.push_back(other->Id());
        }
        // From a control that is no push button, Enter is the default button's.
        for (auto& c : d.Controls())
            if (c->Kind() == ControlKind::CheckBox || c->Kind() == ControlKind::Edit) {
                // Focus goes to the first check box or edit found, and the id expected is the
                // default button's, not this control's. One such control is enough, hence the
                // break.
                WidgetOf(c.get())->setFocus();
                QTest::keyClick(WidgetOf(c.get()), Qt::Key_Return);
                want.push_back(id);
                break;
            }
        QTest::keyClick(modal, Qt::Key_Escape);
        want.push_back(IDCANCEL);
    });
    EXPECT_EQ(d.Execute(), IDCANCEL);
    EXPECT_EQ(clicked, want);
}

// The curve area: the dialog draws on a static's surface when it paints,
// and the mouse messages over the static come to the dialog.
TEST_F(QtDialogTest, DialogDrawsOnAControlAndGetsItsMouseMessages) {
    std::string name;
    // Points into the controls of the dialog it was found in, so that dialog has to outlive it.
    // Moving the unique_ptr below moves only the ownership; the dialog and its controls stay where
    // they are.
    TControl* area = nullptr;
    std::unique_ptr<TDialog> d;
    for (const std::string& n : DialogResourceNames()) {
        auto candidate = std::make_unique<TDialog>(nullptr, n);
        for (auto& c : candidate->Controls())
            if (c->Kind() == ControlKind::Static && c->Id() > 0 && c->Text.empty() && c->Pixels.Width() >= 32 &&
                c->Pixels.Height() >= 32)
                area = c.get();
        if (area) {
            d = std::move(candidate);
            break;
        }
    }
    if (!d) GTEST_SKIP() << "no template has a drawing area";
    int paints = 0;
    d->OnMessage(WM_PAINT, [&](uint64_t, int64_t) {
        ++paints;
        // The drawing uses the static's own coordinates, not the dialog's: a white ground and a
        // black line along row 10 from the left edge.
        auto dc = area->GetDC();
        dc->FillRect({0, 0, area->Pixels.Width(), area->Pixels.Height()}, MakeColor(255, 255, 255));
        dc->SetPen({MakeColor(0, 0, 0), 1});
        dc->MoveTo(0, 10);
        dc->LineTo(20, 10);
        return int64_t(0);
    });
    std::vector<Message> mouse;
    // The casts give the list one element type. Each handler keeps its own copy of the message
    // number, so a press and a release can be told apart in the record.
    for (uint32_t m : {uint32_t(WM_LBUTTONDOWN), uint32_t(WM_LBUTTONUP)})
        d->OnMessage(m, [&mouse, m](uint64_t w, int64_t l) {
            mouse.push_back({nullptr, m, w, l});
            return int64_t(0);
        });
    WhenModal([&](QWidget* modal) {
        // The dialog has painted exactly once by the time the callback runs, before the test has
        // touched it.
        EXPECT_EQ(paints, 1);
        QWidget* w = WidgetOf(area);
        ProcessQt();
        QImage shot = w->grab().toImage();
        // Column 5 lies on the line that runs from 0 towards 20, and the row below it is still the
        // white ground, so the pen is one pixel thick.
        EXPECT_EQ(shot.pixel(5, 10), qRgb(0, 0, 0));
        EXPECT_EQ(shot.pixel(5, 11), qRgb(255, 255, 255));
        // The click lands at 4, 6 inside the static, but the dialog has to receive it in its own
        // coordinates. For a static at 18, 6 that would be 22, 12.
        QPoint at = w->geometry().topLeft() + QPoint(4, 6);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
        ASSERT_EQ(mouse.size(), 2u);
        EXPECT_EQ(mouse[0].Msg, uint32_t(WM_LBUTTONDOWN));
        EXPECT_EQ(mouse[0].WParam, uint64_t(MK_LBUTTON));
        // The position is packed into one value, x in the low word and y in the high one.
        EXPECT_EQ(LoWord(mouse[0].LParam), at.x());
        EXPECT_EQ(HiWord(mouse[0].LParam), at.y());
        EXPECT_EQ(d->CursorPos(), (Point{at.x(), at.y()}));
        static_cast<QDialog*>(modal)->reject();
    });
    d->Execute();
}

// ---- Message boxes -------------------------------------------------------------------

TEST_F(QtDialogTest, MessageBoxesHaveTheStylesButtonsAndAnswers) {
    struct Case {
        uint32_t style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        // The answer is the window system's id, not Qt's button. Save and Discard therefore come
        // back as IDYES and IDNO, and a caller can treat the question as a plain yes, no or
        // cancel.
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONHAND, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, IDYES},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, IDNO},
        {MB_OKCANCEL | MB_ICONASTERISK, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Cancel, IDCANCEL},
        {MB_YESNOCANCEL, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::No, IDNO},
        // The question about unsaved changes: Save, Don't save, Cancel.
        {MB_SAVECHANGES | MB_ICONQUESTION, QMessageBox::Question,
         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save, IDYES},
        {MB_SAVECHANGES | MB_ICONQUESTION, QMessageBox::Question,
         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Discard, IDNO},
        {MB_SAVECHANGES | MB_ICONQUESTION, QMessageBox::Question,
         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel, IDCANCEL},
    };
    for (const Case& k : cases) {
        // Arranged afresh for each case, just before the box that it answers. The press is what
        // lets MessageBox return.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Orvik 2.0 Confirmation"));
            EXPECT_EQ(box->text(), QStringLiteral("Are you sure you want to cancel\nthe current operation and quit ?"));
            EXPECT_EQ(box->icon(), k.icon);
            EXPECT_EQ(box->standardButtons(), k.buttons);
            QTest::mouseClick(box->button(k.press), Qt::LeftButton);
        });
        int answer = MessageBox(nullptr, "Are you sure you want to cancel\nthe current operation and quit ?",
                                "Orvik 2.0 Confirmation", k.style);
        EXPECT_EQ(answer, k.answer) << k.style;
    }
}

// ---- File dialogs ------------------------------------------------------------------------

namespace {

// The second and third entries have the same patterns, so only the index can tell which was
// chosen; neither the extension nor the pattern would do.
std::vector<FileFilter> Filters() {
    return {{"JPEG (*.jpg)", "*.jpg"}, {"Windows (*.bmp,*.dib)", "*.bmp;*.dib"}, {"OS/2 (*.bmp,*.dib)", "*.bmp;*.dib"},
            {"GIF 87a (*.gif)", "*.gif"}, {"TARGA (*.tga)", "*.tga"}};
}

struct TempDir {
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvik-qt-files-XXXXXX").string();
        // mkdtemp writes the name it picked over the six X characters, so it needs a writable
        // buffer with its own terminating zero.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data());
    }
    ~TempDir() {
        // With an error code remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

}  // namespace

TEST_F(QtDialogTest, SaveDialogTakesTheRequestAndReturnsPathAndFilter) {
    TempDir dir;
    FileDialogRequest r;
    r.Title = "Save As";
    r.Filters = Filters();
    // Counted from 1, so 3 is the OS/2 entry.
    r.FilterIndex = 3;
    r.InitialDir = dir.path;
    r.FileName = "*.bmp";
    r.OverwritePrompt = true;
    WhenModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Save As"));
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(d->defaultSuffix().isEmpty());
        // Both sides are resolved first, because the temporary directory may be reached through a
        // symbolic link and the same folder then has two spellings.
        EXPECT_EQ(QFileInfo(d->directory().absolutePath()).canonicalFilePath(),
                  QFileInfo(QString::fromStdString(dir.path)).canonicalFilePath());
        QStringList filters = d->nameFilters();
        ASSERT_EQ(filters.size(), 5);
        // The request separates patterns with semicolons and Qt with spaces, so the text in
        // brackets has to be rewritten.
        EXPECT_EQ(filters[1], QStringLiteral("Windows (*.bmp *.dib)"));
        // The combo and the name box are found by the object names Qt gives them inside its own
        // file dialog; a native dialog would not have these widgets.
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentIndex(), 2);   // the 1-based index 3
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("*.bmp"));
        // Confirming a pattern filters the list and keeps the dialog up.
        static_cast<QDialog*>(d)->accept();
        EXPECT_TRUE(d->isVisible());
        name->setText(QStringLiteral("out.gif"));
        // Entry 3 counted from 0 is the GIF filter, which the request must report as 4.
        combo->setCurrentIndex(3);
        // QFileDialog makes accept protected while QDialog has it public, so the call goes through
        // the base class.
        static_cast<QDialog*>(d)->accept();
    });
    ASSERT_TRUE(GetSaveFileName(r));
    EXPECT_EQ(std::filesystem::path(r.FileName).filename(), "out.gif");
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(r.FileName).parent_path()),
              std::filesystem::canonical(dir.path));
    EXPECT_EQ(r.FilterIndex, 4);
}

TEST_F(QtDialogTest, OpenDialogCancelledReturnsFalse) {
    TempDir dir;
    std::ofstream(dir.path + "/a.tga") << "x";
    FileDialogRequest r;
    r.Title = "Open";
    r.Filters = Filters();
    r.FilterIndex = 5;
    r.InitialDir = dir.path;
    r.FileName = "*.tga";
    r.FileMustExist = true;
    WhenModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        // Enter on a pattern in the name box filters the list by it.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("a*"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        auto* model = d->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The typed pattern replaces the *.tga of the request in the file list, and the dialog
        // stays open for a choice.
        EXPECT_EQ(model->nameFilters(), QStringList{QStringLiteral("a*")});
        d->reject();
    });
    EXPECT_FALSE(GetOpenFileName(r));
    // After a cancel the filter index is still the one passed in, and the same request is used
    // again for the second dialog.
    EXPECT_EQ(r.FilterIndex, 5);

    WhenModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        d->selectFile(QString::fromStdString(dir.path + "/a.tga"));
        // Before the folder's listing has arrived (a busy machine) the
        // selection leaves the name box empty and Open finds no file; the
        // whole name typed into the box is what a user's Open always has.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(dir.path + "/a.tga"));
        static_cast<QDialog*>(d)->accept();
    });
    // The file was created above, so FileMustExist is met, and the full path typed in the box
    // comes back with the filter still at 5.
    ASSERT_TRUE(GetOpenFileName(r));
    EXPECT_EQ(std::filesystem::path(r.FileName).filename(), "a.tga");
    EXPECT_EQ(r.FilterIndex, 5);
}

// The Qt backend's native window: the menu bar mirrored from the menu
// resources, WM_INITMENU before a popup opens, the surface shown with only
// its changed parts copied, window scroll bars, input turned into messages,
// closing through CanClose, and the geometry the class library computes.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "platform/dialog.h"
#include "platform/resources.h"
#include "qt_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

// Walks the mirrored bar beside the model it came from.
void ExpectMirrors(const QList<QAction*>& actions, const Menu& model, const std::string& where) {
    // A failed ASSERT leaves this call alone, so one popup of the wrong length ends its own
    // comparison while the caller goes on with the next item. It must come first, because the loop
    // indexes actions by the model's count.
    ASSERT_EQ(actions.size(), qsizetype(model.Items.size())) << where;
    for (size_t i = 0; i < model.Items.size(); ++i) {
        const MenuItem& item = model.Items[i];
        QAction* a = actions[qsizetype(i)];
        // The path grows by an index and a text at each level, so a failure deep in a popup names
        // the whole way down to it.
        std::string at = where + "/" + std::to_string(i) + " " + item.Text;
        EXPECT_EQ(a->isSeparator(), item.Separator) << at;
        // For a separator the kind is all that counts; its text, shortcut and popup are not
        // compared.
        if (item.Separator) continue;
        EXPECT_EQ(a->text().toStdString(), item.Text) << at;
        // Accelerators are translated by the main loop only: no item may
        // carry a shortcut Qt would act on by itself.
        EXPECT_TRUE(a->shortcut().isEmpty()) << at;
        EXPECT_EQ(a->menu() != nullptr, bool(item.Popup)) << at;
        // A mismatch on the line above doesn't stop the loop, so both pointers are tested again
        // before the recursion uses them.
        if (item.Popup && a->menu()) ExpectMirrors(a->menu()->actions(), *item.Popup, at);
    }
}

// The presses of Shift, Control and Alt themselves, which come first.
std::vector<Message> WithoutModifierKeys(std::vector<Message> in) {
    // Key-down and key-up messages of the three modifiers are dropped and the rest keep their
    // order. The message is tested along with the value because the WM_CHAR of Ctrl+R also carries
    // 0x12, and that one has to stay.
    std::vector<Message> out;
    for (const Message& m : in)
        if (!((m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP) && (m.WParam == VK_SHIFT || m.WParam == VK_CONTROL || m.WParam == 0x12)))
            out.push_back(m);
    return out;
}

class MenuWindow : public RecordingWindow {
public:
    // Set in the constructor, so the menu name is in place before a test calls Create.
    MenuWindow() { Attr.MenuName = "ORVIK_MAIN"; }
};

class QtWindowTest : public QtTest {};

}  // namespace

TEST_F(QtWindowTest, MenuBarMirrorsTheMenuResource) {
    MenuWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    QMenuBar* bar = Native(w)->MenuBar();
    // A second copy is loaded from the resource, so the bar is compared with the resource itself
    // and not with the window's own menu.
    auto model = LoadMenuResource("ORVIK_MAIN");
    ASSERT_TRUE(model);
    ExpectMirrors(bar->actions(), *model, "ORVIK_MAIN");
    EXPECT_TRUE(bar->isVisible());
    // A native bar would be drawn outside the widget, while the geometry test below counts on the
    // bar taking the top strip of the window.
    EXPECT_FALSE(bar->isNativeMenuBar());
}

TEST_F(QtWindowTest, AcceleratorKeysOfMenuItemsDoNotTriggerTheItems) {
    MenuWindow w;
    w.Listen({WM_COMMAND, WM_KEYDOWN});
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    QAction* copy = FindAction(Native(w)->MenuBar()->actions(), QStringLiteral("&Copy\tCtr+Ins"));
    ASSERT_NE(copy, nullptr);
    int triggered = 0;
    QObject::connect(copy, &QAction::triggered, [&] { ++triggered; });
    // The item's text names this key after its tab. The click goes to the client widget, and what
    // should come of it is a plain key message for the main loop to translate.
    QTest::keyClick(Native(w)->Client(), Qt::Key_Insert, Qt::ControlModifier);
    std::vector<Message> queued = WithoutModifierKeys(TakeQueued());
    EXPECT_EQ(triggered, 0);
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.front().Msg, uint32_t(WM_KEYDOWN));
    EXPECT_EQ(queued.front().WParam, uint64_t(VK_INSERT));
    // A WM_COMMAND here would run the command twice, once from the menu item and once from the
    // accelerator table.
    for (const Message& m : queued) EXPECT_NE(m.Msg, uint32_t(WM_COMMAND));
}

TEST_F(QtWindowTest, ActionPostsItsCommand) {
    MenuWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    QAction* exit = FindAction(Native(w)->MenuBar()->actions(), QStringLiteral("E&xit"));
    ASSERT_NE(exit, nullptr);
    // trigger() fires the action without opening its popup, so WM_COMMAND is the single message
    // expected in the queue.
    exit->trigger();
    std::vector<Message> queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Window, &w);
    EXPECT_EQ(queued[0].Msg, uint32_t(WM_COMMAND));
    EXPECT_EQ(queued[0].WParam, uint64_t(CM_EXIT));
    // A menu command carries 0 here; the accelerator test further down expects kFromAccelerator in
    // the same place.
    EXPECT_EQ(queued[0].LParam, 0);
}

// The program relabels, greys and checks items in WM_INITMENU without
// redrawing the bar; the popup that opens must show the new state, with the
// same actions (the popup Qt is about to show stays valid).
TEST_F(QtWindowTest, InitMenuRunsBeforeAPopupOpensAndItsChangesShow) {
    MenuWindow w;
    int inits = 0;
    w.OnMessage(WM_INITMENU, [&](uint64_t, int64_t) {
        ++inits;
        Menu* m = w.GetMenu();
        // With MF_BYPOSITION the 6 is an index into the third popup. The two calls below leave
        // that flag out, so their numbers are command ids, looked up from the top of the menu and
        // reaching items in other popups.
        ModifyMenu(*m->SubMenu(2), 6, MF_BYPOSITION | MF_POPUP, "&Fit on load:\tto Shrink");
        EnableMenuItem(*m, 24334, MF_GRAYED);
        CheckMenuItem(*m, 1025, MF_CHECKED);
        return int64_t(0);
    });
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    QMenuBar* bar = Native(w)->MenuBar();
    // These pointers are taken before the handler has run and used again after it, which is how
    // the test tells an update in place from a rebuild.
    QMenu* options = bar->actions()[2]->menu();
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_TRUE(options && file);
    QAction* fit = options->actions()[6];
    QAction* saveAs = FindAction(file->actions(), QStringLiteral("Save &as..."));
    QAction* autoResize = FindAction(options->actions(), QStringLiteral("&Auto-resize"));
    ASSERT_TRUE(saveAs && autoResize);
    EXPECT_TRUE(saveAs->isEnabled());
    // Creating and showing the window must not count as opening a menu.
    EXPECT_EQ(inits, 0);

    // popup() returns without waiting for the menu to close, unlike exec(), so the test can go on
    // to look at the open menu.
    options->popup(Native(w)->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(ProcessUntil([&] { return options->isVisible(); }));
    EXPECT_EQ(inits, 1);
    // The same pointer at the same index shows that the action was changed and not replaced.
    EXPECT_EQ(options->actions()[6], fit);
    EXPECT_EQ(fit->text(), QStringLiteral("&Fit on load:\tto Shrink"));
    // This item sits in the first popup while the third one was opened, so the update has to cover
    // the whole bar.
    EXPECT_FALSE(saveAs->isEnabled());
    EXPECT_TRUE(autoResize->isChecked());
    // An open popup grabs mouse and keyboard, so it is closed before the window goes.
    options->hide();
}

// A busy menu is another shape (one item on the bar itself); the bar is
// rebuilt for it and again for the full menu.
TEST_F(QtWindowTest, BusyMenuReplacesTheBarAndPostsCancel) {
    MenuWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    QMenuBar* bar = Native(w)->MenuBar();
    // The new bar is checked with no event processing in between, so the rebuild has to be done
    // when AssignMenu returns. The QMenuBar itself has to survive it, as the test keeps using the
    // same pointer.
    w.AssignMenu("LOAD_MENU");
    ASSERT_EQ(bar->actions().size(), 1);
    QAction* cancel = bar->actions()[0];
    EXPECT_EQ(cancel->text(), QStringLiteral("&Loading (click here to cancel)..."));
    // With no popup behind it, a click on the bar item is the command itself.
    EXPECT_EQ(cancel->menu(), nullptr);
    cancel->trigger();
    std::vector<Message> queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Msg, uint32_t(WM_COMMAND));
    EXPECT_EQ(queued[0].WParam, 1058u);

    w.AssignMenu("ORVIK_MAIN");
    ProcessQt();
    ExpectMirrors(bar->actions(), *LoadMenuResource("ORVIK_MAIN"), "restored");
}

// Every load swaps the bar for a busy menu and back: the old menus go.
TEST_F(QtWindowTest, RebuildingTheBarKeepsNoOldMenus) {
    MenuWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    // Ordinary event processing can leave deleteLater() objects waiting, so they are flushed by
    // name. Otherwise objects already due to go would be counted in the starting numbers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // findChildren searches the whole tree below the window, so nested popups and their actions
    // are counted as well.
    const qsizetype menus = Native(w)->findChildren<QMenu*>().size();
    const qsizetype actions = Native(w)->findChildren<QAction*>().size();
    // Each round ends on the menu it began with, so the counts must come out equal; a single menu
    // left behind per round would add five.
    for (int i = 0; i < 5; ++i) {
        w.AssignMenu("LOAD_MENU");
        w.AssignMenu("ORVIK_MAIN");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Native(w)->findChildren<QMenu*>().size(), menus);
    EXPECT_EQ(Native(w)->findChildren<QAction*>().size(), actions);
}

// The renamed popups of a narrow picture are the same shape: updated in place.
TEST_F(QtWindowTest, RenamedPopupsKeepTheirMenus) {
    MenuWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    QMenuBar* bar = Native(w)->MenuBar();
    QMenu* before = bar->actions()[1]->menu();
    // Only the texts change: the number of items and the popups behind them stay, which is what
    // lets the bar keep its QMenu objects.
    static const char* const titles[] = {"&F", "&E", "&O", "&H"};
    for (int i = 0; i < 4; ++i) ModifyMenu(*w.GetMenu(), i, MF_BYPOSITION | MF_POPUP, titles[i]);
    // ModifyMenu was called on the window's menu; after this call the bar must agree with it, with
    // no events processed first.
    w.DrawMenuBar();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->actions()[i]->text().toStdString(), titles[i]);
    EXPECT_EQ(bar->actions()[1]->menu(), before);
    // The popup kept its items too, and was not emptied by the new title.
    EXPECT_EQ(before->actions().size(), qsizetype(w.GetMenu()->SubMenu(1)->Items.size()));
}

// ---- The surface -----------------------------------------------------------------

namespace {

// Paints through the GDI: a background fill, a 24-bit DIB of 3 x 2 pixels
// with bottom-up rows padded to 4 bytes, and a copy line.
class PaintingWindow : public TWindow {
public:
    PaintingWindow() : TWindow(nullptr, "Paint") {}
    void Paint(TDC& dc, bool, PaintStruct&) override {
        ++Paints;
        // The right and bottom edges are not filled: 39,29 is the last pixel of this colour.
        dc.FillRect({0, 0, 40, 30}, MakeColor(10, 20, 30));
        BITMAPINFOHEADER h;
        h.biWidth = 3;
        h.biHeight = 2;
        h.biBitCount = 24;
        // Bottom row first: blue, green, red per pixel, rows of 12 bytes.
        static const uint8_t bits[24] = {
            0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,            // bottom: red, green, blue
            255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,      // top: white, black, grey
        };
        // Drawn at 5,6 from source corner 0,0, with two rows starting at row 0. As the first row
        // in memory is the bottom one, its first pixel (0, 0, 255: red) lands at 5,7 and the white
        // one of the second row at 5,6.
        dc.SetDIBitsToDevice(5, 6, 3, 2, 0, 0, 0, 2, bits, &h, DIB_RGB_COLORS);
        dc.SetPen({MakeColor(255, 255, 0), 1});
        dc.MoveTo(0, 20);
        // The end point is left out, so pixels 0 to 9 are drawn and 10,20 keeps the background.
        dc.LineTo(10, 20);
    }
    // Counts the calls of Paint, so that a test can tell one repaint from two.
    int Paints = 0;
};

// qRgb sets alpha to 255, so the comparisons below take in the alpha of the grabbed pixels too.
QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

}  // namespace

TEST_F(QtWindowTest, SurfacePaintedThroughTheGdiShowsInTheWidget) {
    PaintingWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    ProcessQt();
    QImage shot = Native(w)->Client()->grab().toImage();
    ASSERT_GE(shot.width(), 40);
    // The points lie on edges, where being off by one shows: the last filled pixel, both rows of
    // the bitmap, the pixel just right of it (8,6), and the line's last pixel and the one after
    // it. 45,35 is outside the fill and shows the window's own grey.
    struct Probe { int x, y; QRgb want; } probes[] = {
        {0, 0, Rgb(10, 20, 30)},     {39, 29, Rgb(10, 20, 30)},
        {5, 6, Rgb(255, 255, 255)},  {6, 6, Rgb(0, 0, 0)},     {7, 6, Rgb(128, 128, 128)},
        {5, 7, Rgb(255, 0, 0)},      {6, 7, Rgb(0, 255, 0)},   {7, 7, Rgb(0, 0, 255)},
        {8, 6, Rgb(10, 20, 30)},     {0, 20, Rgb(255, 255, 0)}, {9, 20, Rgb(255, 255, 0)},
        {10, 20, Rgb(10, 20, 30)},   {45, 35, Rgb(192, 192, 192)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shot.pixel(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST_F(QtWindowTest, OnlyTheChangedPartIsCopiedToTheScreen) {
    PaintingWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    ProcessQt();
    // Taking the region also empties it, so what was painted while the window was being shown
    // doesn't count below.
    Native(w)->Client()->TakePaintedRegion();
    {
        // The inner block lets go of the DC before Qt gets to handle any events.
        auto dc = w.GetDC();
        dc->FillRect({50, 60, 62, 65}, MakeColor(1, 2, 3));
    }
    // The condition never holds, so events are handled for the whole waiting time, and a late
    // extra repaint would be noticed too.
    ProcessUntil([&] { return false; }, 50);
    // Read before the grab below, because grab() paints the widget again and would add to the
    // region.
    QRegion painted = Native(w)->Client()->TakePaintedRegion();
    // The fill runs from 50,60 up to but not including 62,65, which makes 12 by 5 pixels; anything
    // larger means more was copied than changed.
    EXPECT_EQ(painted, QRegion(50, 60, 12, 5));
    // Pixel 3,3 counts from the grabbed corner, so it is 53,63 in the client area.
    EXPECT_EQ(Native(w)->Client()->grab(QRect(50, 60, 12, 5)).toImage().pixel(3, 3), Rgb(1, 2, 3));
}

// A window paints once as it first shows, and its view gaining or losing
// the keyboard repaints nothing: each would be a whole copy to the screen.
TEST_F(QtWindowTest, ShowingPaintsOnceAndTheFocusRepaintsNothing) {
    // The platform's frame, learnt from a first window, is given to the
    // window beforehand, so that its arrival resizes nothing.
    Rect frame;
    {
        RecordingWindow first;
        first.Create();
        first.ShowWindow(SW_SHOWNORMAL);
        Pump();
        frame = first.FrameExtents();
    }
    PaintingWindow w;
    w.Create();
    w.SetFrameExtents(frame.left, frame.top, frame.right, frame.bottom);
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    ProcessUntil([&] { return false; }, 50);
    // Qt's events may have put new messages in the queue. This second round handles them, so a
    // second paint would be counted here and not missed.
    Pump();
    EXPECT_EQ(w.Paints, 1);
    QWidget* view = Native(w)->Client();
    Native(w)->Client()->TakePaintedRegion();
    // Out and then in, so the view ends with the focus it started with. sendEvent delivers at once
    // and takes no ownership, which is why the event can live on the stack.
    for (QEvent::Type t : {QEvent::FocusOut, QEvent::FocusIn}) {
        QFocusEvent e(t, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(view, &e);
    }
    ProcessUntil([&] { return false; }, 50);
    EXPECT_TRUE(Native(w)->Client()->TakePaintedRegion().isEmpty());
    // The empty region shows that nothing was copied to the screen, and this count that the window
    // was not asked to paint either.
    EXPECT_EQ(w.Paints, 1);
}

// ---- Scroll bars ---------------------------------------------------------------------

TEST_F(QtWindowTest, ScrollBarsFollowTheWindowAndReportActions) {
    RecordingWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    QScrollBar* v = Native(w)->VerticalBar();
    QScrollBar* h = Native(w)->HorizontalBar();
    EXPECT_FALSE(v->isVisible());
    // The range is what makes a bar appear; the horizontal one has none and stays hidden.
    w.SetScrollRange(SB_VERT, 0, 50);
    w.SetScrollPos(SB_VERT, 5);
    ProcessQt();
    EXPECT_TRUE(v->isVisible());
    EXPECT_FALSE(h->isVisible());
    EXPECT_EQ(v->maximum(), 50);
    EXPECT_EQ(v->value(), 5);
    // The client area gave way to the bar, as the class library computed.
    Rect c = w.GetClientRect();
    EXPECT_EQ(Native(w)->Client()->size(), QSize(c.Width(), c.Height()));
    EXPECT_EQ(v->width(), GetSystemMetrics(SM_CXVSCROLL));
    // The bar starts at the very column where the client area ends, with no gap and no overlap.
    EXPECT_EQ(v->geometry().left(), c.Width());

    // Qt's Add actions raise the value, which for a vertical bar means down.
    struct Case { QAbstractSlider::SliderAction action; int code; } cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN}, {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
        {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},   {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
        {QAbstractSlider::SliderToMinimum, SB_TOP},          {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
    };
    for (const Case& k : cases) {
        v->triggerAction(k.action);
        std::vector<Message> queued = TakeQueued();
        ASSERT_EQ(queued.size(), 2u) << k.code;
        // The action comes as a message whose low word is the code, followed by a second one that
        // ends it.
        EXPECT_EQ(queued[0].Msg, uint32_t(WM_VSCROLL));
        EXPECT_EQ(LoWord(int64_t(queued[0].WParam)), k.code);
        // A step by key or by program ends at once.
        EXPECT_EQ(LoWord(int64_t(queued[1].WParam)), SB_ENDSCROLL);
        // The class library moves the thumb, not the bar itself.
        EXPECT_EQ(v->value(), 5);
    }
    // Holding the slider down makes the move a drag: one SB_THUMBTRACK and no end message until it
    // is let go.
    v->setSliderDown(true);
    v->setSliderPosition(20);
    std::vector<Message> queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(LoWord(int64_t(queued[0].WParam)), SB_THUMBTRACK);
    EXPECT_EQ(HiWord(int64_t(queued[0].WParam)), 20);
    // The position travels twice, in bits 16 to 31 as Windows has it and again whole from bit 32
    // up. For 20 the value is the code plus 20 << 16 plus 20 << 32.
    EXPECT_EQ(queued[0].WParam >> 32, 20u);
    v->setSliderDown(false);
    queued = TakeQueued();
    // Letting go reports the final position first and then the end of the scroll.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(LoWord(int64_t(queued[0].WParam)), SB_THUMBPOSITION);
    EXPECT_EQ(LoWord(int64_t(queued[1].WParam)), SB_ENDSCROLL);

    // With the mouse on an arrow the action lasts until the button comes up.
    QPoint arrow(v->width() / 2, v->height() - 3);
    // The point is centred and three pixels above the bottom edge, on the arrow that scrolls down.
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, arrow);
    queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(LoWord(int64_t(queued[0].WParam)), SB_LINEDOWN);
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, arrow);
    queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(LoWord(int64_t(queued[0].WParam)), SB_ENDSCROLL);

    // A picture taller than 16 bits of thumb: the whole position comes along.
    w.SetScrollRange(SB_VERT, 0, 40000);
    ProcessQt();
    v->setSliderDown(true);
    // 39000 is more than 32767, the largest signed 16-bit number, so the check is made on the
    // upper half of the value.
    v->setSliderPosition(39000);
    queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].WParam >> 32, 39000u);
    v->setSliderDown(false);
    // The messages of letting go were checked above; here they are just taken out of the queue.
    TakeQueued();

    // An empty range hides the bar again, and the client area gets its width back.
    w.SetScrollRange(SB_VERT, 0, 0);
    ProcessQt();
    EXPECT_FALSE(v->isVisible());
    EXPECT_EQ(Native(w)->Client()->width(), w.GetClientRect().Width());
}

// ---- Input ------------------------------------------------------------------------------

TEST_F(QtWindowTest, MouseInputBecomesMessagesInClientPixels) {
    RecordingWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    QWidget* client = Native(w)->Client();
    QTest::mousePress(client, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseMove(client, QPoint(30, 25));
    QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, QPoint(31, 26));
    QTest::mousePress(client, Qt::RightButton, Qt::ControlModifier, QPoint(3, 4));
    QTest::mouseRelease(client, Qt::RightButton, Qt::NoModifier, QPoint(3, 4));
    std::vector<Message> queued = TakeQueued();
    // The key mask is the state after the event: a press includes its own button and a release
    // doesn't. Shift was given with the press alone, so the move carries just MK_LBUTTON.
    struct Want { uint32_t msg; uint64_t keys; int x, y; } want[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 10, 20},
        {WM_MOUSEMOVE, MK_LBUTTON, 30, 25},
        {WM_LBUTTONUP, 0, 31, 26},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 3, 4},
        {WM_RBUTTONUP, 0, 3, 4},
    };
    // Each mouse message comes after a WM_SETCURSOR for the client area.
    ASSERT_EQ(queued.size(), 2 * std::size(want));
    // The queue is read in pairs, the cursor message at 2i and the mouse message at 2i + 1, ten
    // messages for five events.
    for (size_t i = 0; i < std::size(want); ++i) {
        const Message& cursor = queued[2 * i];
        const Message& mouse = queued[2 * i + 1];
        EXPECT_EQ(cursor.Msg, uint32_t(WM_SETCURSOR)) << i;
        EXPECT_EQ(LoWord(cursor.LParam), HTCLIENT) << i;
        // The high word of WM_SETCURSOR names the mouse message that follows it.
        EXPECT_EQ(uint32_t(HiWord(cursor.LParam)), want[i].msg) << i;
        EXPECT_EQ(mouse.Msg, want[i].msg) << i;
        EXPECT_EQ(mouse.WParam, want[i].keys) << i;
        // x is in the low word and y in the high one: 10,20 comes as 20 * 65536 + 10 = 1310730.
        EXPECT_EQ(LoWord(mouse.LParam), want[i].x) << i;
        EXPECT_EQ(HiWord(mouse.LParam), want[i].y) << i;
    }
}

TEST_F(QtWindowTest, KeysBecomeKeyDownAndCharacterMessages) {
    RecordingWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int vk;
        // The modifiers held: 1 for Control, 2 for Shift, 4 for Alt, added up, so Ctrl+Shift+S
        // gives 3.
        int64_t flags;
        // The WM_CHAR values expected after the key, empty for keys without a character. Control
        // with a letter keeps the low five bits: 'R' is 0x52 and gives 0x12.
        std::vector<uint64_t> chars;
    } cases[] = {
        {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT, 0, {}},
        {Qt::Key_Home, Qt::ControlModifier, VK_HOME, 1, {}},
        {Qt::Key_Insert, Qt::ShiftModifier, VK_INSERT, 2, {}},
        {Qt::Key_Delete, Qt::ControlModifier, VK_DELETE, 1, {}},
        {Qt::Key_Left, Qt::NoModifier, VK_LEFT, 0, {}},
        {Qt::Key_R, Qt::ControlModifier, 'R', 1, {0x12}},
        {Qt::Key_C, Qt::ControlModifier, 'C', 1, {0x03}},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 'S', 3, {0x13}},
        {Qt::Key_A, Qt::NoModifier, 'A', 0, {'a'}},
        {Qt::Key_Tab, Qt::NoModifier, VK_TAB, 0, {0x09}},
        {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE, 0, {0x1B}},
        {Qt::Key_F1, Qt::AltModifier, VK_F1, 4, {}},
    };
    QWidget* client = Native(w)->Client();
    for (const Case& k : cases) {
        // A press without its release, so the queue holds the key-down and its characters and
        // nothing of the key coming up.
        QTest::keyPress(client, k.key, k.mods);
        std::vector<Message> queued = WithoutModifierKeys(TakeQueued());
        ASSERT_EQ(queued.size(), 1 + k.chars.size()) << k.vk;
        EXPECT_EQ(queued[0].Msg, uint32_t(WM_KEYDOWN));
        EXPECT_EQ(queued[0].WParam, uint64_t(k.vk));
        EXPECT_EQ(queued[0].LParam, k.flags) << k.vk;
        for (size_t i = 0; i < k.chars.size(); ++i) {
            EXPECT_EQ(queued[1 + i].Msg, uint32_t(WM_CHAR));
            EXPECT_EQ(queued[1 + i].WParam, k.chars[i]) << k.vk;
        }
        QTest::keyRelease(client, k.key, k.mods);
        // Empties the queue of the release, so the next case starts with nothing in it.
        TakeQueued();
    }
    // Tab stayed a key of the view: the focus did not move away.
    EXPECT_TRUE(client->hasFocus() || !client->window()->isActiveWindow());
}

// The main loop translates the posted keys through the accelerator table.
TEST_F(QtWindowTest, AcceleratorsReachTheWindowThroughTheMainLoop) {
    TApplication app("test", "");
    app.MainWindow = std::make_unique<RecordingWindow>();
    // The application owns the window; this pointer is borrowed and good for as long as app keeps
    // it.
    auto* w = static_cast<RecordingWindow*>(app.MainWindow.get());
    w->Listen({WM_COMMAND});
    w->Create();
    w->ShowWindow(SW_SHOWNORMAL);
    app.HAccTable = LoadAcceleratorResource("OrvikMainAccel");
    Pump(&app);
    // Drops what creating and showing the window brought, so that Seen holds nothing but the
    // results of the keys.
    w->Seen.clear();
    QWidget* client = Native(*w)->Client();
    QTest::keyClick(client, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(client, Qt::Key_PageDown);
    QTest::keyClick(client, Qt::Key_End, Qt::ControlModifier);
    // The clicks above only queued key messages. Passing the application lets the loop find its
    // accelerator table.
    Pump(&app);
    std::vector<uint64_t> commands;
    for (const Message& m : w->Seen) {
        EXPECT_EQ(m.LParam, kFromAccelerator);
        commands.push_back(m.WParam);
    }
    // One command for each click, in the order typed: Ctrl+R, Page Down, Ctrl+End. A release that
    // was translated as well would show up as an extra entry.
    EXPECT_EQ(commands, (std::vector<uint64_t>{1030, 1084, 1065}));
}

// ---- Closing ---------------------------------------------------------------------------

namespace {
// Refuses to close until Allow is set, and counts how often it was asked.
class ClosingWindow : public RecordingWindow {
public:
    bool Allow = false;
    int Asked = 0;
    bool CanClose() override {
        ++Asked;
        return Allow;
    }
};
}  // namespace

TEST_F(QtWindowTest, ClosingTheNativeWindowAsksCanClose) {
    ClosingWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    // A QPointer turns null when its widget is destroyed, so it can be tested at the end without
    // touching a dead object.
    QPointer<QWidget> native = Native(w);
    native->close();
    EXPECT_TRUE(native->isVisible());
    EXPECT_EQ(w.Asked, 0);   // the queue decides, not the close event
    Pump();
    // One close request, one question; the refusal leaves both the window and its widget as they
    // were.
    EXPECT_EQ(w.Asked, 1);
    EXPECT_TRUE(w.Created());
    EXPECT_TRUE(native->isVisible());

    w.Allow = true;
    native->close();
    Pump();
    EXPECT_EQ(w.Asked, 2);
    EXPECT_FALSE(w.Created());
    // The handle is cleared at once, but the widget itself goes by a deferred delete, which has to
    // be flushed before the pointer can be seen to be null.
    EXPECT_EQ(w.NativeHandle, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(native.isNull());
}

// ---- Geometry and caption ------------------------------------------------------------------

TEST_F(QtWindowTest, GeometryIsTheClassLibrarysOuterRectangle) {
    MenuWindow w;
    w.Listen({WM_SIZE});
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    NativeWindow* n = Native(w);
    // The frame the class library uses is the one the platform drew.
    QRect inner = n->geometry(), outer = n->frameGeometry();
    Rect f = w.FrameExtents();
    EXPECT_EQ(f.left, inner.left() - outer.left());
    EXPECT_EQ(f.top, inner.top() - outer.top());
    // QRect's right() and bottom() are the last pixel inside, one less than left plus width; in a
    // difference of two of them that one cancels out.
    EXPECT_EQ(f.right, outer.right() - inner.right());
    EXPECT_EQ(f.bottom, outer.bottom() - inner.bottom());

    w.SetWindowPos(100, 80, 300, 200, SWP_NOZORDER);
    ProcessQt();
    f = w.FrameExtents();
    // The position given is that of the frame, so the content is set in by it. A frame of 4 at the
    // sides and bottom and 24 on top would give 104,104 and 292 by 172.
    EXPECT_EQ(n->geometry(), QRect(100 + f.left, 80 + f.top, 300 - f.left - f.right, 200 - f.top - f.bottom));
    Rect c = w.GetClientRect();
    EXPECT_EQ(n->Client()->size(), QSize(c.Width(), c.Height()));
    EXPECT_EQ(n->Client()->y(), GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(n->MenuBar()->height(), GetSystemMetrics(SM_CYMENU));
    // The surface has to keep the size of the client area, or painting and display would no longer
    // match.
    EXPECT_EQ(w.GetSurface().Width(), c.Width());

    // A resize by the user (or the window manager) reaches the class
    // library as a new outer rectangle and a WM_SIZE.
    w.Seen.clear();
    // Qt's resize sets the size without the frame, so the outer rectangle grows by the frame and
    // the client area loses the height of the menu bar.
    n->resize(350, 260);
    ProcessQt();
    Rect r = w.GetWindowRect();
    EXPECT_EQ(r.Width(), 350 + f.left + f.right);
    EXPECT_EQ(r.Height(), 260 + f.top + f.bottom);
    c = w.GetClientRect();
    EXPECT_EQ(c.Width(), 350);
    EXPECT_EQ(c.Height(), 260 - GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(n->Client()->size(), QSize(c.Width(), c.Height()));
    ASSERT_FALSE(w.Seen.empty());
    // The last message is the one checked, as a resize may arrive in more than one step.
    EXPECT_EQ(w.Seen.back().Msg, uint32_t(WM_SIZE));
    EXPECT_EQ(LoWord(w.Seen.back().LParam), c.Width());
    EXPECT_EQ(HiWord(w.Seen.back().LParam), c.Height());
    EXPECT_EQ(w.GetSurface().Height(), c.Height());
}

TEST_F(QtWindowTest, CaptionIsShownAsWritten) {
    RecordingWindow w("Orvik 2.0");
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    ProcessQt();
    EXPECT_EQ(Native(w)->windowHandle()->title(), QStringLiteral("Orvik 2.0"));
    // Qt takes [*] in a widget's title as the place of its "modified" mark and leaves it out. The
    // title is therefore read from the QWindow, which has the text actually handed to the
    // platform.
    w.SetCaption("Orvik 2.0 - a [*] b.bmp: 3x2x16.7 Million");
    ProcessQt();
    EXPECT_EQ(Native(w)->windowHandle()->title(), QStringLiteral("Orvik 2.0 - a [*] b.bmp: 3x2x16.7 Million"));
}

TEST_F(QtWindowTest, CursorFollowsTheClassLibrary) {
    RecordingWindow w;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    // The call names no window, yet the client widget has to show the new shape at once, without
    // any events being handled.
    SetCursor(CursorId::Wait);
    EXPECT_EQ(Native(w)->Client()->cursor().shape(), Qt::WaitCursor);
    SetCursor(CursorId::Arrow);
    EXPECT_EQ(Native(w)->Client()->cursor().shape(), Qt::ArrowCursor);
}

// ---- States --------------------------------------------------------------------------------

TEST_F(QtWindowTest, ActivationReachesTheWindow) {
    RecordingWindow w;
    w.Listen({WM_ACTIVATE});
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Native(w)->activateWindow();
    // Activation is up to the window system and comes later, so the test waits for the message.
    ASSERT_TRUE(ProcessUntil([&] { return !w.Seen.empty(); }));
    EXPECT_EQ(LoWord(int64_t(w.Seen.back().WParam)), WA_ACTIVE);
}

TEST_F(QtWindowTest, MinimizingAndRestoringByTheUserSendSizeMessages) {
    RecordingWindow w;
    w.Listen({WM_SIZE});
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    Pump();
    Rect before = w.GetWindowRect();
    w.Seen.clear();
    // Called on the Qt window and not through the class library, as when the user does it; the
    // library must learn of it from Qt's events.
    Native(w)->showMinimized();
    ProcessQt();
    EXPECT_TRUE(w.IsIconic());
    ASSERT_FALSE(w.Seen.empty());
    EXPECT_EQ(w.Seen.back().WParam, uint64_t(SIZE_MINIMIZED));
    // A minimized window has no client area, so its rectangle is empty.
    EXPECT_TRUE(w.GetClientRect().Empty());

    w.Seen.clear();
    Native(w)->showNormal();
    ProcessQt();
    EXPECT_FALSE(w.IsIconic());
    // The outer rectangle must come through the round trip unchanged.
    EXPECT_EQ(w.GetWindowRect(), before);
    ASSERT_FALSE(w.Seen.empty());
    EXPECT_EQ(w.Seen.back().WParam, uint64_t(SIZE_RESTORED));
}

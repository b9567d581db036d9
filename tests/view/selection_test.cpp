// The selection rectangle: drags, clamping, automatic scrolling at the edge,
// the right button, the size title, the XOR outline; the cursor and the
// shared timer.
#include <gtest/gtest.h>

#include <vector>

#include "view/view_support.h"

using namespace plat;
using orvik_test::ShellTest;

namespace {

class SelectionTest : public ShellTest {
protected:
    void Down(int x, int y) { SendMessage(viewer, WM_LBUTTONDOWN, MK_LBUTTON, MakeLong(x, y)); }
    void Move(int x, int y, uint64_t keys = MK_LBUTTON) { SendMessage(viewer, WM_MOUSEMOVE, keys, MakeLong(x, y)); }
    void Up(int x, int y) { SendMessage(viewer, WM_LBUTTONUP, 0, MakeLong(x, y)); }
    void Drag(int x0, int y0, int x1, int y1) {
        Down(x0, y0);
        Move(x1, y1);
        Up(x1, y1);
    }
    // One tick of the 100 ms timer.
    void Tick() {
        backend->Advance(100);
        Pump();
    }
    std::vector<uint32_t> Snapshot() {
        Surface& s = viewer->GetSurface();
        std::vector<uint32_t> p;
        for (int32_t y = 0; y < s.Height(); ++y) p.insert(p.end(), s.Row(y), s.Row(y) + s.Width());
        return p;
    }
    void ExpectSelection(int32_t l, int32_t t, int32_t r, int32_t b) {
        EXPECT_EQ(viewer->HasSelection, 1);
        ExpectCorners(l, t, r, b);
    }
    // The anchor and the moving corner during a drag.
    void ExpectCorners(int32_t l, int32_t t, int32_t r, int32_t b) {
        EXPECT_EQ(viewer->SelLeft, l);
        EXPECT_EQ(viewer->SelTop, t);
        EXPECT_EQ(viewer->SelRight, r);
        EXPECT_EQ(viewer->SelBottom, b);
    }
    bool CropEnabled() {
        SendMessage(viewer, WM_INITMENU, 0, 0);
        return !(GetMenuState(*viewer->GetMenu(), 1039) & MF_GRAYED);
    }
};

TEST_F(SelectionTest, DragsInEveryDirectionGiveTheSameRectangle) {
    Show(300, 200);
    const int drags[][4] = {{10, 20, 110, 70}, {110, 70, 10, 20}, {110, 20, 10, 70}, {10, 70, 110, 20}};
    for (const auto& d : drags) {
        SCOPED_TRACE(testing::Message() << d[0] << "," << d[1] << " to " << d[2] << "," << d[3]);
        Drag(d[0], d[1], d[2], d[3]);
        ExpectSelection(10, 20, 110, 70);
        EXPECT_EQ(viewer->Selecting, 0);
        EXPECT_EQ(TWindow::GetCapture(), nullptr);
    }
    EXPECT_TRUE(CropEnabled());
}

TEST_F(SelectionTest, AClickOrAOneLineDragGivesNoSelection) {
    Show(300, 200);
    Drag(10, 20, 110, 70);
    for (auto [x, y] : {std::pair{50, 50}, std::pair{50, 90}, std::pair{90, 50}}) {
        Drag(50, 50, x, y);
        EXPECT_EQ(viewer->HasSelection, 0);
    }
    EXPECT_FALSE(CropEnabled());
}

TEST_F(SelectionTest, TheCornersAreClampedToThePicture) {
    Command(1025);   // AutoResize off: the client (472 x 276) is larger than the picture
    Show(100, 80);
    Drag(10, 10, 300, 200);
    ExpectSelection(10, 10, 99, 79);
    // The captured pointer may leave the window.
    Drag(50, 40, -20, -30);
    ExpectSelection(0, 0, 50, 40);
    Drag(50, 40, 5000, 5000);
    ExpectSelection(50, 40, 99, 79);
}

TEST_F(SelectionTest, AReleaseSeenOnlyAsAMoveEndsTheDrag) {
    Show(300, 200);
    Down(10, 20);
    Move(60, 50);
    Move(110, 70, 0);   // the button is no longer down
    EXPECT_EQ(viewer->Selecting, 0);
    ExpectSelection(10, 20, 110, 70);
}

TEST_F(SelectionTest, TheTitleShowsTheSizeWhileDragging) {
    Show(300, 200);
    Down(10, 20);
    EXPECT_EQ(viewer->Caption(), "(1x1)");
    Move(110, 70);
    EXPECT_EQ(viewer->Caption(), "(101x51)");
    Move(5, 10);
    EXPECT_EQ(viewer->Caption(), "(6x11)");
    viewer->InvalidateRect(nullptr, true);
    Pump();   // a paint during the drag leaves the size title alone
    EXPECT_EQ(viewer->Caption(), "(6x11)");
    Up(5, 10);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - picture.bmp: 300x200x16.7 Million");
}

TEST_F(SelectionTest, HoldingThePointerAtTheEdgeScrollsUntilTheRangeEnds) {
    Show(2000, 1500);
    const Rect c = Client();   // 1007 x 715, ranges 993 x 785, pages 255 x 182
    const long step = Active().XPage / 2;
    Down(500, 300);
    ExpectCorners(500, 300, 500, 300);
    Move(c.right - 1, 400);
    EXPECT_EQ(Active().XPos, step);
    EXPECT_EQ(viewer->SelRight, step + c.right - 1);
    long last = Active().XPos;
    int ticks = 0;
    while (Active().XPos < Active().XRange && ticks < 50) {
        Tick();
        ++ticks;
        EXPECT_EQ(Active().XPos, std::min(last + step, Active().XRange));
        last = Active().XPos;
    }
    EXPECT_EQ(Active().XPos, Active().XRange);
    EXPECT_EQ(Active().YPos, 0);
    EXPECT_EQ(viewer->SelRight, 1999);   // the rectangle grew with the view to the last column
    Tick();                              // at the end of the range nothing moves
    EXPECT_EQ(Active().XPos, Active().XRange);
    Up(c.right - 1, 400);
    ExpectSelection(500, 300, 1999, 400);
}

TEST_F(SelectionTest, ARightClickOutsideThrowsTheCornerToTheEdge) {
    Show(2000, 1500);
    Active().ScrollTo(500, 400);
    Down(300, 200);   // anchor at picture (800, 600)
    ExpectCorners(800, 600, 800, 600);
    SendMessage(viewer, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MakeLong(200, 300));   // inside: nothing
    EXPECT_EQ(viewer->SelRight, 800);
    EXPECT_EQ(Active().XPos, 500);

    // Left of the window, vertically inside: to column 0, scrolled so that
    // the corner's row comes to the top as far as the range allows.
    SendMessage(viewer, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MakeLong(-10, 300));
    EXPECT_EQ(viewer->SelRight, 0);
    EXPECT_EQ(viewer->SelBottom, 600);
    EXPECT_EQ(Active().XPos, 0);
    EXPECT_EQ(Active().YPos, 600);

    // Below and right of the window: the far corner, the scroller clamped.
    SendMessage(viewer, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MakeLong(Client().right + 5, Client().bottom + 5));
    EXPECT_EQ(viewer->SelRight, 1999);
    EXPECT_EQ(viewer->SelBottom, 1499);
    EXPECT_EQ(Active().XPos, Active().XRange);
    EXPECT_EQ(Active().YPos, Active().YRange);
}

TEST_F(SelectionTest, KeyboardScrollingMovesTheCornerWithTheView) {
    Show(2000, 1500);
    Down(100, 100);
    Move(200, 200);
    PostMessage(viewer, WM_KEYDOWN, VK_NEXT, 0);
    Pump();
    EXPECT_EQ(Active().YPos, Active().YPage);
    EXPECT_EQ(viewer->SelBottom, 200 + Active().YPage);
    Up(200, 200);
    ExpectSelection(100, 100, 200, 200 + Active().YPage);
}

TEST_F(SelectionTest, TheOutlineInvertsAndErasingRestoresEveryPixel) {
    Show(300, 200);
    const std::vector<uint32_t> clean = Snapshot();
    auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * size_t(Client().Width()) + size_t(x)]; };

    Drag(10, 20, 110, 70);
    const std::vector<uint32_t> outlined = Snapshot();
    // Every pixel of the outline, corners included, inverted once; nothing else.
    for (int y = 0; y < Client().Height(); ++y)
        for (int x = 0; x < Client().Width(); ++x) {
            bool onOutline = ((y == 20 || y == 70) && x >= 10 && x <= 110) || ((x == 10 || x == 110) && y >= 20 && y <= 70);
            ASSERT_EQ(at(outlined, x, y), onOutline ? at(clean, x, y) ^ 0xFFFFFF : at(clean, x, y)) << x << ", " << y;
        }

    // Repaints redraw just the parts of the outline inside their band.
    const Rect bands[] = {{0, 0, 300, 200}, {0, 0, 11, 200}, {10, 20, 11, 21}, {110, 70, 111, 71},
                          {50, 0, 51, 200}, {0, 45, 300, 46}, {105, 65, 200, 200}};
    for (const Rect& band : bands) {
        viewer->InvalidateRect(&band, true);
        Pump();
        ASSERT_EQ(Snapshot(), outlined) << band.left << "," << band.top << " " << band.right << "," << band.bottom;
    }
    // After minimizing, the first paint draws the whole outline once.
    viewer->ShowWindow(SW_SHOWMINIMIZED);
    viewer->ShowWindow(SW_RESTORE);
    Pump();
    EXPECT_EQ(viewer->RedrawSelection, 0);
    ASSERT_EQ(Snapshot(), outlined);

    // A new press erases the old outline; a click leaves no new one.
    Down(200, 150);
    Up(200, 150);
    EXPECT_EQ(viewer->HasSelection, 0);
    EXPECT_EQ(Snapshot(), clean);
}

TEST_F(SelectionTest, ThePressDoesNothingWithoutAPictureAndAdvancesASlideInABatch) {
    Down(10, 10);
    EXPECT_EQ(viewer->Selecting, 0);
    Show(300, 200);
    viewer->DropActive = 1;
    viewer->ManualAdvance = 1;
    viewer->SlideWaiting = 1;
    Down(10, 10);
    EXPECT_EQ(viewer->SlideWaiting, 0);
    EXPECT_EQ(viewer->Selecting, 0);
    // The right button is the cancel command of the batch.
    backend->Answers.push_back(IDNO);
    SendMessage(viewer, WM_RBUTTONDOWN, MK_RBUTTON, MakeLong(10, 10));
    ASSERT_FALSE(backend->Prompts.empty());
    EXPECT_EQ(backend->Prompts.back().Text, "Are you sure you want to cancel ?");
    viewer->DropActive = 0;
}

TEST_F(SelectionTest, TheTimerEndsASlidePauseWhenNoDragRuns) {
    viewer->SlideWaiting = 1;
    SendMessage(viewer, WM_TIMER, 1, 0);
    EXPECT_EQ(viewer->SlideWaiting, 0);
    // A drag starts the timer and its release stops it.
    Show(300, 200);
    Down(10, 10);
    Up(20, 20);
    backend->Advance(1000);
    Message m;
    bool timer = false;
    while (PeekMessage(m)) timer = timer || m.Msg == WM_TIMER;
    EXPECT_FALSE(timer);
}

TEST_F(SelectionTest, TheCursorIsTheWindowsOwnInTheClientArea) {
    viewer->WaitCursor();
    EXPECT_EQ(backend->Cursor, CursorId::Wait);
    backend->Cursor = CursorId::Arrow;
    EXPECT_EQ(SendMessage(viewer, WM_SETCURSOR, 0, MakeLong(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(backend->Cursor, CursorId::Wait);
    viewer->ArrowCursor();
    EXPECT_EQ(viewer->CursorHandle, CursorId::Arrow);
    EXPECT_EQ(backend->Cursor, CursorId::Arrow);
}

}  // namespace

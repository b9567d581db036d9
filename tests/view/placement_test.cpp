// The window on the screen: whatever the placement, a window that fits
// itself to a picture keeps its whole frame, as the window manager reports
// it, inside the usable desktop area (the screen less a panel): it is moved
// back inside, then made no larger than the area. Here the area is
// 1280 x 770 below a panel of 30 pixels, and the frame is a window
// manager's: 2 at the sides, 28 on top (caption included), 8 at the bottom.
#include <gtest/gtest.h>

#include "view/view_support.h"

using namespace plat;
using orvik_test::ShellTest;

namespace {

const Rect kDesk{0, 30, 1280, 800};

class PlacementTest : public ShellTest {
protected:
    void ConfigureBackend(HeadlessBackend& b) override { b.Desktop = kDesk; }
    void SetUp() override {
        ShellTest::SetUp();
        viewer->SetFrameExtents(2, 28, 2, 8);   // reported once the window is shown
    }
    ::testing::AssertionResult OnTheDesktop() {
        Rect r = Window();
        if (r.Intersect(kDesk) == r) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "window (" << r.left << ", " << r.top << ") - (" << r.right << ", "
                                             << r.bottom << ")";
    }
};

TEST_F(PlacementTest, EveryPlacementKeepsTheWholeFrameOnTheDesktop) {
    struct Picture {
        int32_t w, h;
    };
    const Picture pictures[] = {{100, 80}, {6000, 4000}, {6000, 50}, {50, 4000}, {1276, 716}};
    const int placements[] = {1063, 1064, 1065, 1066, 1067, 1072};
    for (const Picture& p : pictures)
        for (int command : placements) {
            SCOPED_TRACE(testing::Message() << p.w << " x " << p.h << ", command " << command);
            Command(command);
            Show(p.w, p.h);
            EXPECT_TRUE(OnTheDesktop());
            // The picture shows whole when the largest client area holds it
            // (1276 x 716: the desktop less the frame and the menu bar),
            // else every row and column can be scrolled to.
            Rect c = Client();
            EXPECT_EQ(Active().XRange + c.Width() >= p.w, true);
            EXPECT_EQ(Active().YRange + c.Height() >= p.h, true);
            if (p.w <= 1276 && p.h <= 716) {
                EXPECT_EQ(c.Width(), p.w);
                EXPECT_EQ(c.Height(), p.h);
            }
        }
}

TEST_F(PlacementTest, TheCornersAreTheDesktopsCornersWithTheFrame) {
    Show(100, 80);
    const int32_t w = 100 + 4, h = 80 + 28 + 8 + 18;
    struct Case {
        int command;
        int32_t x, y;
    };
    const Case cases[] = {
        {1064, 0, 30},                                       // Left&Top, below the panel
        {1065, 0, 800 - h},                                  // Left&Bottom
        {1066, 1280 - w, 30},                                // Right&Top
        {1067, 1280 - w, 800 - h},                           // Right&Bottom
        {1072, (1280 - w) / 2, 30 + (770 - h) / 2},          // Center
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Command(c.command);
        EXPECT_EQ(Window(), (Rect{c.x, c.y, c.x + w, c.y + h}));
    }
}

// "Same" keeps the window where it is, unless the picture would take it
// past the desktop's edge: then it moves back, by no more than it must.
TEST_F(PlacementTest, SameMovesTheWindowOnlyAsFarAsItMust) {
    Show(100, 80);
    Command(1063);
    viewer->NativeGeometryChanged({900, 500, 900 + 104, 500 + 134}, false, false);   // dragged by the user
    Show(300, 200);
    EXPECT_EQ(Window().left, 900);
    EXPECT_EQ(Window().top, 500);
    Show(600, 400);
    EXPECT_EQ(Window().left, 1280 - 604);
    EXPECT_EQ(Window().top, 800 - 454);
    // Dragged half off the screen at the top left: the next fit brings it back.
    viewer->NativeGeometryChanged({-300, -100, -300 + 604, -100 + 454}, false, false);
    Show(600, 400);
    EXPECT_EQ(Window().left, 0);
    EXPECT_EQ(Window().top, 30);
    // A picture larger than the desktop: the window is the desktop's size,
    // one pixel less where a scroll bar had to be made room for.
    Show(6000, 4000);
    EXPECT_EQ(Window(), (Rect{0, 30, 1279, 799}));
}

// The window manager tells its frame only after the window is up; the
// window is then fitted again with it.
TEST_F(PlacementTest, AFrameReportedLaterRefitsTheWindowInside) {
    Command(1067);   // Right&Bottom
    Show(6000, 4000);
    ASSERT_TRUE(OnTheDesktop());
    viewer->SetFrameExtents(6, 40, 6, 12);
    EXPECT_TRUE(OnTheDesktop());
    EXPECT_EQ(Window(), (Rect{1, 31, 1280, 800}));   // at the corner, a pixel short of the desktop's size
    // Without a window manager there is no frame at all.
    viewer->SetFrameExtents(0, 0, 0, 0);
    Command(1064);
    Show(300, 200);
    EXPECT_EQ(Window(), (Rect{0, 30, 300, 30 + 18 + 200}));
}

TEST_F(PlacementTest, WithoutAPictureTheFirstSizeIsPlacedInsideToo) {
    Command(1067);
    Show(100, 80);
    viewer->FreeImageBits();
    viewer->HasImage = 0;
    viewer->FitView();
    EXPECT_EQ(Window(), (Rect{1280 - 480, 800 - 320, 1280, 800}));
}

}  // namespace

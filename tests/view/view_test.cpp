// The image view on the headless backend's fixed metrics (screen 1024 x 768,
// frame 4, caption and frame on top 22, menu bar 18, scroll bars 16): fitting
// and placing the window, which with its frame always stays inside the
// desktop area, the scroll ranges, keyboard and wheel scrolling, fit on
// load, the title and the painted pixels.
#include <gtest/gtest.h>

#include "view/view_support.h"

using namespace plat;
using orvik_test::ShellTest;

namespace {

// A window around a client area of w x h with the menu bar and no scroll bars.
constexpr int32_t kFrameW = 8, kFrameH = 22 + 4 + 18;

struct FitCase {
    int32_t imageW, imageH;
    int32_t windowW, windowH;   // the window FitView leaves
    int32_t clientW, clientH;   // the client area once the bars show
    long xRange, yRange;
};

class ViewTest : public ShellTest {};

TEST_F(ViewTest, AutoResizeFitsTheWindowToThePictureUpToTheScreen) {
    const FitCase cases[] = {
        // Fits: the client area is exactly the picture, nothing scrolls.
        {100, 80, 100 + kFrameW, 80 + kFrameH, 100, 80, 0, 0},
        // Larger than the screen both ways: one pixel less than the largest
        // window (the desktop, 1024 x 768, frame included), ranges that
        // include the bars' thickness.
        {2000, 1500, 1023, 767, 999, 707, 2000 + 16 - 1015, 1500 + 16 - 723},
        // Too wide only: the window grows by the horizontal bar.
        {2000, 500, 1023, 500 + kFrameH + 16, 1015, 500, 2000 - 1015, 0},
        // Too tall only: the window grows by the vertical bar.
        {500, 1500, 500 + 8 + 16, 767, 500, 723, 0, 1500 - 723},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageW << " x " << c.imageH);
        Show(c.imageW, c.imageH);
        EXPECT_EQ(Window().Width(), c.windowW);
        EXPECT_EQ(Window().Height(), c.windowH);
        EXPECT_EQ(Client().Width(), c.clientW);
        EXPECT_EQ(Client().Height(), c.clientH);
        EXPECT_EQ(Active().XRange, c.xRange);
        EXPECT_EQ(Active().YRange, c.yRange);
        EXPECT_EQ(viewer->ScrollBar(SB_HORZ).Visible, c.xRange > 0);
        EXPECT_EQ(viewer->ScrollBar(SB_VERT).Visible, c.yRange > 0);
        // The whole frame is on the screen.
        EXPECT_EQ(Window().Intersect({0, 0, 1024, 768}), Window());
        // The last column and row can be scrolled into view.
        if (c.xRange) {
            EXPECT_EQ(c.xRange + Client().Width(), c.imageW);
        }
        if (c.yRange) {
            EXPECT_EQ(c.yRange + Client().Height(), c.imageH);
        }
    }
}

TEST_F(ViewTest, ABarNeededOnlyBecauseOfTheOtherStillGetsItsRange) {
    // With the window kept at 480 x 320 (client 472 x 276), a picture 465
    // wide fits until the vertical bar takes 16 columns; then the
    // horizontal bar takes 16 rows, and both ranges must count both bars.
    Command(1025);   // AutoResize off
    Show(465, 1000);
    EXPECT_EQ(Client().Width(), 472 - 16);
    EXPECT_EQ(Client().Height(), 276 - 16);
    EXPECT_EQ(Active().XRange + Client().Width(), 465);
    EXPECT_EQ(Active().YRange + Client().Height(), 1000);
}

TEST_F(ViewTest, WithoutScrollBarsTheRangesAreThePictureLessTheClient) {
    Command(1061);   // Show Scroll Bars off
    ASSERT_EQ(viewer->ShowSBars, 0);
    ASSERT_EQ(viewer->ActiveScroller, viewer->PlainScroller);
    Show(2000, 1500);
    EXPECT_EQ(Window().Width(), 1024);   // the largest window, no room made for bars
    EXPECT_EQ(Window().Height(), 768);
    EXPECT_EQ(Active().XRange, 2000 - 1016);
    EXPECT_EQ(Active().YRange, 1500 - 724);
    EXPECT_FALSE(viewer->ScrollBar(SB_HORZ).Visible);
    EXPECT_FALSE(viewer->ScrollBar(SB_VERT).Visible);
    EXPECT_EQ(viewer->Scroller->XRange, 0);

    // The plain scroller moves the view but never the bars' thumbs.
    viewer->PlainScroller->ScrollTo(100, 50);
    EXPECT_EQ(Active().XPos, 100);
    EXPECT_EQ(Active().YPos, 50);
    EXPECT_EQ(viewer->GetScrollPos(SB_HORZ), 0);
    viewer->Scroller->ScrollTo(5000, -3);   // either instance acts on the plain one, clamped
    EXPECT_EQ(Active().XPos, 2000 - 1016);
    EXPECT_EQ(Active().YPos, 0);
    EXPECT_EQ(viewer->Scroller->XPos, 0);
}

TEST_F(ViewTest, PlacementModesPutTheWholeWindow) {
    struct Case {
        int command;
        int32_t x, y;
    };
    const int32_t w = 100 + kFrameW, h = 80 + kFrameH;
    const Case cases[] = {
        {1064, 0, 0},                              // Left&Top: the frame at the screen's corner
        {1065, 0, 768 - h},                        // Left&Bottom
        {1066, 1024 - w, 0},                       // Right&Top
        {1067, 1024 - w, 768 - h},                 // Right&Bottom
        {1072, (1024 - w) / 2, (768 - h) / 2},     // Center: the frame included
    };
    Show(100, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Command(c.command);
        EXPECT_EQ(Window().left, c.x);
        EXPECT_EQ(Window().top, c.y);
        EXPECT_EQ(Window().Width(), w);
        EXPECT_EQ(Client().Height(), 80);
    }
    // Same: only records the mode.
    Command(1063);
    EXPECT_EQ(viewer->PosMode, 0);
    EXPECT_EQ(Window().left, (1024 - w) / 2);
}

TEST_F(ViewTest, WithoutAPictureTheWindowReturnsToItsFirstSize) {
    Show(2000, 1500);
    Active().ScrollTo(300, 200);
    viewer->FreeImageBits();
    viewer->HasImage = 0;
    viewer->FitView();
    EXPECT_EQ(Window().Width(), 480);
    EXPECT_EQ(Window().Height(), 320);
    EXPECT_EQ(Active().XRange, 0);
    EXPECT_EQ(Active().XPos, 0);
    EXPECT_FALSE(viewer->ScrollBar(SB_VERT).Visible);
    Pump();
    EXPECT_EQ(SurfacePixel(10, 10), viewer->Background());   // no old picture left behind

    // Maximized, the window keeps its size.
    viewer->ShowWindow(SW_SHOWMAXIMIZED);
    viewer->FitView();
    EXPECT_TRUE(viewer->IsZoomed());
    EXPECT_EQ(Window().Width(), 1024 + 8);
}

TEST_F(ViewTest, AFrameDragSnapsBackOnlyWithAutoResize) {
    Show(300, 200);
    Rect fitted = Window();
    // The user drags the frame: the window manager reports the new size.
    viewer->NativeGeometryChanged({fitted.left, fitted.top, fitted.left + 600, fitted.top + 500}, false, false);
    EXPECT_EQ(Window(), fitted);

    Command(1025);   // AutoResize off: the window stays as it is
    ASSERT_EQ(viewer->AutoResize, 0);
    EXPECT_EQ(Window(), fitted);
    viewer->NativeGeometryChanged({fitted.left, fitted.top, fitted.left + 200, fitted.top + 150}, false, false);
    EXPECT_EQ(Window().Width(), 200);
    EXPECT_EQ(Window().Height(), 150);
    // Client 192 x 106 before the bars: both bars needed.
    EXPECT_EQ(Active().XRange, 300 + 16 - 192);
    EXPECT_EQ(Active().YRange, 200 + 16 - 106);
}

TEST_F(ViewTest, CenterWithoutAutoResizeWaitsForTheNextFit) {
    Show(100, 80);
    Command(1025);   // AutoResize off
    Rect before = Window();
    Command(1072);   // Center
    EXPECT_EQ(viewer->PosMode, 5);
    EXPECT_EQ(Window(), before);
    Command(1025);   // AutoResize on: the fit centres the window
    EXPECT_EQ(Window().left, (1024 - (100 + kFrameW)) / 2);
    EXPECT_EQ(Window().top, (768 - (80 + kFrameH)) / 2);
}

TEST_F(ViewTest, AMinimizedWindowDoesNotRefitOnSizeButFitViewRestoresIt) {
    Show(300, 200);
    Rect fitted = Window();
    viewer->ShowWindow(SW_SHOWMINIMIZED);
    EXPECT_TRUE(viewer->IsIconic());
    EXPECT_EQ(viewer->RedrawSelection, 1);
    viewer->FitView();
    EXPECT_FALSE(viewer->IsIconic());
    EXPECT_EQ(Window(), fitted);
}

TEST_F(ViewTest, KeyboardScrollsByPagesAndLinesFromAcceleratorsOnly) {
    Show(2000, 1500);
    // Pages are a quarter of the client area measured before the bars showed.
    const long xPage = 1015 / 4, yPage = 723 / 4;
    ASSERT_EQ(Active().XPage, xPage);
    ASSERT_EQ(Active().YPage, yPage);
    struct Step {
        int key;
        long x, y;
    };
    const Step steps[] = {
        {VK_NEXT, 0, yPage},  {VK_END, xPage, yPage},      {VK_DOWN, xPage, yPage + 1},
        {VK_RIGHT, xPage + 1, yPage + 1}, {VK_UP, xPage + 1, yPage}, {VK_LEFT, xPage, yPage},
        {VK_PRIOR, xPage, 0}, {VK_HOME, 0, 0},             {VK_HOME, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        PostMessage(viewer, WM_KEYDOWN, uint64_t(s.key), 0);
        Pump();
        EXPECT_EQ(Active().XPos, s.x);
        EXPECT_EQ(Active().YPos, s.y);
    }
    for (int i = 0; i < 10; ++i) PostMessage(viewer, WM_KEYDOWN, VK_NEXT, 0);
    Pump();
    EXPECT_EQ(Active().YPos, Active().YRange);
    EXPECT_TRUE(SurfaceShowsPicture());

    // The same command ids sent from a menu or a program do nothing.
    Command(1090);
    EXPECT_EQ(Active().XPos, 0);
}

TEST_F(ViewTest, KeyboardDoesNothingWhenThePictureFits) {
    Show(300, 200);
    PostMessage(viewer, WM_KEYDOWN, VK_NEXT, 0);
    PostMessage(viewer, WM_KEYDOWN, VK_RIGHT, 0);
    Pump();
    EXPECT_EQ(Active().XPos, 0);
    EXPECT_EQ(Active().YPos, 0);
}

TEST_F(ViewTest, TitleNamesFileSizeAndColours) {
    struct Case {
        int bits, colors;
        const char* title;
    };
    const Case cases[] = {
        {24, 0, "Orvik 2.0 - picture.bmp: 300x200x16.7 Million"},
        {8, 16, "Orvik 2.0 - picture.bmp: 300x200x16"},
        {8, 256, "Orvik 2.0 - picture.bmp: 300x200x256"},
    };
    for (const Case& c : cases) {
        Show(300, 200, c.bits, c.colors);
        EXPECT_EQ(viewer->Caption(), c.title);
    }
    // A progress title gives way to the normal one at the next paint.
    viewer->ShowProgress(0, 1, 50);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - picture.bmp: 1/1  50%");
    viewer->InvalidateRect(nullptr, true);
    Pump();
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - picture.bmp: 300x200x256");

    viewer->FreeImageBits();
    viewer->HasImage = 0;
    viewer->UpdateTitle();
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0");
}

TEST_F(ViewTest, PaintDrawsThePictureAtTheScrollPosition) {
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        Show(1500, 1200, bits);
        EXPECT_TRUE(SurfaceShowsPicture());
        Active().ScrollTo(333, 444);   // scrolled pixels plus the repainted strips
        Pump();
        EXPECT_TRUE(SurfaceShowsPicture());
        Rect band{10, 20, 300, 60};   // a partial repaint converts only its rectangle
        viewer->InvalidateRect(&band, true);
        Pump();
        EXPECT_TRUE(SurfaceShowsPicture());
    }
}

TEST_F(ViewTest, PaintLeavesTheBackgroundBesideASmallPicture) {
    Command(1025);   // AutoResize off: the client stays 472 x 276
    Show(100, 80);
    EXPECT_TRUE(SurfaceShowsPicture());
    EXPECT_EQ(SurfacePixel(99, 79), orvik_test::ExpectedColor(*viewer, 99, 79));
    EXPECT_EQ(SurfacePixel(100, 10), viewer->Background());
    EXPECT_EQ(SurfacePixel(10, 80), viewer->Background());
}

// ---- Fit on load, on a 640 x 480 screen ------------------------------------------

class FitOnLoadTest : public ShellTest {
protected:
    void ConfigureBackend(HeadlessBackend& b) override { b.Desktop = {0, 0, 640, 480}; }
};

TEST_F(FitOnLoadTest, ScalesToTheFullScreenAreaLessAMenuBar) {
    orvik_test::PutPicture(*viewer, 4, 4, 24);
    viewer->HasImage = 1;   // the window owns the block from here
    viewer->ResizeImage(8, 8);
    if (viewer->ImageWidth != 8) GTEST_SKIP() << "resizing is not built yet";

    // The client area of the largest window, the screen with the frame,
    // less a menu bar: (640 - 4 - 4) x (480 - 22 - 4 - 18) = 632 x 436, so
    // that the fitted picture shows whole in a window on the screen.
    struct Case {
        int16_t mode;
        int32_t w, h, fitW, fitH;
    };
    const Case cases[] = {
        {0, 320, 200, 320, 200},    {1, 320, 200, 320, 200},    {2, 320, 200, 632, 395},
        {3, 320, 200, 632, 395},    {1, 2000, 1000, 632, 316},  {2, 2000, 1000, 2000, 1000},
        {3, 2000, 1000, 632, 316},  {3, 300, 1000, 131, 436},   {3, 640, 400, 632, 395},
        {3, 632, 395, 632, 395},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.w << " x " << c.h);
        orvik_test::PutPicture(*viewer, c.w, c.h, 24);
        viewer->HasImage = 1;
        viewer->FitOnLoad = c.mode;
        viewer->ApplyFitOnLoad();
        EXPECT_EQ(viewer->ImageWidth, c.fitW);
        EXPECT_EQ(viewer->ImageHeight, c.fitH);
    }
}

}  // namespace

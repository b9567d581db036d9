// The mouse wheel: a notch scrolls the desktop's wheel lines (3 here) of 20
// pixels, up and down, and sideways with Shift or a horizontal wheel; a
// high-resolution wheel's parts of a notch add up to exactly a notch; a
// touchpad's pixel movement scrolls by those pixels. On the headless
// screen a 2000 x 1500 picture scrolls 1001 x 793 pixels.
#include <gtest/gtest.h>

#include "view/view_support.h"

using namespace plat;
using orvik_test::ShellTest;

namespace {

class WheelTest : public ShellTest {
protected:
    void Wheel(uint32_t msg, int delta, uint32_t keys = 0) {
        PostMessage(viewer, msg, uint64_t(MakeLong(int(keys), delta)), MakeLong(50, 50));
        Pump();
    }
    void Pixels(int dx, int dy, uint32_t keys = 0) {
        PostMessage(viewer, WM_PIXELSCROLL, keys, MakeLong(dx, dy));
        Pump();
    }
    void ExpectAt(long x, long y) {
        EXPECT_EQ(Active().XPos, x);
        EXPECT_EQ(Active().YPos, y);
    }
};

TEST_F(WheelTest, NotchesScrollByWheelLinesAndShiftGoesSideways) {
    Show(2000, 1500);
    ASSERT_EQ(Active().XRange, 1001);
    ASSERT_EQ(Active().YRange, 793);
    struct Step {
        uint32_t msg;
        int delta;
        uint32_t keys;
        long x, y;
    };
    const Step steps[] = {
        {WM_MOUSEWHEEL, -120, 0, 0, 60},             // towards the user: down
        {WM_MOUSEWHEEL, -240, 0, 0, 180},            // two notches at once
        {WM_MOUSEWHEEL, 120, 0, 0, 120},             // up
        {WM_MOUSEWHEEL, -120, MK_SHIFT, 60, 120},    // Shift: right
        {WM_MOUSEWHEEL, 120, MK_SHIFT, 0, 120},      // and left
        {WM_MOUSEHWHEEL, 120, 0, 60, 120},           // a horizontal wheel: right
        {WM_MOUSEHWHEEL, -240, 0, 0, 120},           // left, stopping at the edge
        {WM_MOUSEWHEEL, 1200, 0, 0, 0},              // up past the top
        {WM_MOUSEWHEEL, -120 * 20, 0, 0, 793},       // down past the bottom
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.delta << (s.msg == WM_MOUSEHWHEEL ? " horizontal" : "") << " keys " << s.keys);
        Wheel(s.msg, s.delta, s.keys);
        ExpectAt(s.x, s.y);
    }
    EXPECT_TRUE(SurfaceShowsPicture());
    // The desktop's setting of lines per notch counts.
    backend->WheelLines = 1;
    Wheel(WM_MOUSEWHEEL, 120);
    ExpectAt(0, 793 - 20);
}

TEST_F(WheelTest, PartsOfANotchAddUpSmoothlyToTheNotch) {
    Show(2000, 1500);
    std::vector<long> positions;
    for (int i = 0; i < 8; ++i) {
        Wheel(WM_MOUSEWHEEL, -15);
        positions.push_back(Active().YPos);
    }
    // Every eighth of a notch moves the view, and eight make exactly 60.
    EXPECT_EQ(positions, (std::vector<long>{7, 15, 22, 30, 37, 45, 52, 60}));
    // Turning back starts afresh rather than first undoing the remainder.
    Wheel(WM_MOUSEWHEEL, -5);   // 2.5 pixels: 2 now, half a pixel kept
    ExpectAt(0, 62);
    Wheel(WM_MOUSEWHEEL, 5);
    ExpectAt(0, 60);
}

TEST_F(WheelTest, ATouchpadScrollsByItsPixels) {
    Show(2000, 1500);
    Pixels(3, 5);
    ExpectAt(3, 5);
    Pixels(-1, 250);
    ExpectAt(2, 255);
    Pixels(0, 40, MK_SHIFT);   // Shift turns a vertical stroke sideways
    ExpectAt(42, 255);
    Pixels(-5000, -5000);
    ExpectAt(0, 0);
}

TEST_F(WheelTest, NothingScrollsWhenThePictureFits) {
    Show(300, 200);
    Wheel(WM_MOUSEWHEEL, -120);
    Wheel(WM_MOUSEHWHEEL, 120);
    Pixels(10, 10);
    ExpectAt(0, 0);
}

// As with the keys, a selection being dragged keeps its moving corner
// under the pointer while the wheel scrolls.
TEST_F(WheelTest, ADragKeepsItsCornerUnderThePointer) {
    Show(2000, 1500);
    PostMessage(viewer, WM_LBUTTONDOWN, MK_LBUTTON, MakeLong(100, 100));
    PostMessage(viewer, WM_MOUSEMOVE, MK_LBUTTON, MakeLong(200, 150));
    Pump();
    ASSERT_EQ(viewer->Selecting, 1);
    Wheel(WM_MOUSEWHEEL, -120);
    EXPECT_EQ(viewer->SelRight, 200);
    EXPECT_EQ(viewer->SelBottom, 150 + 60);
    PostMessage(viewer, WM_LBUTTONUP, 0, MakeLong(200, 150));
    Pump();
    EXPECT_EQ(viewer->HasSelection, 1);
    EXPECT_EQ(viewer->SelBottom, 150 + 60);
}

}  // namespace

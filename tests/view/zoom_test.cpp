// The view scale: zoom steps, 1:1, fit to window, full screen, panning;
// the picture's pixels never change, the selection and Crop count picture
// pixels at every scale, shrinking averages areas (no moire) and enlarging
// shows each pixel as a square.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "resources/command_ids.h"
#include "view/view_support.h"

using namespace plat;
using orvik_test::ExpectedColor;
using orvik_test::PictureColor;
using orvik_test::ShellTest;

namespace {

// Do, Key and Fill pump the message queue before they return, so a test can read scroll positions
// and surface pixels straight after them. Fill and PictureHash work on the stored pixels,
// PictureOnScreen on the view.
class ZoomTest : public ShellTest {
protected:
    void Do(int id) {
        Command(id);
        Pump();
    }
    // The accelerators see the message first and only an unclaimed one is dispatched, as in a
    // message loop. Sent straight to the window, a key bound as an accelerator would miss its
    // command.
    void Key(uint32_t msg, int code, int modifiers = 0) {
        Message m{viewer, msg, uint64_t(code), modifiers};
        if (!app->TranslateAccelerator(m)) DispatchMessage(m);
        Pump();
    }
    // Rewrites the 24-bit picture's pixels by a rule, as a colour operation would.
    void Fill(const std::function<Color(int32_t, int32_t)>& colour) {
        // Rows are stored bottom up, so picture row 0 is the last one in the block. Three bytes
        // are written per pixel, so the picture must be a 24-bit one; with one byte per pixel the
        // writes would run past the row.
        for (int32_t y = 0; y < viewer->ImageHeight; ++y) {
            uint8_t* row = viewer->ImageBits + (viewer->ImageHeight - 1 - y) * viewer->RowBytes;
            for (int32_t x = 0; x < viewer->ImageWidth; ++x) {
                Color c = colour(x, y);
                row[3 * x] = uint8_t(c);
                row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c >> 16);
            }
        }
        // The bytes were changed without the viewer knowing, so the surface needs a repaint to
        // show them.
        viewer->InvalidateRect(nullptr, false);
        Pump();
    }
    // Xor and multiply byte by byte, wrapping at 64 bits. The place of a byte counts as well as
    // its value, so moved pixels change the result too.
    uint64_t PictureHash() const {
        uint64_t h = 1469598103934665603ull;
        for (int64_t i = 0; i < viewer->ImageBytes; ++i) h = (h ^ viewer->ImageBits[i]) * 1099511628211ull;
        return h;
    }
    // The client rectangle the picture covers at the current scale.
    Rect PictureOnScreen() const {
        // Left and top turn negative once the view is scrolled; right and bottom are exclusive.
        int32_t l = int32_t(viewer->ClientColumnOf(0)), t = int32_t(viewer->ClientRowOf(0));
        return {l, t, l + int32_t(viewer->ViewWidth()), t + int32_t(viewer->ViewHeight())};
    }
};

TEST_F(ZoomTest, TheScaleChangesTheViewAndNeverThePicture) {
    // Larger than the 1024 x 768 screen both ways, so the fit has to shrink it.
    Show(1600, 1200);
    const uint64_t before = PictureHash();
    Do(CmZoomFit);
    EXPECT_EQ(viewer->ViewFit, 1);
    EXPECT_LT(viewer->ViewScale, 1.0);
    // The whole picture shows: no scrolling, inside the client area.
    EXPECT_EQ(Active().XRange, 0);
    EXPECT_EQ(Active().YRange, 0);
    // The intersection equals the rectangle only if the whole of it lies inside the client area.
    EXPECT_EQ(PictureOnScreen().Intersect(Client()), PictureOnScreen());
    // rfind from position 0 tests for a prefix. The percentage after it is left open because it
    // depends on the client area.
    EXPECT_EQ(viewer->Caption().rfind("Orvik 2.0 - picture.bmp: 1600x1200x16.7 Million (", 0), 0u) << viewer->Caption();
    EXPECT_EQ(viewer->Caption().back(), ')');
    for (int id : {CmZoomIn, CmZoomIn, CmZoomOut, CmZoomOut, CmZoomOut}) Do(id);
    EXPECT_EQ(viewer->ViewFit, 0) << "zooming ends the fit";
    Do(CmZoomActual);
    EXPECT_EQ(viewer->ViewScale, 1.0);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - picture.bmp: 1600x1200x16.7 Million");
    EXPECT_EQ(viewer->ImageWidth, 1600);
    EXPECT_EQ(viewer->ImageHeight, 1200);
    EXPECT_EQ(PictureHash(), before);
    EXPECT_TRUE(SurfaceShowsPicture()) << "1:1 after a fit is pixel for pixel";
}

TEST_F(ZoomTest, TheStepsFollowTheLadderAndTheTitleShowsThem) {
    Show(400, 300);
    // Each step starts from the scale the one before it left, so the order matters: four steps
    // down from 1 reach 1/4, one up returns to 1/3, and 1:1 resets the scale for the steps above
    // it.
    const struct {
        int id;
        double scale;
        const char* suffix;
    } steps[] = {{CmZoomOut, 2.0 / 3, " (66.7%)"}, {CmZoomOut, 0.5, " (50%)"}, {CmZoomOut, 1.0 / 3, " (33.3%)"},
                 {CmZoomOut, 0.25, " (25%)"},    {CmZoomIn, 1.0 / 3, " (33.3%)"}, {CmZoomActual, 1.0, ""},
                 {CmZoomIn, 1.5, " (150%)"},     {CmZoomIn, 2.0, " (200%)"}};
    for (const auto& s : steps) {
        Do(s.id);
        // The comparison allows only rounding in the last places, so the scale must be the
        // fraction itself: 0.667 would fail where 2.0 / 3 is expected.
        EXPECT_DOUBLE_EQ(viewer->ViewScale, s.scale);
        EXPECT_EQ(viewer->Caption(), std::string("Orvik 2.0 - picture.bmp: 400x300x16.7 Million") + s.suffix);
    }
}

TEST_F(ZoomTest, ASelectionAtAQuarterCropsExactlyThePixelsItCovered) {
    Show(2000, 1600);
    // Four steps down the ladder: 2/3, 1/2, 1/3, 1/4.
    for (int i = 0; i < 4; ++i) Do(CmZoomOut);
    ASSERT_DOUBLE_EQ(viewer->ViewScale, 0.25);
    // Taken after zooming, because the picture's place in the client area depends on the scale.
    const Rect p = PictureOnScreen();
    // Client pixels p.left + 10 .. p.left + 109 across, p.top + 20 .. p.top + 69
    // down: picture columns 40 to 439 and rows 80 to 279.
    SendMessage(viewer, WM_LBUTTONDOWN, MK_LBUTTON, MakeLong(p.left + 10, p.top + 20));
    // A client pixel brings in all the picture pixels it covers. At a quarter, column 109 stands
    // for picture columns 436 to 439, so the right edge is 109 * 4 + 3 = 439.
    SendMessage(viewer, WM_MOUSEMOVE, MK_LBUTTON, MakeLong(p.left + 109, p.top + 69));
    // Checked before the button goes up: during the drag the caption holds the selection's size in
    // place of the title.
    EXPECT_EQ(viewer->Caption(), "(400x200)") << "the size in picture pixels";
    SendMessage(viewer, WM_LBUTTONUP, 0, MakeLong(p.left + 109, p.top + 69));
    Pump();
    ASSERT_EQ(viewer->HasSelection, 1);
    EXPECT_EQ(viewer->SelLeft, 40);
    EXPECT_EQ(viewer->SelTop, 80);
    // Right and bottom are inclusive: 439 - 40 + 1 = 400 columns, 279 - 80 + 1 = 200 rows.
    EXPECT_EQ(viewer->SelRight, 439);
    EXPECT_EQ(viewer->SelBottom, 279);
    Do(CmCrop);
    ASSERT_EQ(viewer->ImageWidth, 400);
    ASSERT_EQ(viewer->ImageHeight, 200);
    // The four corners would show a crop that is off by one at an edge. Row y of the 200 is stored
    // at 199 - y, and adding 40 and 80 leads back to the place in the uncropped picture.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{399, 0}, std::pair{0, 199}, std::pair{399, 199}, std::pair{123, 45}}) {
        const uint8_t* px = viewer->ImageBits + (199 - y) * viewer->RowBytes + 3 * x;
        EXPECT_EQ(MakeColor(px[2], px[1], px[0]), PictureColor(40 + x, 80 + y)) << x << ", " << y;
    }
}

// A checkerboard of single pixels, fitted: every screen pixel is the
// average of the area it covers, so the view is an even grey whose mean
// and spread match an exact area-averaged reduction (sampling would give
// black and white stripes). The larger picture is drawn from the reduced
// copies.
TEST_F(ZoomTest, AFittedCheckerboardIsItsAreaAverageWithoutMoire) {
    // The widest picture is sure to get below a quarter: even all 1024 screen columns over 4100
    // give 0.2498.
    for (auto [w, h] : {std::pair{1800, 1300}, std::pair{2600, 1700}, std::pair{4100, 2600}}) {
        SCOPED_TRACE(w);
        Show(w, h);
        Fill([](int32_t x, int32_t y) { return (x + y) % 2 ? MakeColor(255, 255, 255) : MakeColor(0, 0, 0); });
        Do(CmZoomFit);
        const double s = viewer->ViewScale;
        ASSERT_LT(s, 0.6);
        EXPECT_EQ(viewer->ViewCopies.Empty(), s > 0.25) << "copies only where they are drawn from";
        const Rect p = PictureOnScreen().Intersect(Client());
        // The exact reduction: each screen pixel's square over the picture.
        std::vector<double> want, got;
        // Every seventh pixel each way is enough for the statistics. The outermost pixels are left
        // out, since their squares may reach past the picture.
        for (int32_t y = p.top + 1; y < p.bottom - 1; y += 7)
            for (int32_t x = p.left + 1; x < p.right - 1; x += 7) {
                // The screen pixel's square in picture coordinates, 1 / s wide. At s = 0.4 the
                // fourth pixel across runs from 7.5 to 10.
                double u0 = (x - p.left) / s, u1 = (x - p.left + 1) / s, v0 = (y - p.top) / s, v1 = (y - p.top + 1) / s;
                double sum = 0, area = 0;
                for (int32_t j = int32_t(v0); j < int32_t(std::ceil(v1)); ++j)
                    for (int32_t i = int32_t(u0); i < int32_t(std::ceil(u1)); ++i) {
                        // The weight is the overlap of picture pixel and square. For 7.5 to 10,
                        // column 7 counts half, columns 8 and 9 fully.
                        double a = (std::min(u1, i + 1.0) - std::max(u0, double(i))) *
                                   (std::min(v1, j + 1.0) - std::max(v0, double(j)));
                        sum += a * ((i + j) % 2 ? 255 : 0);
                        area += a;
                    }
                want.push_back(sum / area);
                // One channel is enough, as the picture is grey.
                got.push_back(double(SurfacePixel(x, y) & 0xFF));
            }
        auto stats = [](const std::vector<double>& v) {
            double m = 0, q = 0;
            for (double d : v) m += d;
            m /= double(v.size());
            for (double d : v) q += (d - m) * (d - m);
            return std::pair{m, std::sqrt(q / double(v.size()))};
        };
        auto [wantMean, wantSpread] = stats(want);
        auto [gotMean, gotSpread] = stats(got);
        // The mean alone would not tell stripes from grey: equal parts of 0 and 255 also average
        // 127.5, but their spread is 127.5 as well.
        EXPECT_NEAR(gotMean, wantMean, 2.0);
        EXPECT_NEAR(gotSpread, wantSpread, 2.0);
    }
}

// Above 1:1 each picture pixel is a square of screen pixels, 8-bit pixels
// in their table's colour.
TEST_F(ZoomTest, EnlargedPixelsAreSquaresOfTheirOwnColour) {
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        Show(100, 80, bits, 40);
        Do(CmZoomIn);
        Do(CmZoomIn);
        ASSERT_DOUBLE_EQ(viewer->ViewScale, 2.0);
        const Rect p = PictureOnScreen();
        for (auto [x, y] : {std::pair{0, 0}, std::pair{13, 7}, std::pair{99, 79}, std::pair{50, 40}})
            for (int d = 0; d < 4; ++d) {
                // d runs over the four screen pixels of one square: picture pixel (13, 7) covers
                // columns 26 and 27 and rows 14 and 15 from the picture's corner.
                int32_t cx = p.left + 2 * x + d % 2, cy = p.top + 2 * y + d / 2;
                if (!Client().Contains({cx, cy})) continue;
                EXPECT_EQ(SurfacePixel(cx, cy), ExpectedColor(*viewer, x, y)) << x << ", " << y << " corner " << d;
            }
        // Lets the next depth begin its two steps at 1:1 again.
        Do(CmZoomActual);
    }
}

// "Fit the view": the new picture keeps every pixel and the view fits it.
TEST_F(ZoomTest, FitTheViewOnLoadLeavesThePixelsAlone) {
    Do(CmFitView);
    ASSERT_EQ(viewer->FitOnLoad, 4);
    // Show is not used here, because ApplyFitOnLoad has to run between placing the pixels and
    // fitting the window.
    orvik_test::PutPicture(*viewer, 3000, 2000, 24);
    // Taken before ApplyFitOnLoad, the step in which other modes resize the picture itself.
    const uint64_t before = PictureHash();
    viewer->ApplyFitOnLoad();
    viewer->HasImage = 1;
    viewer->FitView();
    Pump();
    EXPECT_EQ(viewer->ImageWidth, 3000);
    EXPECT_EQ(viewer->ImageHeight, 2000);
    EXPECT_EQ(PictureHash(), before);
    EXPECT_EQ(viewer->ViewFit, 1);
    EXPECT_EQ(PictureOnScreen().Intersect(Client()), PictureOnScreen());
}

TEST_F(ZoomTest, FullScreenCoversTheScreenInBlackAndEscGoesBack) {
    Show(600, 400);
    const Rect window = Window();
    Key(WM_KEYDOWN, VK_F11);
    ASSERT_TRUE(viewer->IsFullScreen());
    EXPECT_EQ(Client(), (Rect{0, 0, backend->Desktop.Width(), backend->Desktop.Height()}));
    const Rect p = PictureOnScreen();
    // (1024 - 600) / 2 = 212 and (768 - 400) / 2 = 184, with no room taken by frame, caption or
    // menu.
    EXPECT_EQ(p, (Rect{212, 184, 812, 584})) << "centred";
    EXPECT_EQ(SurfacePixel(0, 0), MakeColor(0, 0, 0));
    EXPECT_EQ(SurfacePixel(p.left, p.top), PictureColor(0, 0));
    EXPECT_EQ(SurfacePixel(p.right - 1, p.bottom - 1), PictureColor(599, 399));
    Key(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(viewer->IsFullScreen());
    EXPECT_EQ(Window(), window);
    EXPECT_EQ(Client().Width(), 600);
    EXPECT_EQ(Client().Height(), 400);
    EXPECT_TRUE(SurfaceShowsPicture());
    Key(WM_KEYDOWN, VK_ESCAPE);   // outside full screen Esc does nothing
    EXPECT_EQ(Window(), window);
}

TEST_F(ZoomTest, CtrlDragPansAndCtrlWheelZoomsAroundThePointer) {
    Show(3000, 2000);
    ASSERT_GT(Active().XRange, 0);
    SendMessage(viewer, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MakeLong(500, 300));
    // The picture follows the pointer: 100 pixels left and 50 up raise the scroll position by 100
    // and 50.
    SendMessage(viewer, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MakeLong(400, 250));
    SendMessage(viewer, WM_LBUTTONUP, MK_CONTROL, MakeLong(400, 250));
    Pump();
    EXPECT_EQ(Active().XPos, 100);
    EXPECT_EQ(Active().YPos, 50);
    EXPECT_EQ(viewer->HasSelection, 0) << "the pan draws no selection";
    EXPECT_TRUE(SurfaceShowsPicture());

    // The picture point under the pointer stays under it.
    const Point at{200, 100};
    // The picture point under the pointer. After the pan it is column 200 + 100 = 300 and row 100
    // + 50 = 150.
    const double px = (at.x - viewer->ClientColumnOf(0)) / viewer->ViewScale;
    const double py = (at.y - viewer->ClientRowOf(0)) / viewer->ViewScale;
    SendMessage(viewer, WM_MOUSEWHEEL, uint64_t(MakeLong(MK_CONTROL, WHEEL_DELTA)), MakeLong(at.x, at.y));
    Pump();
    EXPECT_DOUBLE_EQ(viewer->ViewScale, 1.5);
    // Scroll positions are whole screen pixels, and at 1.5 one of them is two thirds of a picture
    // pixel, hence the tolerance.
    EXPECT_NEAR((at.x - viewer->ClientColumnOf(0)) / viewer->ViewScale, px, 1.0);
    EXPECT_NEAR((at.y - viewer->ClientRowOf(0)) / viewer->ViewScale, py, 1.0);
    // Without Ctrl the wheel still scrolls.
    const long y = Active().YPos;
    SendMessage(viewer, WM_MOUSEWHEEL, uint64_t(MakeLong(0, -WHEEL_DELTA)), MakeLong(at.x, at.y));
    EXPECT_GT(Active().YPos, y);
    EXPECT_DOUBLE_EQ(viewer->ViewScale, 1.5);
}

}  // namespace

// The view scale on the real Qt backend, offscreen, driven by the keys a
// user presses: a 6000 x 4000 photo fitted to the screen shows all four of
// its corner markers, `1` shows it 1:1 pixel for pixel, F11 covers the
// screen and Esc puts the window back where it was.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "resources/command_ids.h"
#include "viewer_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

using ZoomQtTest = QtPictureTest;

constexpr int kW = 6000, kH = 4000, kMarker = 400;
const Color kRed = MakeColor(255, 0, 0), kGreen = MakeColor(0, 255, 0), kBlue = MakeColor(0, 0, 255),
            kYellow = MakeColor(255, 255, 0);

// A smooth picture with a marker of its own colour in each corner.
Color Photo(int x, int y) {
    const bool left = x < kMarker, right = x >= kW - kMarker, top = y < kMarker, bottom = y >= kH - kMarker;
    if (top && left) return kRed;
    if (top && right) return kGreen;
    if (bottom && left) return kBlue;
    if (bottom && right) return kYellow;
    return MakeColor(uint8_t(x * 255 / kW), uint8_t(y * 255 / kH), uint8_t(128 + (x - y) % 64));
}

// A key as the user types it, then the main loop's round.
void Type(TViewerApp& app, NativeWindow& n, Qt::Key key) {
    QTest::keyClick(n.Client(), key);
    Pump(&app);
    ProcessQt();
    Pump(&app);
}

QImage Grab(NativeWindow& n) {
    ProcessQt();
    QImage g = n.Client()->grab().toImage();
    g.setDevicePixelRatio(1);
    return g;
}

Color At(const QImage& g, int x, int y) { return g.pixel(x, y) & 0xFFFFFF; }

}  // namespace

TEST_F(ZoomQtTest, TheKeysFitTheWholePhotoShowItOneToOneAndGoFullScreenAndBack) {
    std::string path = dir + "/photo.bmp";
    WriteBmp(path, kW, kH, Photo);
    RunOnPicture(path, [&](TViewerApp& app, TViewerWindow& v, NativeWindow& n) {
        Type(app, n, Qt::Key_F);
        ASSERT_EQ(v.ViewFit, 1);
        EXPECT_TRUE(n.windowHandle()->title().endsWith(QStringLiteral("%)"))) << n.windowHandle()->title().toStdString();
        // The whole picture, each corner marker at its corner.
        QImage g = Grab(n);
        const int l = int(v.ClientColumnOf(0)), t = int(v.ClientRowOf(0));
        const int r = l + int(v.ViewWidth()) - 1, b = t + int(v.ViewHeight()) - 1;
        ASSERT_GE(l, 0);
        ASSERT_GE(t, 0);
        ASSERT_LT(r, g.width());
        ASSERT_LT(b, g.height());
        EXPECT_EQ(At(g, l + 2, t + 2), kRed);
        EXPECT_EQ(At(g, r - 2, t + 2), kGreen);
        EXPECT_EQ(At(g, l + 2, b - 2), kBlue);
        EXPECT_EQ(At(g, r - 2, b - 2), kYellow);

        // 1:1, pixel for pixel wherever the view is.
        Type(app, n, Qt::Key_1);
        EXPECT_EQ(v.ViewScale, 1.0);
        g = Grab(n);
        const long sx = v.ActiveScroller->XPos, sy = v.ActiveScroller->YPos;
        const Rect c = v.GetClientRect();
        int wrong = 0;
        for (int y = 0; y < c.Height(); y += 3)
            for (int x = 0; x < c.Width(); x += 3)
                if (At(g, x, y) != Photo(int(sx + x), int(sy + y)) && wrong++ < 5)
                    ADD_FAILURE() << "client " << x << ", " << y << " is " << std::hex << At(g, x, y);
        EXPECT_EQ(wrong, 0);

        // Full screen: the whole screen, black around the fitted picture.
        Type(app, n, Qt::Key_F);
        const Rect window = v.GetWindowRect();
        Type(app, n, Qt::Key_F11);
        ASSERT_TRUE(v.IsFullScreen());
        ProcessUntil([&] { return n.isFullScreen() || n.geometry() == n.screen()->geometry(); });
        EXPECT_EQ(n.geometry(), n.screen()->geometry());
        EXPECT_FALSE(n.MenuBar()->isVisible());
        EXPECT_EQ(n.Client()->size(), n.size());
        g = Grab(n);
        EXPECT_EQ(At(g, 0, 0), MakeColor(0, 0, 0));
        EXPECT_EQ(At(g, g.width() - 1, g.height() - 1), MakeColor(0, 0, 0));
        EXPECT_EQ(At(g, int(v.ClientColumnOf(0)) + 2, int(v.ClientRowOf(0)) + 2), kRed);

        // Esc: the window as it was, with its menu bar.
        Type(app, n, Qt::Key_Escape);
        EXPECT_FALSE(v.IsFullScreen());
        ProcessUntil([&] { return !n.isFullScreen(); });
        EXPECT_EQ(v.GetWindowRect(), window);
        EXPECT_TRUE(n.MenuBar()->isVisible());
    });
}

// The image view on the real Qt backend, offscreen: `orvik picture.bmp`
// opens the picture once the window is shown, sizes the client area to it,
// titles the window after it, and the client area shows the picture's
// pixels one for one.
#include <QImage>
#include <QPixmap>
#include <QWindow>

#include "viewer_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

using ViewQtTest = QtPictureTest;

Color PictureColor(int x, int y) { return MakeColor(uint8_t(x * 7 + y), uint8_t(y * 13 + 5), uint8_t((x + y) * 3 + 11)); }

}  // namespace

TEST_F(ViewQtTest, ThePictureOnTheCommandLineShowsPixelForPixel) {
    const int w = 240, h = 160;
    std::string path = dir + "/picture.bmp";
    WriteBmp(path, w, h, PictureColor);
    RunOnPicture(path, [&](TViewerApp&, TViewerWindow& v, NativeWindow& n) {
        EXPECT_EQ(n.windowHandle()->title(), QStringLiteral("Orvik 2.0 - picture.bmp: 240x160x16.7 Million"));
        Rect c = v.GetClientRect();
        EXPECT_EQ(c.Width(), w);
        EXPECT_EQ(c.Height(), h);
        // The window's surface is the size of the client area, not a copy of the picture.
        EXPECT_EQ(v.GetSurface().Width(), c.Width());
        EXPECT_EQ(v.GetSurface().Height(), c.Height());

        ProcessQt();
        QImage grab = n.Client()->grab().toImage();
        grab.setDevicePixelRatio(1);
        ASSERT_GE(grab.width(), w);
        ASSERT_GE(grab.height(), h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((grab.pixel(x, y) & 0xFFFFFF) != PictureColor(x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << (grab.pixel(x, y) & 0xFFFFFF)
                                  << " instead of " << PictureColor(x, y);
        EXPECT_EQ(wrong, 0);
    });
}

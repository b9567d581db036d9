// The image view on the real Qt backend, offscreen: `orvik picture.bmp`
// opens the picture once the window is shown, sizes the client area to it,
// titles the window after it, and the client area shows the picture's
// pixels one for one.
#include <QImage>
#include <QPixmap>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "qt_support.h"
#include "shell/viewer_window.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

Color PictureColor(int x, int y) { return MakeColor(uint8_t(x * 7 + y), uint8_t(y * 13 + 5), uint8_t((x + y) * 3 + 11)); }

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A Windows BMP of 24 bits, bottom row first, rows padded to 4 bytes.
void WriteBmp(const std::string& path, int w, int h) {
    int rowBytes = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b = {'B', 'M'};
    Put32(b, uint32_t(54 + rowBytes * h));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            Color c = PictureColor(x, y);
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
        }
        b.resize(b.size() + size_t(rowBytes - w * 3), 0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class ViewQtTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        char pattern[] = "/tmp/orvik-qt-view-XXXXXX";
        dir = mkdtemp(pattern) ? std::string(pattern) : std::string("/tmp");
        startDirectory = std::filesystem::current_path().string();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::current_path(startDirectory, ec);   // opening entered the picture's directory
        std::filesystem::remove_all(dir, ec);
        QtTest::TearDown();
    }
    std::string dir, startDirectory;
};

}  // namespace

TEST_F(ViewQtTest, ThePictureOnTheCommandLineShowsPixelForPixel) {
    const int w = 240, h = 160;
    std::string path = dir + "/picture.bmp";
    WriteBmp(path, w, h);
    TViewerApp app(kProgramName, path);

    bool checked = false;
    // Checks once the main loop has loaded the file and painted it.
    QTimer probe;
    probe.setInterval(10);
    int tries = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* v = static_cast<TViewerWindow*>(app.MainWindow.get());
        NativeWindow* n = v ? Native(*v) : nullptr;
        bool ready = n && v->HasImage == 1 && !v->HasInvalidRegion() && n->isVisible();
        if (!ready && ++tries < 500) return;
        probe.stop();
        ASSERT_TRUE(ready);

        EXPECT_EQ(n->windowHandle()->title(), QStringLiteral("Orvik 2.0 - picture.bmp: 240x160x16.7 Million"));
        Rect c = v->GetClientRect();
        EXPECT_EQ(c.Width(), w);
        EXPECT_EQ(c.Height(), h);
        // The window's surface is the size of the client area, not a copy of the picture.
        EXPECT_EQ(v->GetSurface().Width(), c.Width());
        EXPECT_EQ(v->GetSurface().Height(), c.Height());

        ProcessQt();
        QImage grab = n->Client()->grab().toImage();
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
        checked = true;
        v->CloseWindow();
    });
    probe.start();
    int status = RunWithWatchdog(app);
    probe.stop();
    EXPECT_TRUE(checked);
    EXPECT_EQ(status, 0);
}

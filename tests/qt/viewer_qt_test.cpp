// The viewer on the Qt backend, offscreen: fit on load from the settings
// file for the picture on the command line, with the window manager's
// frame (the offscreen platform's) counted; the wheel, a touchpad's pixels
// and the multimedia keys turned into the class library's messages.
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/services.h"
#include "qt_support.h"
#include "shell/viewer_window.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 24-bit BMP whose pixel (x, y), rows from the top, is (x / 4, y / 4, 99).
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
        for (int x = 0; x < w; ++x) b.insert(b.end(), {uint8_t(99), uint8_t(y / 4), uint8_t(x / 4)});
        b.resize(b.size() + size_t(rowBytes - w * 3), 0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class ViewerQtTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        char pattern[] = "/tmp/orvik-qt-viewer-XXXXXX";
        dir = mkdtemp(pattern) ? std::string(pattern) : std::string("/tmp");
        startDirectory = std::filesystem::current_path().string();
        ini = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "orvik" / "orvik.ini";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(ini, ec);   // the next test starts from the defaults
        std::filesystem::current_path(startDirectory, ec);
        std::filesystem::remove_all(dir, ec);
        QtTest::TearDown();
    }
    // The user's settings file with one option changed.
    void SettingsWith(const std::string& from, const std::string& to) {
        std::ifstream golden(std::string(ORVIK_SOURCE_DIR) + "/tests/core/data/orvik-defaults.ini");
        std::stringstream ss;
        ss << golden.rdbuf();
        std::string text = ss.str();
        text.replace(text.find(from), from.size(), to);
        std::filesystem::create_directories(ini.parent_path());
        std::ofstream(ini) << text;
    }
    std::string dir, startDirectory;
    std::filesystem::path ini;
};

}  // namespace

TEST_F(ViewerQtTest, TheCommandLinesPictureIsFittedAsTheSettingsSay) {
    SettingsWith("FitOnLoad=0", "FitOnLoad=3");
    std::string path = dir + "/big.bmp";
    WriteBmp(path, 2400, 1200);
    TViewerApp app(kProgramName, path);

    bool checked = false;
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
        // The largest client area of a window on the screen: the desktop
        // less the frame the platform reports, less a menu bar.
        Rect d = GetDesktopWindowRect();
        Rect f = v->FrameExtents();
        int32_t W = d.Width() - f.left - f.right, H = d.Height() - f.top - f.bottom - GetSystemMetrics(SM_CYMENU);
        int32_t wantW = W, wantH = int32_t(1200.0 * W / 2400 + 0.5);
        if (wantH > H) {
            wantH = H;
            wantW = int32_t(2400.0 * H / 1200 + 0.5);
        }
        EXPECT_EQ(v->FitOnLoad, 3);
        EXPECT_EQ(v->ImageWidth, wantW);
        EXPECT_EQ(v->ImageHeight, wantH);
        EXPECT_LT(v->ImageWidth, 2400);
        EXPECT_EQ(n->windowHandle()->title().toStdString(),
                  "Orvik 2.0 - big.bmp: " + std::to_string(wantW) + "x" + std::to_string(wantH) + "x16.7 Million");
        // Shown whole, in a window on the screen, without scroll bars.
        EXPECT_EQ(v->GetClientRect().Width(), wantW);
        EXPECT_EQ(v->GetClientRect().Height(), wantH);
        EXPECT_FALSE(n->HorizontalBar()->isVisible());
        EXPECT_FALSE(n->VerticalBar()->isVisible());
        Rect r = v->GetWindowRect();
        EXPECT_EQ(r.Intersect(d), r);
        // The painted pixels are the picture's, picked by nearest neighbour.
        ProcessQt();
        QImage grab = n->Client()->grab().toImage();
        grab.setDevicePixelRatio(1);
        ASSERT_GE(grab.width(), wantW);
        for (int x : {0, wantW / 3, wantW - 1})
            for (int y : {0, wantH / 2, wantH - 1}) {
                int sx = int(int64_t(x) * 2400 / wantW), sy = int(int64_t(y) * 1200 / wantH);
                // Rows are picked from the bottom, as they are stored.
                int storedRow = int(int64_t(wantH - 1 - y) * 1200 / wantH);
                sy = 1199 - storedRow;
                EXPECT_EQ(grab.pixel(x, y) & 0xFFFFFF, MakeColor(uint8_t(sx / 4), uint8_t(sy / 4), 99)) << x << ", " << y;
            }
        checked = true;
        v->CloseWindow();
    });
    probe.start();
    int status = RunWithWatchdog(app);
    probe.stop();
    EXPECT_TRUE(checked);
    EXPECT_EQ(status, 0);
}

TEST_F(ViewerQtTest, WheelTouchpadAndMediaKeysBecomeMessages) {
    RecordingWindow w;
    w.Attr.Style |= WS_HSCROLL | WS_VSCROLL;
    w.Create();
    w.ShowWindow(SW_SHOWNORMAL);
    w.SetScrollRange(SB_HORZ, 0, 100);
    Pump();
    QWidget* client = Native(w)->Client();
    auto wheel = [&](QWidget* target, QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods) {
        QPointF at(12, 34);
        QWheelEvent e(at, target->mapToGlobal(at), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    wheel(client, {}, {0, -120}, Qt::NoModifier);         // a notch towards the user
    wheel(client, {}, {0, 15}, Qt::ShiftModifier);        // an eighth of a notch up, with Shift
    wheel(client, {}, {-120, 0}, Qt::NoModifier);         // a horizontal wheel to the right
    wheel(client, {0, -30}, {0, -40}, Qt::NoModifier);    // a touchpad's stroke: its pixels count
    wheel(Native(w)->HorizontalBar(), {}, {0, -120}, Qt::NoModifier);   // over the horizontal bar: sideways
    QTest::keyClick(client, Qt::Key_MediaNext);
    QTest::keyClick(client, Qt::Key_MediaPrevious);
    QTest::keyClick(client, Qt::Key_Space);

    std::vector<Message> got;
    for (const Message& m : TakeQueued())
        if (m.Msg != WM_SETCURSOR && m.Msg != WM_KEYUP && m.Msg != WM_CHAR) got.push_back(m);
    struct Want {
        uint32_t msg;
        uint64_t wParam;
        int64_t lParam;
    };
    const Want want[] = {
        {WM_MOUSEWHEEL, uint64_t(MakeLong(0, -120)), MakeLong(12, 34)},
        {WM_MOUSEWHEEL, uint64_t(MakeLong(MK_SHIFT, 15)), MakeLong(12, 34)},
        {WM_MOUSEHWHEEL, uint64_t(MakeLong(0, 120)), MakeLong(12, 34)},
        {WM_PIXELSCROLL, 0, MakeLong(0, 30)},
        {WM_MOUSEWHEEL, uint64_t(MakeLong(MK_SHIFT, -120)), MakeLong(0, 0)},
        {WM_KEYDOWN, VK_MEDIA_NEXT_TRACK, 0},
        {WM_KEYDOWN, VK_MEDIA_PREV_TRACK, 0},
        {WM_KEYDOWN, VK_SPACE, 0},
    };
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(got[i].Msg, want[i].msg) << i;
        EXPECT_EQ(got[i].WParam, want[i].wParam) << i;
        EXPECT_EQ(got[i].LParam, want[i].lParam) << i;
    }
}

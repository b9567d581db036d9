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
#include "viewer_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

// A picture whose pixel (x, y), rows from the top, is (x / 4, y / 4, 99).
Color Ramp(int x, int y) { return MakeColor(uint8_t(x / 4), uint8_t(y / 4), 99); }

// Each test starts from the default settings, and may change one of them.
class ViewerQtTest : public QtPictureTest {
protected:
    void SetUp() override {
        QtPictureTest::SetUp();
        ini = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "orvik" / "orvik.ini";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(ini, ec);
        QtPictureTest::TearDown();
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
    std::filesystem::path ini;
};

}  // namespace

TEST_F(ViewerQtTest, TheCommandLinesPictureIsFittedAsTheSettingsSay) {
    SettingsWith("FitOnLoad=0", "FitOnLoad=3");
    std::string path = dir + "/big.bmp";
    WriteBmp(path, 2400, 1200, Ramp);
    RunOnPicture(path, [&](TViewerApp&, TViewerWindow& v, NativeWindow& n) {
        // The largest client area of a window on the screen: the desktop
        // less the frame the platform reports, less a menu bar.
        Rect d = GetDesktopWindowRect();
        Rect f = v.FrameExtents();
        int32_t W = d.Width() - f.left - f.right, H = d.Height() - f.top - f.bottom - GetSystemMetrics(SM_CYMENU);
        int32_t wantW = W, wantH = int32_t(1200.0 * W / 2400 + 0.5);
        if (wantH > H) {
            wantH = H;
            wantW = int32_t(2400.0 * H / 1200 + 0.5);
        }
        EXPECT_EQ(v.FitOnLoad, 3);
        EXPECT_EQ(v.ImageWidth, wantW);
        EXPECT_EQ(v.ImageHeight, wantH);
        EXPECT_LT(v.ImageWidth, 2400);
        EXPECT_EQ(n.windowHandle()->title().toStdString(),
                  "Orvik 2.0 - *big.bmp: " + std::to_string(wantW) + "x" + std::to_string(wantH) + "x16.7 Million");
        // Shown whole, in a window on the screen, without scroll bars.
        EXPECT_EQ(v.GetClientRect().Width(), wantW);
        EXPECT_EQ(v.GetClientRect().Height(), wantH);
        EXPECT_FALSE(n.HorizontalBar()->isVisible());
        EXPECT_FALSE(n.VerticalBar()->isVisible());
        Rect r = v.GetWindowRect();
        EXPECT_EQ(r.Intersect(d), r);
        // The painted pixels are the picture's, picked by nearest neighbour.
        ProcessQt();
        QImage grab = n.Client()->grab().toImage();
        grab.setDevicePixelRatio(1);
        ASSERT_GE(grab.width(), wantW);
        for (int x : {0, wantW / 3, wantW - 1})
            for (int y : {0, wantH / 2, wantH - 1}) {
                int sx = int(int64_t(x) * 2400 / wantW), sy = int(int64_t(y) * 1200 / wantH);
                // Rows are picked from the bottom, as they are stored.
                int storedRow = int(int64_t(wantH - 1 - y) * 1200 / wantH);
                sy = 1199 - storedRow;
                EXPECT_EQ(grab.pixel(x, y) & 0xFFFFFF, Ramp(sx, sy)) << x << ", " << y;
            }
    });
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

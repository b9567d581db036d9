// Helpers for the Qt tests that run the whole program on a picture: a
// scratch folder, a BMP written from a colour rule, the program run until
// its window shows the picture, and an Edit menu item found as the user
// finds it.
#pragma once

#include <QMenuBar>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qt_support.h"
#include "shell/viewer_window.h"

namespace orvik_qt_test {

// A QtTest with a scratch folder of its own, and the current directory put
// back afterwards (loading a file makes its folder the current one).
class QtPictureTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        char pattern[] = "/tmp/orvik-qt-picture-XXXXXX";
        dir = mkdtemp(pattern) ? std::string(pattern) : std::string("/tmp");
        startDirectory = std::filesystem::current_path().string();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::current_path(startDirectory, ec);
        std::filesystem::remove_all(dir, ec);
        QtTest::TearDown();
    }
    std::string dir, startDirectory;
};

// A Windows BMP of 24 bits, w x h, each pixel colour(x, y) with y counted
// from the top; stored bottom row first, rows padded to 4 bytes.
inline void WriteBmp(const std::string& path, int w, int h, const std::function<plat::Color(int, int)>& colour) {
    const int rowBytes = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b(54, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, uint32_t(54 + rowBytes * h), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            plat::Color c = colour(x, y);
            b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
        b.resize(b.size() + size_t(rowBytes - w * 3), 0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The same, all (128, 128, 128).
inline void WriteGreyBmp(const std::string& path, int w, int h) {
    WriteBmp(path, w, h, [](int, int) { return plat::MakeColor(128, 128, 128); });
}

// Runs the program on the picture at path; check runs once the window shows
// the picture (loaded, painted and on the screen), and the program ends as
// check returns, whether at its end or at a failed assertion.
inline void RunOnPicture(const std::string& path,
                         const std::function<void(TViewerApp&, TViewerWindow&, NativeWindow&)>& check) {
    TViewerApp app(kProgramName, path);
    bool shown = false;
    QTimer probe;
    probe.setInterval(10);
    int tries = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* v = static_cast<TViewerWindow*>(app.MainWindow.get());
        NativeWindow* n = v ? Native(*v) : nullptr;
        shown = n && v->HasImage == 1 && !v->HasInvalidRegion() && n->isVisible();
        if (!shown && ++tries < 500) return;
        probe.stop();
        if (shown) check(app, *v, *n);
        // The program ends whatever the check changed: nobody is there to
        // answer the question about unsaved changes.
        if (v) v->AskToSave = 0;
        if (v) v->CloseWindow();
    });
    probe.start();
    int status = RunWithWatchdog(app, 30000);
    probe.stop();
    EXPECT_TRUE(shown) << "the window never showed the picture";
    EXPECT_EQ(status, 0);
}

// The Edit menu's item with this text, the menu opened first as the user
// opens it (the program enables its items then), or null.
inline QAction* EditMenuItem(NativeWindow& n, const QString& text) {
    QMenu* edit = n.MenuBar()->actions()[1]->menu();
    edit->popup(n.mapToGlobal(QPoint(0, 0)));
    ProcessUntil([&] { return edit->isVisible(); });
    QAction* item = FindAction(edit->actions(), text);
    edit->hide();
    return item;
}

}  // namespace orvik_qt_test

// The desktop program end to end on the Qt backend: the application starts,
// shows its window with the title and the full menu bar, answers WM_INITMENU
// as the menu opens, and ends through File, E&xit.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include "qt_support.h"
#include "shell/viewer_window.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

class QtAppTest : public QtTest {};

}  // namespace

TEST_F(QtAppTest, StartsShowsTheWindowAndEndsThroughExit) {
    TViewerApp app(kProgramName, "");
    bool checked = false;
    // Runs once the main loop waits for input, with the window up.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(app.MainWindow && app.MainWindow->Created());
        NativeWindow* n = Native(*app.MainWindow);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->isVisible());
        EXPECT_EQ(n->windowHandle()->title(), QStringLiteral("Orvik 2.0"));
        QStringList titles;
        for (QAction* a : n->MenuBar()->actions()) titles << a->text();
        EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Options", "&Help", "&View"}));
        // 480 x 320 outside, with no picture.
        Rect r = app.MainWindow->GetWindowRect();
        EXPECT_EQ(r.Width(), 480);
        EXPECT_EQ(r.Height(), 320);
        Rect f = app.MainWindow->FrameExtents();
        EXPECT_EQ(n->size(), QSize(480 - f.left - f.right, 320 - f.top - f.bottom));

        // Opening Options relabels its popups with the current choices.
        QMenu* options = n->MenuBar()->actions()[2]->menu();
        options->popup(n->mapToGlobal(QPoint(0, 0)));
        ProcessUntil([&] { return options->isVisible(); });
        QStringList popups;
        for (int i : {5, 6, 7, 8}) popups << options->actions()[i]->text();
        EXPECT_EQ(popups, (QStringList{"&Use system colors:\tNever", "&Fit on load:\tNever",
                                       "&Place window at:\tSame", "&Drop to:\tSlideshow"}));
        // Without a picture its commands are greyed.
        QAction* saveAs = FindAction(n->MenuBar()->actions(), QStringLiteral("Save &as..."));
        ASSERT_NE(saveAs, nullptr);
        EXPECT_FALSE(saveAs->isEnabled());
        options->hide();

        QAction* exit = FindAction(n->MenuBar()->actions(), QStringLiteral("E&xit"));
        ASSERT_NE(exit, nullptr);
        checked = true;
        exit->trigger();
    });
    int status = RunWithWatchdog(app);
    EXPECT_TRUE(checked);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(app.MainWindow->Created());
}

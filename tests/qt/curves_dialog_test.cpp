// The RGB curves on the real Qt backend, offscreen: the program started on
// a grey picture, Edit > Interactive RGB... from the menu, a curve drawn in
// the curve area with the mouse (its widget shows the new curve at once),
// Exec painting the picture through it while the dialog is up, and Cancel
// putting it back.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "viewer_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

using CurvesQtTest = QtPictureTest;

// The curve area: the 128-pixel square label at 18, 6 of the controls (the
// dialog is wider than its template for its title, its controls centred).
QWidget* CurveArea(QWidget* dialog) {
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->geometry().size() == QSize(128, 128) && l->y() == 6) return l;
    return nullptr;
}

}  // namespace

TEST_F(CurvesQtTest, ACurveDrawnWithTheMouseShowsAtOnceAndExecPaintsThePictureThroughIt) {
    std::string path = dir + "/grey.bmp";
    WriteGreyBmp(path, 120, 80);
    RunOnPicture(path, [&](TViewerApp& app, TViewerWindow& v, NativeWindow& n) {
        Pump(&app);
        const Color grey = MakeColor(128, 128, 128);
        ASSERT_EQ(v.GetSurface().Pixel(10, 10) & 0xFFFFFF, grey);
        QAction* curves = EditMenuItem(n, QStringLiteral("&Interactive RGB..."));
        ASSERT_NE(curves, nullptr);
        ASSERT_TRUE(curves->isEnabled());

        Color during = 0;
        WhenModal([&](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Interactive RGB Control Panel"));
            QWidget* area = CurveArea(d);
            ASSERT_NE(area, nullptr);
            ProcessUntil([&] { return area->grab().toImage().pixel(10, 117) == qRgb(0, 0, 0); });
            QImage shown = area->grab().toImage();
            EXPECT_EQ(shown.pixel(10, 117), qRgb(0, 0, 0)) << "the identity, drawn as the dialog appeared";
            EXPECT_EQ(shown.pixel(100, 10), qRgb(255, 255, 255));

            // Pressed at the middle column, dragged to the top: sample 64
            // at level 254, and with Increasing everything after it too.
            QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(64, 100));
            QTest::mouseMove(area, QPoint(64, 0));
            QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(64, 0));
            ProcessQt();
            shown = area->grab().toImage();
            EXPECT_EQ(shown.pixel(100, 0), qRgb(0, 0, 0)) << "the new curve at the top, shown at once";
            EXPECT_EQ(shown.pixel(100, 27), qRgb(255, 255, 255)) << "the old one gone";
            EXPECT_EQ(v.GetSurface().Pixel(10, 10) & 0xFFFFFF, grey) << "drawing alone changes nothing";

            QPushButton* exec = Button(d, QStringLiteral("&Exec"));
            ASSERT_NE(exec, nullptr);
            exec->click();
            ProcessQt();
            during = v.GetSurface().Pixel(10, 10) & 0xFFFFFF;
            QPushButton* cancel = Button(d, QStringLiteral("&Cancel"));
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        });
        curves->trigger();   // posts the command; the main loop's dispatch runs it
        Pump(&app);
        EXPECT_EQ(during, MakeColor(254, 254, 254)) << "128 through sample 64, for all three with Lock RGB";
        EXPECT_EQ(v.ImageBits[2], 128) << "Cancel restored the picture";
        Pump(&app);
        EXPECT_EQ(v.GetSurface().Pixel(10, 10) & 0xFFFFFF, grey) << "and the window shows it";
    });
}

// A colour-adjustment dialog on the real Qt backend, offscreen: the program
// started on a grey picture, Edit > Color Balance... from the menu, the red
// bar moved and Exec pressed while the dialog is up, the preview painted on
// the main window before the dialog ends, and Cancel putting it back.
#include <QPushButton>
#include <QScrollBar>

#include "viewer_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

using ColourDialogQtTest = QtPictureTest;

}  // namespace

TEST_F(ColourDialogQtTest, ThePreviewIsPaintedWhileTheDialogIsUpAndCancelPutsItBack) {
    std::string path = dir + "/grey.bmp";
    WriteGreyBmp(path, 120, 80);
    RunOnPicture(path, [&](TViewerApp& app, TViewerWindow& v, NativeWindow& n) {
        Pump(&app);
        const Color grey = MakeColor(128, 128, 128);
        ASSERT_EQ(v.GetSurface().Pixel(10, 10) & 0xFFFFFF, grey);
        QAction* balance = EditMenuItem(n, QStringLiteral("Color &Balance..."));
        ASSERT_NE(balance, nullptr);
        ASSERT_TRUE(balance->isEnabled());

        Color during = 0;
        WhenModal([&](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Color Balance"));
            QList<QScrollBar*> bars = d->findChildren<QScrollBar*>();
            ASSERT_EQ(bars.size(), 3);
            QScrollBar* red = bars[0];
            for (QScrollBar* b : bars)
                if (b->geometry().top() < red->geometry().top()) red = b;
            red->setSliderDown(true);
            red->setSliderPosition(100);
            red->setSliderDown(false);
            ProcessQt();
            QPushButton* exec = Button(d, QStringLiteral("&Exec"));
            ASSERT_NE(exec, nullptr);
            exec->click();
            ProcessQt();
            during = v.GetSurface().Pixel(10, 10) & 0xFFFFFF;
            QPushButton* cancel = Button(d, QStringLiteral("&Cancel"));
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        });
        balance->trigger();   // posts the command; the main loop's dispatch runs it
        Pump(&app);
        EXPECT_EQ(during, MakeColor(228, 128, 128)) << "red + 100, on the window while the dialog was up";
        EXPECT_EQ(v.ImageBits[2], 128) << "Cancel restored the picture";
        Pump(&app);
        EXPECT_EQ(v.GetSurface().Pixel(10, 10) & 0xFFFFFF, grey) << "and the window shows it";
    });
}

// Undo and the question before moving on, in the real program on the Qt
// backend: the keys as a keyboard gives them, through the main loop's
// accelerators, and the question's own box with its three buttons.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "resources/command_ids.h"
#include "viewer_support.h"

using namespace plat;

namespace orvik_qt_test {
namespace {

class UndoQtTest : public QtPictureTest {};

TEST_F(UndoQtTest, CtrlZAndCtrlYTakeATurnBackAndSpaceAsksBeforeMovingOn) {
    const std::string a = dir + "/a.bmp", b = dir + "/b.bmp";
    WriteBmp(a, 40, 30, [](int x, int y) { return MakeColor(uint8_t(x * 6), uint8_t(y * 8), 90); });
    WriteGreyBmp(b, 20, 10);
    RunOnPicture(a, [&](TViewerApp& app, TViewerWindow& v, NativeWindow& n) {
        auto title = [&] { return n.windowHandle()->title().toStdString(); };
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(n.Client(), k, m);
            Pump(&app);
        };
        std::vector<uint8_t> loaded(v.ImageBits, v.ImageBits + v.ImageBytes);
        SendMessage(&v, WM_COMMAND, CmRotateClockwise, 0);
        Pump(&app);
        ASSERT_EQ(v.ImageWidth, 30);
        EXPECT_EQ(title(), "Orvik 2.0 - *a.bmp: 30x40x16.7 Million");

        key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(v.ImageWidth, 40);
        EXPECT_EQ(std::vector<uint8_t>(v.ImageBits, v.ImageBits + v.ImageBytes), loaded);
        EXPECT_EQ(title(), "Orvik 2.0 - a.bmp: 40x30x16.7 Million");
        key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(v.ImageWidth, 30);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);   // nothing left to redo
        EXPECT_EQ(v.ImageWidth, 30);

        // Space asks; Cancel keeps the turned picture.
        WhenModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Orvik 2.0 Confirmation"));
            EXPECT_EQ(box->text(), QStringLiteral("a.bmp has changes that are not saved.\nSave them first?"));
            EXPECT_EQ(box->button(QMessageBox::Save)->text(), QStringLiteral("&Save"));
            EXPECT_EQ(box->button(QMessageBox::Discard)->text(), QStringLiteral("&Don't save"));
            EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        });
        key(Qt::Key_Space);
        EXPECT_EQ(v.FileTitle, "a.bmp");
        EXPECT_EQ(v.ImageWidth, 30);

        // Don't save moves on.
        WhenModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box->button(QMessageBox::Discard), Qt::LeftButton);
        });
        key(Qt::Key_Space);
        EXPECT_EQ(v.FileTitle, "b.bmp");
        EXPECT_EQ(title(), "Orvik 2.0 - b.bmp (2/2): 20x10x16.7 Million");
    });
}

}  // namespace
}  // namespace orvik_qt_test

// The Resize dialog on the real Qt backend, offscreen, as a user works it:
// the program started on a 300 x 200 picture, Edit > Resize... from the
// menu, keys typed into the boxes, Tab and Enter, a preset clicked, and the
// refusal of 0 in a real message box.
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include "viewer_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

// Runs script on the next message box once it is up (a dialog may be
// modal beneath it).
void WhenMessageBox(std::function<void(QMessageBox*)> script) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, script] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && ++*tries < 1000) return;
        timer->stop();
        timer->deleteLater();
        if (box) script(box);
    });
    timer->start();
}

using ResizeQtTest = QtPictureTest;

// The dialog's two boxes, in the template's order: width, then height.
std::vector<QLineEdit*> Boxes(QWidget* dialog) {
    std::vector<QLineEdit*> out;
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) out.push_back(e);
    return out;
}

void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    ProcessQt();
    box->selectAll();
    QTest::keyClicks(box, text);
}

}  // namespace

TEST_F(ResizeQtTest, TheBoxesFollowThePicturesProportionsAsTheUserTypesAndZeroIsRefused) {
    std::string path = dir + "/picture.bmp";
    WriteGreyBmp(path, 300, 200);
    RunOnPicture(path, [&](TViewerApp& app, TViewerWindow& v, NativeWindow& n) {
        const QString item = QStringLiteral("Re&size...\tCtr+R");
        QAction* resize = EditMenuItem(n, item);
        ASSERT_NE(resize, nullptr);
        ASSERT_TRUE(resize->isEnabled());

        // 600 typed in the width box and Tab: 400 high; 100 typed in the
        // height box and Enter: the picture becomes 150 x 100.
        WhenModal([&](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Resize"));
            std::vector<QLineEdit*> box = Boxes(d);
            ASSERT_EQ(box.size(), 2u);
            EXPECT_EQ(box[0]->text(), QStringLiteral("300"));
            EXPECT_EQ(box[1]->text(), QStringLiteral("200"));
            Type(box[0], "600");
            QTest::keyClick(box[0], Qt::Key_Tab);
            ProcessQt();
            EXPECT_TRUE(box[1]->hasFocus());
            EXPECT_EQ(box[1]->text(), QStringLiteral("400"));
            Type(box[1], "100");
            QTest::keyClick(box[1], Qt::Key_Return);
        });
        resize->trigger();   // posts the command; the main loop's dispatch runs it
        Pump(&app);
        EXPECT_EQ(v.ImageWidth, 150);
        EXPECT_EQ(v.ImageHeight, 100);
        resize = EditMenuItem(n, item);   // the menu bar was rebuilt after the resize

        // Back to 300 x 200 without the aspect ratio, typed in both boxes.
        WhenModal([&](QWidget* d) {
            QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);   // &Preserve Aspect Ratio
            ProcessQt();
            std::vector<QLineEdit*> box = Boxes(d);
            Type(box[0], "300");
            Type(box[1], "200");
            QTest::keyClick(box[1], Qt::Key_Return);
        });
        resize->trigger();   // posts the command; the main loop's dispatch runs it
        Pump(&app);
        EXPECT_EQ(v.ImageWidth, 300);
        EXPECT_EQ(v.ImageHeight, 200);
        resize = EditMenuItem(n, item);

        // The 640 x 480 preset with the aspect kept shows 640 x 427; 0 typed
        // in the width box is refused on Tab and on Enter, and the dialog
        // stays until Escape.
        uint8_t* bits = v.ImageBits;
        std::vector<std::string> boxes;
        WhenModal([&](QWidget* d) {
            QRadioButton* preset = nullptr;
            for (QRadioButton* r : d->findChildren<QRadioButton*>())
                if (r->text() == QStringLiteral("640 x &480")) preset = r;
            ASSERT_NE(preset, nullptr);
            QTest::mouseClick(preset, Qt::LeftButton);
            ProcessQt();
            EXPECT_TRUE(preset->isChecked());
            std::vector<QLineEdit*> box = Boxes(d);
            EXPECT_EQ(box[0]->text(), QStringLiteral("640"));
            EXPECT_EQ(box[1]->text(), QStringLiteral("427"));
            for (int key : {int(Qt::Key_Tab), int(Qt::Key_Return)}) {
                Type(box[0], "0");
                WhenMessageBox([&](QMessageBox* m) {
                    boxes.push_back(m->windowTitle().toStdString() + ": " + m->text().toStdString());
                    QTest::mouseClick(m->button(QMessageBox::Ok), Qt::LeftButton);
                });
                QTest::keyClick(box[0], Qt::Key(key));
                ProcessQt();
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(box[0]->text(), QStringLiteral("300"));
            }
            QTest::keyClick(d, Qt::Key_Escape);
        });
        resize->trigger();   // posts the command; the main loop's dispatch runs it
        Pump(&app);
        EXPECT_EQ(boxes, (std::vector<std::string>(2, "Orvik 2.0 Error: Use a positive number for new cols")));
        EXPECT_EQ(v.ImageBits, bits);
        EXPECT_EQ(v.ImageWidth, 300);
    });
}

// The clipboard and printing on the real Qt backend, offscreen: Copy offers
// the picture as PNG, BMP and a picture Qt converts further; Paste takes
// this program's own DIB back unchanged and other programs' pictures
// converted; Print through the Print dialog to a PDF file puts the picture
// at the computed size at the top-left corner of the printable area, which
// pdftoppm shows when it is installed.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "qt_support.h"
#include "resources/command_ids.h"
#include "shell/viewer_window.h"
#include "support/test_picture.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

// Blocks of 10 x 10 pixels in six colours, none of them white.
uint8_t Blocks(int x, int y, int channel) {
    static const uint8_t colors[6][3] = {{200, 30, 30}, {30, 160, 40}, {20, 40, 210}, {230, 200, 20}, {120, 20, 160}, {10, 10, 10}};
    return colors[((y / 10) * 3 + x / 10) % 6][channel];
}
// The picture's sample as a colour: the sample gives blue, green, red.
QRgb BlockColor(int x, int y) { return qRgb(Blocks(x, y, 2), Blocks(x, y, 1), Blocks(x, y, 0)); }

// An index per block for 8-bit pictures.
uint8_t BlockIndex(int x, int y, int) { return uint8_t(((y / 10) * 3 + x / 10) % 6); }

class QtOutputTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("orvik-qt-output-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        startDirectory = std::filesystem::current_path();
        app = std::make_unique<TViewerApp>(kProgramName, "");
        app->InitInstance();
        viewer = ViewerWindow();
        ASSERT_NE(viewer, nullptr);
        // These paste over their own pastes; the question before a paste
        // has tests of its own.
        viewer->AskToSave = 0;
    }
    void TearDown() override {
        app.reset();
        QGuiApplication::clipboard()->clear();
        std::error_code ec;
        std::filesystem::current_path(startDirectory, ec);
        std::filesystem::remove_all(dir, ec);
        QtTest::TearDown();
    }
    void Command(int id) { SendMessage(viewer, WM_COMMAND, uint64_t(id), 0); }
    // A 30 x 20 picture of six blocks, 24-bit or 8-bit with a table of six.
    void ShowBlocks(bool eightBit) {
        if (eightBit) {
            ASSERT_TRUE(orvik_test::PutSamplePicture(*viewer, 30, 20, 6, BlockIndex, 0));
            for (int i = 0; i < 6; ++i) {
                int x = (i % 3) * 10, y = (i / 3) * 10;
                viewer->ImageColors[i] = {Blocks(x, y, 0), Blocks(x, y, 1), Blocks(x, y, 2), 0};
            }
            viewer->RebuildPalette();
        } else {
            ASSERT_TRUE(orvik_test::PutSamplePicture(*viewer, 30, 20, 0, Blocks, 0));
        }
        // The sample fills rows as stored, bottom row first; the blocks are
        // laid from the top.
        for (int y = 0; y < 20; ++y) {
            uint8_t* row = viewer->ImageBits + (19 - y) * viewer->RowBytes;
            for (int x = 0; x < 30; ++x) {
                if (eightBit) {
                    row[x] = BlockIndex(x, y, 0);
                } else {
                    for (int c = 0; c < 3; ++c) row[3 * x + c] = Blocks(x, y, c);
                }
            }
        }
        viewer->FileTitle = "blocks.bmp";
    }
    // The picture's pixel (x, y) from the top as the window holds it.
    QRgb HeldPixel(int x, int y) {
        const uint8_t* row = viewer->ImageBits + (viewer->ImageHeight - 1 - y) * viewer->RowBytes;
        if (viewer->HasColorTable) {
            const RGBQUAD& q = viewer->ImageColors[row[x]];
            return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    static int Differences(const QImage& image, QRgb (*expected)(int, int), int w, int h) {
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != (expected(x, y) & 0xFFFFFF)) ++wrong;
        return wrong;
    }

    std::filesystem::path dir, startDirectory;
    std::unique_ptr<TViewerApp> app;
    TViewerWindow* viewer = nullptr;
};

TEST_F(QtOutputTest, CopyOffersThePictureAsPngBmpAndAnImage) {
    for (bool eightBit : {true, false}) {
        SCOPED_TRACE(eightBit);
        ShowBlocks(eightBit);
        Command(CmEditCopy);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        QStringList formats = data->formats();
        EXPECT_TRUE(formats.contains(QStringLiteral("image/png")));
        EXPECT_TRUE(formats.contains(QStringLiteral("image/bmp")));
        EXPECT_TRUE(data->hasImage());
        QByteArray png = data->data(QStringLiteral("image/png"));
        ASSERT_TRUE(png.startsWith("\x89PNG"));
        QImage fromPng = QImage::fromData(png, "PNG");
        ASSERT_EQ(fromPng.size(), QSize(30, 20));
        EXPECT_EQ(Differences(fromPng, BlockColor, 30, 20), 0);
        QByteArray bmp = data->data(QStringLiteral("image/bmp"));
        ASSERT_TRUE(bmp.startsWith("BM"));
        QImage fromBmp = QImage::fromData(bmp, "BMP");
        ASSERT_EQ(fromBmp.size(), QSize(30, 20));
        EXPECT_EQ(Differences(fromBmp, BlockColor, 30, 20), 0);
        QImage image = qvariant_cast<QImage>(data->imageData());
        EXPECT_EQ(Differences(image, BlockColor, 30, 20), 0);
        EXPECT_TRUE(IsClipboardDibAvailable());
    }
}

TEST_F(QtOutputTest, PasteOfOurOwnCopyIsThePictureUnchanged) {
    ShowBlocks(true);
    viewer->HasImage = 1;
    Command(CmEditCopy);
    std::vector<uint8_t> bits(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    Command(CmEditDelete);
    ASSERT_EQ(viewer->HasImage, 0);
    Command(CmEditPaste);
    ASSERT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->NumColors, 6);
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_EQ(std::vector<uint8_t>(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), bits);
    EXPECT_EQ(viewer->FileTitle, "clipbrd.bmp");
}

// A PNG from a browser or a screenshot tool: true colour, transparency
// laid on white. A 4-bit BMP and a grey picture come as 8 bits.
TEST_F(QtOutputTest, PasteTakesOtherProgramsPicturesConverted) {
    QImage picture(30, 20, QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) picture.setPixel(x, y, BlockColor(x, y));
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        picture.save(&b, "PNG");
    }
    auto* offer = new QMimeData;
    offer->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(offer);
    ASSERT_TRUE(IsClipboardDibAvailable());
    Command(CmEditPaste);
    ASSERT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_EQ(viewer->ImageWidth, 30);
    EXPECT_EQ(viewer->ImageHeight, 20);
    EXPECT_EQ(HeldPixel(0, 0), qRgb(255, 255, 255));
    int wrong = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            if ((x || y) && HeldPixel(x, y) != BlockColor(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);

    // Qt writes an indexed picture of 16 colours or fewer as a 4-bit BMP.
    QImage indexed(30, 20, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 6; ++i) table.push_back(BlockColor((i % 3) * 10, (i / 3) * 10));
    indexed.setColorTable(table);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) indexed.setPixel(x, y, BlockIndex(x, y, 0));
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        indexed.save(&b, "BMP");
    }
    ASSERT_EQ(uint8_t(bmp[28]), 4);   // biBitCount
    offer = new QMimeData;
    offer->setData(QStringLiteral("image/bmp"), bmp);
    QGuiApplication::clipboard()->setMimeData(offer);
    Command(CmEditPaste);
    ASSERT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_LE(viewer->NumColors, 16);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(HeldPixel(x, y), indexed.pixel(x, y) | 0xFF000000u) << x << "," << y;

    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(IsClipboardDibAvailable());
}

// A picture as large as the largest-picture limit allows pastes, however
// far beyond the 256 MB Qt's readers keep to by themselves; one beyond the
// limit is refused from its header, and the picture before it stays.
TEST_F(QtOutputTest, APictureWithinTheLargestPictureLimitPastes) {
    struct Case {
        int side;
        int16_t maxMegapixels;
        bool pastes;
    };
    const Case cases[] = {{12000, 1000, true}, {12000, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " at " + std::to_string(c.maxMegapixels) + " megapixels");
        QByteArray png;
        {
            QImage picture(c.side, c.side, QImage::Format_RGB32);
            picture.fill(qRgb(20, 140, 220));
            for (int x = 0; x < c.side; ++x) picture.setPixel(x, c.side - 1, qRgb(250, 10, 10));
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            ASSERT_TRUE(picture.save(&b, "PNG"));
        }
        ShowBlocks(false);
        viewer->MaxMegapixels = c.maxMegapixels;
        auto* offer = new QMimeData;
        offer->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(offer);
        // Any message box is read and closed, so that a refusal fails the
        // test rather than waits for an answer.
        QStringList boxes;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&boxes] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            boxes << box->text();
            box->done(QMessageBox::Ok);
        });
        watch.start();
        Command(CmEditPaste);
        watch.stop();
        if (c.pastes) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
            ASSERT_EQ(viewer->ImageWidth, c.side);
            ASSERT_EQ(viewer->ImageHeight, c.side);
            EXPECT_EQ(HeldPixel(0, 0), qRgb(20, 140, 220));
            EXPECT_EQ(HeldPixel(c.side - 1, c.side - 1), qRgb(250, 10, 10));
        } else {
            EXPECT_EQ(boxes, QStringList{QStringLiteral("Can't get clipboard CF_DIB data.")});
            EXPECT_EQ(viewer->ImageWidth, 30);
            EXPECT_EQ(HeldPixel(0, 0), BlockColor(0, 0));
        }
        QGuiApplication::clipboard()->clear();
    }
}

// Through the Print dialog (accepted as it comes up: the printer was set
// to print to a PDF file) with the picture at 400 %: 120 x 80 printer
// pixels at 300 dots per inch at the corner of the printable area.
TEST_F(QtOutputTest, PrintToPdfPutsThePictureAtItsSizeAndPlace) {
    ShowBlocks(false);
    viewer->HasImage = 1;
    viewer->FitToPrinterPage = 0;
    viewer->PercentColsPrint = 400;
    viewer->PercentLinsPrint = 400;
    const std::string pdf = (dir / "printed.pdf").string();
    QPrinter& printer = qtb::PrinterFor(viewer->PrintSetup);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 15, 10, 10), QPageLayout::Millimeter);

    bool dialogShown = false;
    WhenModal([&](QWidget* modal) {
        dialogShown = true;
        if (auto* d = qobject_cast<QDialog*>(modal)) d->accept();
    });
    Command(CmPrint);
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(viewer->PrintWidth, 120);
    EXPECT_EQ(viewer->PrintHeight, 80);
    EXPECT_EQ(viewer->PrintSetup.hDC, nullptr);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.startsWith("%PDF"));
    // The picture is in the file losslessly, not as JPEG data.
    EXPECT_FALSE(contents.contains("/DCTDecode"));
    EXPECT_EQ(printer.resolution(), 300);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    EXPECT_EQ(viewer->PageWidth, int(page.width()));
    EXPECT_EQ(viewer->PageHeight, int(page.height()));

    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
    const std::string png = (dir / "printed").string();
    ASSERT_EQ(std::system(("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
    QImage rendered(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(rendered.isNull());
    // The whole sheet at 300 dots per inch.
    EXPECT_NEAR(rendered.width(), paper.width(), 1);
    EXPECT_NEAR(rendered.height(), paper.height(), 1);

    QRect printed;
    for (int y = 0; y < rendered.height(); ++y)
        for (int x = 0; x < rendered.width(); ++x) {
            QRgb p = rendered.pixel(x, y);
            if (qRed(p) < 245 || qGreen(p) < 245 || qBlue(p) < 245) printed |= QRect(x, y, 1, 1);
        }
    const QPointF corner = page.topLeft() - paper.topLeft();
    // About 10 mm and 15 mm at 300 dots per inch (Qt keeps margins in points).
    EXPECT_NEAR(corner.x(), 118, 3);
    EXPECT_NEAR(corner.y(), 177, 3);
    EXPECT_NEAR(printed.left(), corner.x(), 1.5);
    EXPECT_NEAR(printed.top(), corner.y(), 1.5);
    EXPECT_NEAR(printed.width(), 120, 1.5);
    EXPECT_NEAR(printed.height(), 80, 1.5);
    // The middle of every block has the block's colour exactly.
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 3; ++bx) {
            QRgb want = BlockColor(bx * 10, by * 10);
            QRgb got = rendered.pixel(printed.left() + bx * 40 + 20, printed.top() + by * 40 + 20);
            EXPECT_EQ(got & 0xFFFFFF, want & 0xFFFFFF) << bx << "," << by;
        }
}

// Each file of a printer batch printed to a file is a job of its own and
// keeps its own file.
TEST_F(QtOutputTest, EveryJobOfABatchPrintedToAFileKeepsItsFile) {
    ShowBlocks(false);
    viewer->HasImage = 1;
    const std::string pdf = (dir / "batch.pdf").string();
    QPrinter& printer = qtb::PrinterFor(viewer->PrintSetup);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    WhenModal([](QWidget* modal) {
        if (auto* d = qobject_cast<QDialog*>(modal)) d->accept();
    });
    viewer->PrintSetup.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIES;
    ASSERT_TRUE(PrintDlg(viewer->PrintSetup));
    EXPECT_EQ(viewer->PrintImage(), 1);
    EXPECT_EQ(viewer->PrintImage(), 1);
    viewer->PrintSetup.hDC.reset();
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(std::filesystem::exists(dir / "batch-2.pdf"));
    EXPECT_EQ(printer.outputFileName(), QString::fromStdString(pdf));
}

}  // namespace

// Printing on the headless printer: the print sizes, the fit to the page,
// the two questions, every failure, the two dialogs and the chosen printer,
// and the printer drop batch. A printout is read from the page surfaces the
// printer rendered.
#include "batch/printing.h"
#include "formats/bmp.h"
#include "formats/jpeg.h"
#include "platform/headless/headless.h"
#include "resources/command_ids.h"
#include "view/view_support.h"

namespace {

using namespace plat;
using orvik_test::ExpectedColor;

class PrintingTest : public orvik_test::ShellTest {
protected:
    void ConfigureBackend(HeadlessBackend& b) override {
        b.Printer.PageWidth = 800;
        b.Printer.PageHeight = 600;
        b.PrintDialogScript = [this](PRINTDLG&, HeadlessPrinter& p) {
            if (onDialog) onDialog(p);
            return confirm;
        };
    }

    // Shows a picture and sets the printer options.
    void Setup(int32_t w, int32_t h, int16_t fit, int32_t percentCols, int32_t percentLins, int bits = 24) {
        Show(w, h, bits, 64);
        viewer->FitToPrinterPage = fit;
        viewer->PercentColsPrint = percentCols;
        viewer->PercentLinsPrint = percentLins;
    }

    // The rectangle of the page that is not white paper.
    static Rect Printed(const Surface& page) {
        Rect r{page.Width(), page.Height(), 0, 0};
        for (int32_t y = 0; y < page.Height(); ++y)
            for (int32_t x = 0; x < page.Width(); ++x)
                if (page.Pixel(x, y) != MakeColor(255, 255, 255)) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r.Empty() ? Rect{} : r;
    }

    // The page shows the picture stretched to w x h at its top-left corner:
    // each page pixel the picture pixel under its centre.
    ::testing::AssertionResult ShowsPicture(const Surface& page, int32_t w, int32_t h) {
        for (int32_t y = 0; y < std::min(h, page.Height()); ++y)
            for (int32_t x = 0; x < std::min(w, page.Width()); ++x) {
                int32_t ix = int32_t((2 * int64_t(x) + 1) * viewer->ImageWidth / (2 * int64_t(w)));
                int32_t iy = int32_t((2 * int64_t(y) + 1) * viewer->ImageHeight / (2 * int64_t(h)));
                if (page.Pixel(x, y) != ExpectedColor(*viewer, ix, iy))
                    return ::testing::AssertionFailure() << "page pixel (" << x << ", " << y << ")";
            }
        return ::testing::AssertionSuccess();
    }

    bool confirm = true;
    std::function<void(HeadlessPrinter&)> onDialog;
};

TEST(FitToPage, KeepsTheRatioAndFillsThePage) {
    struct Case {
        int32_t w, h, pw, ph, fitW, fitH;
    };
    const Case cases[] = {
        {300, 200, 800, 600, 800, 533},       // wider than the page in proportion
        {200, 400, 300, 450, 225, 450},       // taller
        {400, 300, 800, 600, 800, 600},       // the same proportion
        {4000, 3000, 800, 600, 800, 600},     // large pictures are reduced alike
        {1, 1, 800, 600, 600, 600},
        {3, 1, 1000, 1000, 999, 333},         // the width follows the rounded height
        {3000, 100, 800, 600, 800, 27},       // ... but never rounds past the page (810)
        {103, 3000, 800, 600, 21, 600},       // (612)
        {30, 20, 850, 1100, 850, 567},        // 850.5 would ask the overflow question
        {400, 300, 40000, 30000, 40000, 30000},   // a page wider than 16 bits hold
        {0, 300, 800, 600, 0, 300},           // nothing to fit
        {300, -1, 800, 600, 300, -1},
    };
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        FitToPage(w, h, c.pw, c.ph);
        EXPECT_EQ(w, c.fitW) << c.w << "x" << c.h << " on " << c.pw << "x" << c.ph;
        EXPECT_EQ(h, c.fitH) << c.w << "x" << c.h << " on " << c.pw << "x" << c.ph;
    }
}

// The print sizes, and the page each one gives: the picture at that size at
// the top-left corner of the printable area.
TEST_F(PrintingTest, PrintsAtTheComputedSize) {
    struct Case {
        const char* name;
        int32_t w, h;
        int16_t fit;
        int32_t cols, lins;
        int aspectX, aspectY;
        int32_t pageW, pageH;
        int32_t printW, printH;
    };
    const Case cases[] = {
        {"square pixels at 100 %", 300, 200, 0, 100, 100, 100, 100, 800, 600, 300, 200},
        {"50 % and 200 %", 300, 200, 0, 50, 200, 100, 100, 800, 600, 150, 400},
        {"fit to a wider page", 300, 200, 1, 100, 100, 100, 100, 800, 600, 800, 533},
        {"fit to a taller page", 200, 400, 1, 100, 100, 100, 100, 300, 450, 225, 450},
        {"fit keeps the percentages' ratio", 300, 300, 1, 200, 100, 100, 100, 800, 600, 800, 400},
        {"pixels twice as tall as wide", 300, 200, 0, 100, 100, 2, 1, 800, 600, 150, 400},
        {"aspect truncates", 7, 7, 0, 100, 100, 3, 2, 800, 600, 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup(c.w, c.h, c.fit, c.cols, c.lins);
        backend->Printer.AspectX = c.aspectX;
        backend->Printer.AspectY = c.aspectY;
        backend->Printer.PageWidth = c.pageW;
        backend->Printer.PageHeight = c.pageH;
        viewer->PrintSetup.hDevMode.reset();   // a fresh record takes the printer as now set
        backend->PrintJobs.clear();
        Command(CmPrint);
        EXPECT_EQ(viewer->PageWidth, c.pageW);
        EXPECT_EQ(viewer->PageHeight, c.pageH);
        EXPECT_EQ(viewer->PrintWidth, c.printW);
        EXPECT_EQ(viewer->PrintHeight, c.printH);
        ASSERT_EQ(backend->PrintJobs.size(), 1u);
        const HeadlessPrintJob& job = backend->PrintJobs[0];
        EXPECT_EQ(job.DocName, "picture.bmp");
        EXPECT_TRUE(job.Ended);
        ASSERT_EQ(job.Pages.size(), 1u);
        EXPECT_EQ(Printed(job.Pages[0]), (Rect{0, 0, c.printW, c.printH}));
        EXPECT_TRUE(ShowsPicture(job.Pages[0], c.printW, c.printH));
        EXPECT_TRUE(backend->Prompts.empty());
        EXPECT_EQ(viewer->PrintSetup.hDC, nullptr);
    }
}

TEST_F(PrintingTest, EightBitPicturesPrintInTheirColours) {
    Setup(40, 30, 1, 100, 100, 8);
    Command(CmPrint);
    ASSERT_EQ(backend->PrintJobs.size(), 1u);
    EXPECT_TRUE(ShowsPicture(backend->PrintJobs[0].Pages[0], viewer->PrintWidth, viewer->PrintHeight));
    EXPECT_EQ(viewer->PrintWidth, 800);
    EXPECT_EQ(viewer->PrintHeight, 600);
}

// Percentages of 1 make a 50 x 50 picture 0 x 0: the question comes; Yes
// skips the picture (a success), No still sends the job, with nothing on
// the page.
TEST_F(PrintingTest, ZeroDimensionAsksWhetherToSkip) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        Setup(50, 50, 0, 1, 1);
        backend->PrintJobs.clear();
        backend->Prompts.clear();
        backend->Answers = {answer};
        viewer->PrintSetup.Flags = 0x4010C;
        ASSERT_TRUE(PrintDlg(viewer->PrintSetup));
        EXPECT_EQ(viewer->PrintImage(), 1);
        viewer->PrintSetup.hDC.reset();
        ASSERT_EQ(backend->Prompts.size(), 1u);
        EXPECT_EQ(backend->Prompts[0].Text, "Image will be printed with one 0 dimension, skip ?");
        EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
        EXPECT_EQ(viewer->PrintWidth, 0);
        EXPECT_EQ(viewer->PrintHeight, 0);
        if (answer == IDYES) {
            EXPECT_TRUE(backend->PrintJobs.empty());
        } else {
            ASSERT_EQ(backend->PrintJobs.size(), 1u);
            EXPECT_TRUE(backend->PrintJobs[0].Ended);
            EXPECT_EQ(Printed(backend->PrintJobs[0].Pages[0]), Rect{});
        }
    }
}

TEST_F(PrintingTest, OverflowAsksWhetherToSkipAndNoPrintsClipped) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        Setup(900, 40, 0, 100, 100);
        backend->Printer.PageWidth = 600;
        viewer->PrintSetup.hDevMode.reset();
        backend->PrintJobs.clear();
        backend->Prompts.clear();
        backend->Answers = {answer};
        Command(CmPrint);
        ASSERT_EQ(backend->Prompts.size(), 1u);
        EXPECT_EQ(backend->Prompts[0].Text, "Image will overflow printer page dimensions, skip ?");
        if (answer == IDYES) {
            EXPECT_TRUE(backend->PrintJobs.empty());
        } else {
            ASSERT_EQ(backend->PrintJobs.size(), 1u);
            const Surface& page = backend->PrintJobs[0].Pages[0];
            EXPECT_EQ(Printed(page), (Rect{0, 0, 600, 40}));
            EXPECT_TRUE(ShowsPicture(page, 900, 40));
        }
    }
}

TEST_F(PrintingTest, FailuresAreSaidAndReturnZero) {
    struct Case {
        const char* name;
        bool HeadlessPrinter::*fail;
        bool value;
        const char* text;
        size_t jobs;
    };
    const Case cases[] = {
        {"no stretching", &HeadlessPrinter::StretchDib, false, "Printer does not support StretchDIBits", 0},
        {"start of the job", &HeadlessPrinter::FailStartDoc, true, "Printing error !", 0},
        {"end of the page", &HeadlessPrinter::FailNewFrame, true, "Printing error !", 1},
        {"end of the job", &HeadlessPrinter::FailEndDoc, true, "Printing error !", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup(30, 20, 1, 100, 100);
        HeadlessPrinter printer;
        printer.*c.fail = c.value;
        backend->Printer = printer;
        viewer->PrintSetup.hDevMode.reset();
        backend->PrintJobs.clear();
        backend->Prompts.clear();
        viewer->PrintSetup.Flags = 0x4010C;
        ASSERT_TRUE(PrintDlg(viewer->PrintSetup));
        EXPECT_EQ(viewer->PrintImage(), 0);
        viewer->PrintSetup.hDC.reset();
        ASSERT_EQ(backend->Prompts.size(), 1u);
        EXPECT_EQ(backend->Prompts[0].Text, c.text);
        EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
        ASSERT_EQ(backend->PrintJobs.size(), c.jobs);
        // No escape follows a failed one, and a failed end ends nothing.
        if (c.jobs) {
            EXPECT_FALSE(backend->PrintJobs[0].Ended);
        }
        EXPECT_EQ(backend->Cursor, CursorId::Arrow);
    }
}

TEST_F(PrintingTest, PrintShowsTheDialogAndCancelPrintsNothing) {
    Setup(30, 20, 1, 100, 100);
    confirm = false;
    Command(CmPrint);
    ASSERT_EQ(backend->PrintDialogs.size(), 1u);
    EXPECT_EQ(backend->PrintDialogs[0], 0x4010Cu);
    EXPECT_TRUE(backend->PrintJobs.empty());
    EXPECT_EQ(viewer->PrintSetup.hDC, nullptr);
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(PrintingTest, PrinterSetupChoosesThePrinterThatPrintUses) {
    Setup(30, 20, 0, 100, 100);
    onDialog = [](HeadlessPrinter& p) {
        p.Name = "Laser";
        p.PageWidth = 20;
        p.PageHeight = 400;
    };
    Command(CmPrinterSetup);
    ASSERT_EQ(backend->PrintDialogs.size(), 1u);
    EXPECT_EQ(backend->PrintDialogs[0], 0x4004Cu);
    EXPECT_TRUE(backend->PrintJobs.empty());
    EXPECT_EQ(viewer->PrintSetup.hDC, nullptr);

    std::string seen;
    onDialog = [&seen](HeadlessPrinter& p) { seen = p.Name; };
    backend->Answers = {IDNO};   // print the picture that overflows the narrow page
    Command(CmPrint);
    EXPECT_EQ(seen, "Laser");
    ASSERT_EQ(backend->PrintJobs.size(), 1u);
    EXPECT_EQ(backend->PrintJobs[0].Printer, "Laser");
    EXPECT_EQ(viewer->PageWidth, 20);
    EXPECT_EQ(Printed(backend->PrintJobs[0].Pages[0]), (Rect{0, 0, 20, 20}));

    // A cancelled setup keeps the printer chosen before.
    confirm = false;
    onDialog = [](HeadlessPrinter& p) { p.Name = "Other"; };
    Command(CmPrinterSetup);
    confirm = true;
    onDialog = [&seen](HeadlessPrinter& p) { seen = p.Name; };
    Command(CmPrint);
    EXPECT_EQ(seen, "Laser");
}

// ---- The printer drop batch --------------------------------------------------------

class PrintDropTest : public PrintingTest {
protected:
    // Writes a 24-bit BMP file of w x h.
    std::string Picture(const std::string& name, int32_t w, int32_t h) {
        orvik_test::PutPicture(*viewer, w, h, 24);
        viewer->HasImage = 1;
        std::string path = Path(name);
        EXPECT_EQ(WriteBmpFile(path, 0), 1);
        viewer->DiscardImage();
        return path;
    }
    void Drop(const DropFiles& files) {
        viewer->DropActive = 1;
        viewer->DropStopped = 0;
        viewer->DropCount = uint16_t(DragQueryFile(&files, 0xFFFF, nullptr));
        viewer->PrintDrop(&files);
        viewer->DropActive = 0;
    }
};

TEST_F(PrintDropTest, EveryFileIsAJobOfItsOwnOnTheOnePrinterChosen) {
    DropFiles files{{Picture("a.bmp", 30, 20), Path("missing.bmp"), Picture("c.bmp", 10, 40)}};
    viewer->Read8Bit = 1;
    viewer->FitToPrinterPage = 0;
    int16_t read8BitDuringLoads = -1;
    onDialog = [&](HeadlessPrinter& p) { p.Name = "Batch printer"; };
    backend->OnPrompt = [&](const PromptRecord&) { read8BitDuringLoads = viewer->Read8Bit; };
    Drop(files);
    EXPECT_EQ(backend->PrintDialogs, (std::vector<uint32_t>{0x4010Cu}));
    ASSERT_EQ(backend->PrintJobs.size(), 2u);
    EXPECT_EQ(backend->PrintJobs[0].DocName, "a.bmp");
    EXPECT_EQ(backend->PrintJobs[1].DocName, "c.bmp");
    for (const HeadlessPrintJob& job : backend->PrintJobs) {
        EXPECT_EQ(job.Printer, "Batch printer");
        EXPECT_TRUE(job.Ended);
    }
    EXPECT_EQ(Printed(backend->PrintJobs[0].Pages[0]), (Rect{0, 0, 30, 20}));
    EXPECT_EQ(Printed(backend->PrintJobs[1].Pages[0]), (Rect{0, 0, 10, 40}));
    // True-colour files load with 24 bits while the batch runs (the missing
    // file's error box came up during a load); the option comes back.
    EXPECT_EQ(read8BitDuringLoads, 0);
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_EQ(viewer->Read8Bit, 1);
    EXPECT_EQ(viewer->FileTitle, "c.bmp");
    EXPECT_EQ(viewer->PrintSetup.hDC, nullptr);
    EXPECT_EQ(viewer->OperationKind, OpIdle);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - c.bmp: 10x40x16.7 Million");
}

TEST_F(PrintDropTest, CancelledDialogLoadsNothing) {
    DropFiles files{{Picture("a.bmp", 30, 20)}};
    viewer->Read8Bit = 1;
    confirm = false;
    Drop(files);
    EXPECT_TRUE(backend->PrintJobs.empty());
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->Read8Bit, 1);
    EXPECT_EQ(viewer->PrintSetup.hDC, nullptr);
}

TEST_F(PrintDropTest, AFailedPrintEndsTheBatchAndASkippedOneDoesNot) {
    DropFiles files{{Picture("a.bmp", 30, 20), Picture("b.bmp", 20, 20), Picture("c.bmp", 10, 10)}};
    viewer->FitToPrinterPage = 0;
    viewer->PercentColsPrint = viewer->PercentLinsPrint = 1;   // every picture asks the zero-size question
    backend->Answers = {IDYES, IDNO};
    backend->Printer.FailEndDoc = true;
    Drop(files);
    // a.bmp skipped (a success), b.bmp printed and failed: c.bmp never loads.
    ASSERT_EQ(backend->Prompts.size(), 3u);
    EXPECT_EQ(backend->Prompts[2].Text, "Printing error !");
    EXPECT_EQ(backend->PrintJobs.size(), 1u);
    EXPECT_EQ(viewer->FileTitle, "b.bmp");
    EXPECT_EQ(viewer->DropStopped, 1);
}

// The cancel command while a file loads stops the batch: that file is not
// printed and the next is not loaded.
TEST_F(PrintDropTest, ACancelWhileAFileLoadsStopsTheBatch) {
    orvik_test::PutPicture(*viewer, 64, 64, 24);
    viewer->HasImage = 1;
    ASSERT_EQ(WriteJpegFile(Path("a.jpg")), 1);
    viewer->DiscardImage();
    DropFiles files{{Path("a.jpg"), Picture("b.bmp", 20, 20)}};
    bool cancelled = false;
    backend->OnProcessEvents = [&] {
        if (!cancelled && viewer->OperationKind == OpLoadJpeg) {
            cancelled = true;
            viewer->CancelOperation();
        }
    };
    Drop(files);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(backend->PrintJobs.empty());
    EXPECT_EQ(viewer->DropStopped, 1);
    EXPECT_EQ(viewer->FileTitle, "a.jpg");
}

}  // namespace

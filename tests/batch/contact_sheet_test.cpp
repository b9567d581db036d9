// The contact sheet batch: one new 24-bit picture of the dropped files that
// load, in drop order, failed files skipped with their message, left in the
// window unsaved for Save as; its grid from the settings; the options put
// back; a cancel; a drop of which nothing loads.
#include <cstring>

#include "batch/drop_support.h"
#include "ops/contact_sheet.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

class ContactSheetTest : public orvik_test::DropTest {
protected:
    void SetUp() override {
        DropTest::SetUp();
        viewer->DropMode = 3;
    }
    // The sheet that the files, each opened alone with 24 bits and without
    // fit on load, make on the settings' grid.
    PixelBlock Expected(const std::vector<std::string>& files) {
        std::vector<PixelBlock> thumbs;
        const int16_t read8 = viewer->Read8Bit, fit = viewer->FitOnLoad;
        viewer->Read8Bit = 0;
        viewer->FitOnLoad = 0;
        for (const std::string& f : files) {
            EXPECT_EQ(viewer->LoadFile(f), 1) << f;
            thumbs.emplace_back();
            EXPECT_TRUE(MakeThumbnail(viewer->View(), ContactCell(viewer->ContactCellSize), thumbs.back()));
        }
        viewer->Read8Bit = read8;
        viewer->FitOnLoad = fit;
        ContactSheetLayout layout;
        PixelBlock sheet;
        EXPECT_TRUE(PlanContactSheet(thumbs.size(), viewer->ContactCellSize, viewer->ContactColumns, layout));
        EXPECT_TRUE(BuildContactSheet(thumbs, layout, sheet));
        return sheet;
    }
    ::testing::AssertionResult WindowHolds(const PixelBlock& sheet) {
        if (viewer->HasImage != 1 || viewer->HasColorTable != 0 || viewer->ImageWidth != sheet.Width ||
            viewer->ImageHeight != sheet.Height || viewer->RowBytes != sheet.RowBytes)
            return ::testing::AssertionFailure() << "the window holds " << viewer->ImageWidth << " x " << viewer->ImageHeight
                                                 << ", the sheet is " << sheet.Width << " x " << sheet.Height;
        for (int32_t y = 0; y < sheet.Height; ++y)
            if (std::memcmp(viewer->ImageBits + y * viewer->RowBytes, sheet.Row(y), size_t(sheet.Width) * 3) != 0)
                return ::testing::AssertionFailure() << "stored row " << y << " differs";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ContactSheetTest, TenPicturesMakeOneSheetInDropOrderAndFailuresLeaveNoGap) {
    std::vector<std::string> good;
    const int16_t formats[] = {FormatWindowsBmp, FormatGif, FormatTarga, FormatJpeg, FormatOs2Bmp};
    for (int k = 0; k < 10; ++k) {
        const int16_t format = formats[k % 5];
        const std::string name = "p" + std::to_string(k) + (format == FormatGif ? ".gif" : format == FormatTarga ? ".tga"
                                                                                : format == FormatJpeg   ? ".jpg"
                                                                                                         : ".bmp");
        good.push_back(MakePicture(name, format, 90 + 37 * k, 300 - 23 * k));
    }
    orvik_test::WriteText(Path("notes.txt"), "no picture\n");
    std::vector<std::string> dropped = good;
    dropped.insert(dropped.begin() + 3, Path("missing.bmp"));
    dropped.insert(dropped.begin() + 7, Path("notes.txt"));
    const PixelBlock expected = Expected(good);
    backend->Prompts.clear();
    viewer->Read8Bit = 1;
    viewer->FitOnLoad = 3;
    ASSERT_TRUE(Drop(dropped));

    ASSERT_EQ(backend->Prompts.size(), 2u);   // each failed file's own message
    // No file holds the sheet yet: it is marked unsaved.
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - *contact sheet: 848x344x16.7 Million");
    EXPECT_EQ(viewer->FileTitle, "contact sheet");
    EXPECT_TRUE(WindowHolds(expected));
    EXPECT_EQ(Client().Width(), 848);   // the window is fitted to the sheet
    EXPECT_EQ(viewer->Read8Bit, 1);
    EXPECT_EQ(viewer->FitOnLoad, 3);
    ExpectTheFrameEnded();

    // The sheet is no file: Save asks for a name instead of writing over the
    // last file loaded.
    const std::vector<uint8_t> last = orvik_test::ReadFile(good.back());
    backend->FileDialogScript = [](FileDialogRequest&) { return false; };
    Command(CmFileSave);
    EXPECT_EQ(backend->FileDialogs.size(), 1u);
    EXPECT_TRUE(backend->FileDialogs.back().Save);
    EXPECT_EQ(orvik_test::ReadFile(good.back()), last);
    // Save as writes it like any picture.
    backend->FileDialogScript = [this](FileDialogRequest& r) {
        r.FileName = Path("sheet.bmp");
        r.FilterIndex = FormatWindowsBmp;
        return true;
    };
    Command(CmFileSaveAs);
    ASSERT_TRUE(fs::exists(Path("sheet.bmp")));
    viewer->FitOnLoad = 0;
    viewer->Read8Bit = 0;
    ASSERT_EQ(viewer->LoadFile(Path("sheet.bmp")), 1);
    EXPECT_TRUE(WindowHolds(expected));
}

TEST_F(ContactSheetTest, TheCellSizeAndTheColumnsAreSettings) {
    struct Case {
        int16_t cell, columns;
        int32_t width, height;
    };
    std::vector<std::string> files;
    for (int k = 0; k < 4; ++k) files.push_back(MakePicture("f" + std::to_string(k) + ".bmp", FormatWindowsBmp, 120, 80 + 10 * k));
    for (const Case& c : {Case{40, 3, 8 + 3 * 48, 8 + 2 * 48}, Case{100, 10, 8 + 4 * 108, 116}, Case{5, 0, 8 + 24, 8 + 4 * 24},
                          Case{4000, 2, 8 + 2 * 1032, 8 + 2 * 1032}}) {
        SCOPED_TRACE(testing::Message() << c.cell << " x " << c.columns);
        viewer->ContactCellSize = c.cell;
        viewer->ContactColumns = c.columns;
        const PixelBlock expected = Expected(files);
        ASSERT_TRUE(Drop(files));
        EXPECT_EQ(viewer->ImageWidth, c.width);
        EXPECT_EQ(viewer->ImageHeight, c.height);
        EXPECT_EQ(viewer->ContactCellSize, c.cell);   // the settings themselves are left alone
        EXPECT_TRUE(WindowHolds(expected));
    }
}

// A cancel while the third of four files loads: the sheet holds the two
// loaded before it.
TEST_F(ContactSheetTest, ACancelKeepsTheFilesLoadedBeforeIt) {
    std::vector<std::string> files;
    for (int k = 0; k < 4; ++k) files.push_back(MakePicture("f" + std::to_string(k) + ".jpg", FormatJpeg, 160, 240));
    const PixelBlock expected = Expected({files[0], files[1]});
    backend->OnProcessEvents = [&, fired = false]() mutable {
        if (fired || viewer->FileTitle != "f2.jpg" || viewer->OperationKind != OpLoadJpeg) return;
        fired = true;
        backend->Answers.push_back(IDYES);
        PostMessage(viewer, WM_COMMAND, CmCancelOperation, 0);
    };
    ASSERT_TRUE(Drop(files));
    backend->OnProcessEvents = nullptr;
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel ?"});
    EXPECT_EQ(viewer->FileTitle, "contact sheet");
    EXPECT_TRUE(WindowHolds(expected));
    ExpectTheFrameEnded();
}

// A drop of which nothing loads makes no sheet: the window is as the last
// reader left it, named after the file that failed.
TEST_F(ContactSheetTest, NothingLoadsAndNoSheetIsMade) {
    Show(120, 90);
    orvik_test::WriteText(Path("notes.txt"), "no picture\n");
    ASSERT_TRUE(Drop({Path("notes.txt")}));
    EXPECT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(viewer->FileTitle, "notes.txt");
    EXPECT_NE(viewer->ImageWidth, 8 + 160 + 8);
    ExpectTheFrameEnded();
}

}  // namespace

// The frame of every drop batch: what each drop mode does with the same
// drop and what is put back afterwards; a drop that arrives while another
// long operation runs, refused and never nested; drops of any size and names
// of any length.
#include "batch/drop_support.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

class DropFrameTest : public orvik_test::DropTest {};

TEST_F(DropFrameTest, EveryModeEndsWithTheMainMenuAndNoOperation) {
    struct Case {
        int16_t mode;
        const char* title;   // the picture afterwards ("" none)
        bool jpegWritten;
    };
    const Case cases[] = {
        {0, "a.bmp", false},           // shown
        {1, "a.bmp", true},            // compressed
        {2, "", false},                // the print dialog was cancelled: nothing loads
        {3, "contact sheet", false},   // a sheet of one
        {4, "", false},                // no batch
        {-1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(dir / "m");
        const std::string a = MakePicture("m/a.bmp", FormatWindowsBmp, 40, 30);
        viewer->DiscardImage();
        viewer->FileTitle.clear();
        viewer->DropMode = c.mode;
        ASSERT_TRUE(Drop({a}));
        EXPECT_EQ(viewer->DropCount, 1u);
        EXPECT_EQ(viewer->HasImage, c.title[0] ? 1 : 0);
        EXPECT_EQ(viewer->FileTitle, c.title);
        EXPECT_EQ(fs::exists(dir / "m" / "a.jpg"), c.jpegWritten);
        ExpectTheFrameEnded();
        EXPECT_EQ(viewer->GetMenu()->Items.size(), 5u);
    }
}

// A drop that comes while a file opens: the window tells the desktop it
// takes none, and one that is posted all the same (it was on its way) is
// released unprocessed, so no batch runs inside the reader's pump.
TEST_F(DropFrameTest, ADropDuringAnotherLongOperationIsRefused) {
    viewer->DropMode = 1;
    const std::string big = MakePicture("big.jpg", FormatJpeg, 200, 400);
    const std::string other = MakePicture("other.bmp", FormatWindowsBmp, 30, 20);
    bool refused = false, posted = false;
    backend->OnProcessEvents = [&] {
        if (posted || viewer->OperationKind != OpLoadJpeg) return;
        refused = !backend->DropOn(*viewer, {other});
        PostDropFiles(viewer, {other});
        posted = true;
    };
    backend->FileDialogScript = [&](FileDialogRequest& r) {
        r.FileName = big;
        return true;
    };
    Command(CmFileOpen);
    Pump();
    backend->OnProcessEvents = nullptr;
    EXPECT_TRUE(refused);
    EXPECT_TRUE(posted);
    EXPECT_EQ(viewer->FileTitle, "big.jpg");
    EXPECT_EQ(viewer->ImageWidth, 200);
    EXPECT_FALSE(fs::exists(Path("other.jpg")));
    EXPECT_EQ(LiveDropCount(), 0u);
    EXPECT_TRUE(backend->Prompts.empty());
    // Once the window is idle again it takes the drop.
    ASSERT_TRUE(Drop({other}));
    EXPECT_TRUE(fs::exists(Path("other.jpg")));
}

// Nor does a drop start a batch inside a batch, or during a selection drag.
TEST_F(DropFrameTest, ADropDuringABatchOrADragIsRefused) {
    viewer->DropMode = 0;
    viewer->DelaySlideshow = 5;
    const std::string a = MakePicture("a.bmp", FormatWindowsBmp, 40, 30);
    const std::string b = MakePicture("b.bmp", FormatWindowsBmp, 50, 30);
    std::vector<bool> taken;
    backend->OnProcessEvents = [&] {
        if (viewer->SlideWaiting != 1 || !taken.empty()) return;
        taken.push_back(backend->DropOn(*viewer, {b}));
        PostDropFiles(viewer, {b});
    };
    ASSERT_TRUE(Drop({a, a}));
    backend->OnProcessEvents = nullptr;
    EXPECT_EQ(taken, std::vector<bool>{false});
    EXPECT_EQ(viewer->FileTitle, "a.bmp");   // b.bmp was never shown
    ExpectTheFrameEnded();

    Show(300, 200);
    SendMessage(viewer, WM_LBUTTONDOWN, MK_LBUTTON, MakeLong(10, 10));
    ASSERT_EQ(viewer->Selecting, 1);
    EXPECT_FALSE(backend->DropOn(*viewer, {b}));
    SendMessage(viewer, WM_LBUTTONUP, 0, MakeLong(50, 50));
    EXPECT_TRUE(backend->DropOn(*viewer, {b}));
}

// Names are host paths, whole: no 79-character buffer cuts them; and a drop
// holds as many files as the desktop gives, not only what 16 bits count.
TEST_F(DropFrameTest, NamesOfAnyLengthAndDropsOfAnySize) {
    viewer->DropMode = 1;
    const std::string deep = std::string(120, 'd') + "/" + std::string(100, 'e') + "/picture.bmp";
    const std::string a = MakePicture(deep, FormatWindowsBmp, 30, 20);
    ASSERT_GT(a.size(), 200u);
    ASSERT_TRUE(Drop({a}));
    EXPECT_TRUE(fs::exists(a.substr(0, a.size() - 4) + ".jpg"));
    EXPECT_EQ(viewer->FilePath, a);

    viewer->DropMode = 7;   // no batch: only the count matters here
    ASSERT_TRUE(Drop(std::vector<std::string>(70000, a)));
    EXPECT_EQ(viewer->DropCount, 70000u);
    ExpectTheFrameEnded();
}

}  // namespace

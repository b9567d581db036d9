// Stepping through a folder with its next pictures decoded ahead: a step
// takes the picture read ahead, the one further on and the one left are
// read next, a file that changed is read again, a failed read ahead says
// nothing until the user reaches its file, the budget and an edit give the
// memory back. And the folder's index, kept current by inotify.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "batch/preload.h"
#include "files/files_support.h"
#include "shell/folder_index.h"

using namespace plat;
using orvik_test::FileTest;
using orvik_test::WriteFile;
namespace fs = std::filesystem;

namespace {

class PreloadTest : public FileTest {
protected:
    void TearDown() override {
        CancelPreloads();
        WaitForPreloads();
        FileTest::TearDown();
    }
    // p1.bmp to p6.bmp, each i * 3 pixels wide so that its width names it.
    void MakeFolder(int count = 6) {
        folder = dir / "walk";
        fs::create_directories(folder);
        for (int i = 1; i <= count; ++i) Put("p" + std::to_string(i) + ".bmp", i * 3);
    }
    // Writes the picture beside the folder and moves it in, as a program
    // that saves safely does: the name gets a new file.
    void Put(const std::string& name, int32_t width) {
        std::string made = MakePicture("made.bmp", FormatWindowsBmp, width, 4);
        fs::rename(made, folder / name);
    }
    std::string At(const std::string& name) const { return (folder / name).string(); }
    void Key(int vk) {
        PostMessage(viewer, WM_KEYDOWN, uint64_t(vk), 0);
        Pump();
    }
    std::vector<std::string> Ready() { return WaitForPreloads(); }
    fs::path folder;
};

TEST_F(PreloadTest, AStepTakesThePictureReadAheadAndReadsTheNextOnesInItsDirection) {
    MakeFolder();
    ASSERT_EQ(viewer->LoadFile(At("p1.bmp")), 1);
    EXPECT_TRUE(Ready().empty());   // opening a file plans nothing
    Key(VK_SPACE);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p2.bmp (2/6): 6x4x16.7 Million");
    EXPECT_EQ(Ready(), (std::vector<std::string>{At("p3.bmp"), At("p1.bmp")}));

    // The picture read ahead is the one shown, even where the file now holds
    // other pixels but is the same file by every mark (inode, size, time to
    // the nanosecond): the window did not read it again.
    const fs::file_time_type time = fs::last_write_time(folder / "p3.bmp");
    std::vector<uint8_t> bytes = orvik_test::ReadFile(At("p3.bmp"));
    std::vector<uint8_t> before(bytes.begin() + 54, bytes.end());
    for (size_t i = 54; i < bytes.size(); ++i) bytes[i] = uint8_t(~bytes[i]);
    {
        std::FILE* f = std::fopen(At("p3.bmp").c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    fs::last_write_time(folder / "p3.bmp", time);
    Key(VK_SPACE);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p3.bmp (3/6): 9x4x16.7 Million");
    ASSERT_TRUE(viewer->ImageBits);
    EXPECT_EQ(std::vector<uint8_t>(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), before);
    EXPECT_EQ(Ready(), (std::vector<std::string>{At("p4.bmp"), At("p2.bmp")}));

    // Turning back reads ahead the other way; the wrap at the end as well.
    Key(VK_BACK);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p2.bmp (2/6): 6x4x16.7 Million");
    EXPECT_EQ(Ready(), (std::vector<std::string>{At("p1.bmp"), At("p3.bmp")}));
    Key(VK_BACK);
    EXPECT_EQ(Ready(), (std::vector<std::string>{At("p6.bmp"), At("p2.bmp")}));
    Key(VK_BACK);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p6.bmp (6/6): 18x4x16.7 Million");
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(PreloadTest, AFileChangedOrReplacedAfterItsReadAheadIsReadAgain) {
    MakeFolder();
    ASSERT_EQ(viewer->LoadFile(At("p1.bmp")), 1);
    Key(VK_SPACE);
    ASSERT_EQ(Ready(), (std::vector<std::string>{At("p3.bmp"), At("p1.bmp")}));
    Put("p3.bmp", 33);   // another file under the name
    Key(VK_SPACE);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p3.bmp (3/6): 33x4x16.7 Million");

    ASSERT_EQ(Ready(), (std::vector<std::string>{At("p4.bmp"), At("p2.bmp")}));
    // The same file rewritten in place, to another size.
    std::string made = MakePicture("made.bmp", FormatWindowsBmp, 44, 4);
    fs::copy_file(made, folder / "p4.bmp", fs::copy_options::overwrite_existing);
    Key(VK_SPACE);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p4.bmp (4/6): 44x4x16.7 Million");
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(PreloadTest, AFailedReadAheadIsReportedOnlyWhenItsFileIsReached) {
    MakeFolder(2);
    // A JPEG that ends in its header: its reader reports it.
    WriteFile(folder / "p3.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0});
    ASSERT_EQ(viewer->LoadFile(At("p1.bmp")), 1);
    Key(VK_SPACE);
    Ready();
    EXPECT_TRUE(backend->Prompts.empty());
    Key(VK_SPACE);
    EXPECT_EQ(viewer->HasImage, 0);
    // The reader's own question, once.
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_NE(backend->Prompts[0].Text.find("Premature end of JPEG file"), std::string::npos) << backend->Prompts[0].Text;
}

TEST_F(PreloadTest, TheBudgetAndAnEditThatNeedsMemoryGiveThePicturesBack) {
    MakeFolder();
    viewer->PreloadMemory = 0;   // off
    ASSERT_EQ(viewer->LoadFile(At("p1.bmp")), 1);
    Key(VK_SPACE);
    EXPECT_TRUE(Ready().empty());

    viewer->PreloadMemory = 1;   // 1 MB: the small pictures fit, a large one does not
    Put("p4.bmp", 1000);         // 1000 x 4: 12 KB
    Key(VK_SPACE);
    EXPECT_EQ(Ready(), (std::vector<std::string>{At("p4.bmp"), At("p2.bmp")}));
    std::string large = MakePicture("large.bmp", FormatWindowsBmp, 800, 500);   // 1.2 MB
    fs::rename(large, folder / "p5.bmp");
    Key(VK_SPACE);
    EXPECT_EQ(Ready(), (std::vector<std::string>{At("p3.bmp")}));
    Key(VK_SPACE);   // read by the window itself
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p5.bmp (5/6): 800x500x16.7 Million");

    viewer->PreloadMemory = -1;
    Key(VK_BACK);
    EXPECT_EQ(Ready(), (std::vector<std::string>{At("p3.bmp"), At("p5.bmp")}));
    Command(1048);   // rotate: a new block for the picture
    EXPECT_TRUE(Ready().empty());
    backend->Answers = {IDNO};   // the turned picture is given up
    Key(VK_BACK);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - p3.bmp (3/6): 9x4x16.7 Million");
    // The question about the turned picture was the only box.
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Style & MB_TYPEMASK, uint32_t(MB_SAVECHANGES));
}

std::vector<std::string> Names(const FolderIndex& index) {
    std::vector<std::string> names;
    for (const FolderIndex::Entry& e : index.Entries()) names.push_back(e.Name);
    return names;
}

TEST_F(PreloadTest, TheFolderIndexFollowsTheFolderWithoutReadingItAgain) {
    MakeFolder(3);
    FolderIndex index;
    index.Open(folder.string());
    ASSERT_EQ(Names(index), (std::vector<std::string>{"p1.bmp", "p2.bmp", "p3.bmp"}));
    const uint64_t generation = index.Generation();
    index.Refresh();
    EXPECT_EQ(index.Generation(), generation);   // nothing happened

    Put("p10.bmp", 30);
    fs::rename(folder / "p1.bmp", folder / "p7.bmp");
    fs::remove(folder / "p2.bmp");
    WriteFile(folder / "notes.txt", {'a', ' ', 'n', 'o', 't', 'e', ' ', 'o', 'f', ' ', 'm', 'i', 'n', 'e'});
    WriteFile(folder / "p0.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P', ' ', 'f', 'i', 'l', 'e'});
    index.Refresh();
    EXPECT_EQ(Names(index), (std::vector<std::string>{"p3.bmp", "p7.bmp", "p10.bmp"}));
    EXPECT_EQ(index.Find("p7.bmp"), 1);
    EXPECT_EQ(index.Find("p2.bmp"), -1);
    EXPECT_EQ(index.PlaceFor("p5.bmp"), 1u);
    // A file that becomes a picture is one from then on.
    fs::copy_file(folder / "p3.bmp", folder / "p0.bmp", fs::copy_options::overwrite_existing);
    index.Refresh();
    EXPECT_EQ(Names(index), (std::vector<std::string>{"p0.bmp", "p3.bmp", "p7.bmp", "p10.bmp"}));

    // Other orders, by size and by time, names breaking the ties.
    index.SetOrder(FolderOrder::Size);
    EXPECT_EQ(Names(index), (std::vector<std::string>{"p7.bmp", "p0.bmp", "p3.bmp", "p10.bmp"}));
    fs::last_write_time(folder / "p10.bmp", fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(folder / "p7.bmp", fs::file_time_type::clock::now() - std::chrono::hours(1));
    index.Refresh();
    index.SetOrder(FolderOrder::Modified);
    EXPECT_EQ(Names(index).front(), "p10.bmp");
    EXPECT_EQ(Names(index)[1], "p7.bmp");

    // The folder itself gone: an empty list, and no watch left to read.
    index.SetOrder(FolderOrder::Name);
    fs::remove_all(folder);
    index.Refresh();
    EXPECT_EQ(index.Count(), 0u);
}

}  // namespace

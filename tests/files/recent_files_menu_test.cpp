// File > Recent files on the window: what is opened or saved comes first,
// choosing a line opens it, a file gone is said to be gone and leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/recent_files.h"
#include "files/files_support.h"
#include "resources/command_ids.h"

using namespace orvik_test;

namespace {

class RecentFilesMenuTest : public FileTest {
protected:
    void Command(int id) { plat::SendMessage(viewer, plat::WM_COMMAND, uint64_t(id), 0); }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        plat::Menu* file = viewer->GetMenu()->SubMenu(0);
        for (auto& item : file->Items)
            if (item.Popup && plat::PlainMenuText(item.Text) == "Recent files")
                for (auto& line : item.Popup->Items) lines.push_back(plat::PlainMenuText(line.Text));
        return lines;
    }
};

TEST_F(RecentFilesMenuTest, SavedAndChosenFilesComeFirstAndAGoneOneLeaves) {
    EXPECT_EQ(Lines(), std::vector<std::string>{"(none)"});
    std::string a = MakePicture("a.bmp", FormatWindowsBmp);
    std::string b = MakePicture("b b.bmp", FormatWindowsBmp);
    ASSERT_EQ(viewer->LoadFile(b), 1);
    Command(CmFileSave);
    ASSERT_EQ(viewer->LoadFile(a), 1);
    Command(CmFileSave);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 " + a, "2 " + b}));

    // The desktop's list has both, with the format's type.
    std::string xbel = (dir / "data" / "recently-used.xbel").string();
    ASSERT_TRUE(std::filesystem::exists(xbel));
    std::string text = ReadText(xbel);
    EXPECT_NE(text.find(FileUri(b)), std::string::npos);
    EXPECT_NE(text.find("image/bmp"), std::string::npos);

    // Choosing the second line opens it and moves it up.
    Command(CmRecentFile0 + 1);
    Pump();
    EXPECT_EQ(viewer->FilePath, b);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 " + b, "2 " + a}));

    // The first line's file is gone.
    std::filesystem::remove(a);
    size_t prompts = backend->Prompts.size();
    Command(CmRecentFile0 + 1);
    ASSERT_EQ(backend->Prompts.size(), prompts + 1);
    EXPECT_NE(backend->Prompts.back().Text.find("no longer there"), std::string::npos);
    EXPECT_EQ(viewer->FilePath, b);
    EXPECT_EQ(Lines(), std::vector<std::string>{"1 " + b});
}

}  // namespace

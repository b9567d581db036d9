// LoadFile: the file named on the command line or by a drop batch, routed by
// its first bytes with the name's extension as the fallback.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/files_support.h"

using namespace plat;
using orvik_test::FileTest;
using orvik_test::WriteFile;

namespace {

class LoadFileTest : public FileTest {};

TEST_F(LoadFileTest, TheExtensionDecidesOnlyForAFileTooShortToTell) {
    struct Case {
        std::string name;
        int16_t routed;
    };
    const Case cases[] = {
        {"photo.gif", FormatGif}, {"photo.JPG", FormatJpeg}, {"photo.dib", FormatWindowsBmp},
        {"photo.Bmp", FormatWindowsBmp}, {"photo.tga", FormatTarga}, {"photo.txt", FormatTarga},
        {"photo", FormatTarga}, {"dotted.dir/photo", FormatTarga},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(std::filesystem::path(Path(c.name)).parent_path());
        WriteFile(Path(c.name), {1, 2, 3, 4, 5});
        size_t prompts = backend->Prompts.size();
        EXPECT_EQ(viewer->LoadFile(Path(c.name)), 0) << c.name;
        EXPECT_EQ(viewer->OpenFormat, c.routed) << c.name;
        EXPECT_GT(backend->Prompts.size(), prompts) << c.name;   // the reader reports the short file
        EXPECT_EQ(viewer->FileTitle, std::filesystem::path(c.name).filename().string());   // names the failed file
    }
    // A picture named for another format goes to its own reader.
    std::string gif = MakePicture("gif.bmp", FormatGif, 120, 90);
    EXPECT_EQ(viewer->LoadFile(gif), 1);
    EXPECT_EQ(viewer->OpenFormat, FormatGif);
    EXPECT_EQ(viewer->FileFormat, FormatGif);
}

class CommandLineTest : public LoadFileTest {
protected:
    std::string CommandLine() override {
        // Made before the window exists, with a writer of its own.
        std::filesystem::path p = dir / "my pictures";
        std::filesystem::create_directories(p);
        picture = (p / "picture.bmp").string();
        std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                    3,   0,   0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
        bmp.resize(54, 0);
        for (int i = 0; i < 2 * 12; ++i) bmp.push_back(uint8_t(i * 10));   // rows of 9 bytes padded to 12
        orvik_test::WriteFile(picture, bmp);
        return picture;   // taken whole: the blank needs no quotes
    }
    std::string picture;
};

TEST_F(CommandLineTest, TheFileOnTheCommandLineOpensOnceTheWindowIsShown) {
    EXPECT_EQ(viewer->HasImage, 0);
    Pump();
    ASSERT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->ImageWidth, 3);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - picture.bmp: 3x2x16.7 Million");
    EXPECT_EQ(viewer->LastFilePath, picture);
    EXPECT_EQ(viewer->LastDirectory, (dir / "my pictures").string());
    EXPECT_EQ(viewer->GetMenu()->Items[0].Text, "&F");   // the main menu is back, shortened for a narrow picture
    EXPECT_EQ(viewer->OperationKind, OpIdle);
}

TEST_F(LoadFileTest, ARelativeNameIsResolvedOnceSoSaveWritesTheSameFile) {
    std::string picture = MakePicture("sub/pic.bmp", FormatWindowsBmp, 120, 90);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(viewer->LoadFile("sub/pic.bmp"), 1);
    EXPECT_EQ(viewer->FilePath, picture);
    EXPECT_EQ(viewer->LastFilePath, picture);
    EXPECT_EQ(std::filesystem::current_path(), dir / "sub");
    std::filesystem::remove(picture);
    Command(24333);
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "sub"));
    EXPECT_TRUE(backend->FileDialogs.empty());
}

TEST_F(LoadFileTest, DuringABatchTheMenuWindowAndOperationStayTheBatchs) {
    std::string a = MakePicture("a.bmp", FormatWindowsBmp, 300, 200);
    viewer->DropActive = 1;
    viewer->SetOperation(OpSlideshowPause);
    viewer->AssignMenu("LOAD_MENU");
    Rect window = viewer->GetWindowRect();
    viewer->HasSelection = 1;
    ASSERT_EQ(viewer->LoadFile(a), 1);
    EXPECT_EQ(viewer->OperationKind, OpSlideshowPause);
    EXPECT_EQ(viewer->GetMenu()->Items.size(), 1u);
    EXPECT_EQ(viewer->GetWindowRect(), window);
    EXPECT_EQ(viewer->HasSelection, 0);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - a.bmp: 300x200x16.7 Million");
    viewer->DropActive = 0;

    // Outside a batch the window is fitted to the picture.
    ASSERT_EQ(viewer->LoadFile(a), 1);
    EXPECT_EQ(viewer->GetClientRect().Width(), 300);
    EXPECT_EQ(viewer->GetMenu()->Items.size(), 5u);
}

}  // namespace

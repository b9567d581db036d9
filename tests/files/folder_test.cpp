// The folder's next and previous pictures (Space, Backspace and the
// multimedia keys): the pictures of the current file's folder in the order
// a file manager shows them, files no reader takes passed over, wrapping at
// both ends, the title telling the place.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/files_support.h"
#include "shell/command_line.h"
#include "shell/folder_index.h"

using namespace plat;
using orvik_test::FileTest;
using orvik_test::WriteFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const FolderIndex& index) {
    std::vector<std::string> names;
    for (const FolderIndex::Entry& e : index.Entries()) names.push_back(e.Name);
    return names;
}

std::vector<std::string> Names(const fs::path& folder) {
    FolderIndex index;
    index.Open(folder.string());
    return Names(index);
}

TEST(NaturalOrderTest, NumbersByValueLettersWithoutCaseAndATotalOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"img2.jpg", "img10.jpg", true},      {"img10.jpg", "img2.jpg", false},
        {"IMG_0009.JPG", "img_0010.jpg", true}, {"apple", "Banana", true},
        {"Banana", "apple", false},           {"x9y", "x10", true},
        {"photo", "photo 2", true},           {"a123456789012345678901", "a99", false},
        {"2020-01-05", "2020-1-6", true},     {"same", "same", false},
        // Alike in natural order, then by bytes, so that no two names tie.
        {"file01", "file1", true},            {"file1", "file01", false},
        {"Abc", "abc", true},                 {"abc", "Abc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

class FolderTest : public FileTest {
protected:
    // A folder of pictures and other files, as a camera card or a download
    // folder holds them.
    void MakeFolder() {
        folder = dir / "album";
        fs::create_directories(folder / "img6.bmp");   // a folder, not a picture
        auto make = [&](const std::string& name, int16_t format, int32_t w) {
            std::string made = MakePicture("made", format, w, 20);
            fs::rename(made, folder / name);
        };
        make("img2.bmp", FormatWindowsBmp, 2);
        make("img10.bmp", FormatWindowsBmp, 10);
        make("IMG1.gif", FormatGif, 1);
        make("img5.tga", FormatTarga, 5);
        make(".hidden.bmp", FormatWindowsBmp, 99);
        WriteFile(folder / "img3.txt", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
        WriteFile(folder / "img4.ico", {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0, 22, 0, 0, 0});
        WriteFile(folder / "img7.jpg", {1, 2});   // too short to be anything
        // A JPEG that ends in its header: a picture to the folder, a failure to its reader.
        WriteFile(folder / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0});
        fs::create_symlink(folder / "img2.bmp", folder / "link.bmp");
    }
    std::string At(const std::string& name) const { return (folder / name).string(); }
    // The width tells the pictures apart: img2 is 2 wide, IMG1 1, and so on.
    std::string Shown() const { return viewer->HasImage ? viewer->FileTitle : "(none)"; }
    // Boxes shown: the reader's error, or its question whether to go on
    // with a file that ends too soon (answered No).
    size_t Errors() const { return backend->Prompts.size(); }
    void Key(int vk) {
        PostMessage(viewer, WM_KEYDOWN, uint64_t(vk), 0);
        Pump();
    }
    fs::path folder;
};

TEST_F(FolderTest, TheFolderIsWalkedInNaturalOrderPassingOverWhatNoReaderTakes) {
    MakeFolder();
    EXPECT_EQ(Names(folder),
              (std::vector<std::string>{"broken.jpg", "IMG1.gif", "img2.bmp", "img5.tga", "img10.bmp", "link.bmp"}));
    ASSERT_EQ(viewer->LoadFile(At("img2.bmp")), 1);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - img2.bmp: 2x20x16.7 Million");   // opened, not walked to

    struct Step {
        int key;
        std::string shown;      // the file the window shows afterwards
        std::string caption;    // empty: the load failed
    };
    const Step steps[] = {
        {VK_SPACE, "img5.tga", "Orvik 2.0 - img5.tga (4/6): 5x20x16.7 Million"},
        {VK_SPACE, "img10.bmp", "Orvik 2.0 - img10.bmp (5/6): 10x20x16.7 Million"},
        {VK_MEDIA_NEXT_TRACK, "link.bmp", "Orvik 2.0 - link.bmp (6/6): 2x20x16.7 Million"},
        {VK_SPACE, "(none)", ""},   // wraps to broken.jpg, whose reader reports it
        {VK_SPACE, "IMG1.gif", "Orvik 2.0 - IMG1.gif (2/6): 1x20x16"},   // on from the broken file
        {VK_BACK, "(none)", ""},
        {VK_BACK, "link.bmp", "Orvik 2.0 - link.bmp (6/6): 2x20x16.7 Million"},
        {VK_MEDIA_PREV_TRACK, "img10.bmp", "Orvik 2.0 - img10.bmp (5/6): 10x20x16.7 Million"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shown);
        size_t errors = Errors();
        Key(s.key);
        EXPECT_EQ(Shown(), s.shown);
        if (s.caption.empty()) {
            EXPECT_GT(Errors(), errors);
        } else {
            EXPECT_EQ(Errors(), errors);
            EXPECT_EQ(viewer->Caption(), s.caption);
            EXPECT_EQ(viewer->FilePath, At(s.shown));
        }
        EXPECT_EQ(viewer->OperationKind, OpIdle);
        EXPECT_EQ(viewer->GetMenu()->Items.size(), 5u);
    }
    // The files passed over were never read: no message named them.
    for (const PromptRecord& p : backend->Prompts) {
        EXPECT_EQ(p.Text.find("img3"), std::string::npos) << p.Text;
        EXPECT_EQ(p.Text.find("img4"), std::string::npos) << p.Text;
        EXPECT_EQ(p.Text.find("img7"), std::string::npos) << p.Text;
    }
}

TEST_F(FolderTest, AStepStartsFromTheFilesPlaceEvenWhenItIsGone) {
    MakeFolder();
    ASSERT_EQ(viewer->LoadFile(At("img5.tga")), 1);
    fs::remove(folder / "img5.tga");
    Command(1121);
    EXPECT_EQ(Shown(), "img10.bmp");
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - img10.bmp (4/5): 10x20x16.7 Million");
    // Opened from a file no reader takes (a picture of another kind is not shown).
    viewer->FilePath = At("img4.ico");
    Command(1122);
    EXPECT_EQ(Shown(), "img2.bmp");
}

TEST_F(FolderTest, ThePlaceLeavesTheTitleWhenTheWindowIsRenamed) {
    MakeFolder();
    ASSERT_EQ(viewer->LoadFile(At("img2.bmp")), 1);
    Key(VK_SPACE);
    ASSERT_EQ(viewer->Caption(), "Orvik 2.0 - img5.tga (4/6): 5x20x16.7 Million");
    backend->FileDialogScript = [&](FileDialogRequest& r) {
        r.FileName = Path("copy.bmp");
        return true;
    };
    Command(24334);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - copy.bmp: 5x20x16.7 Million");
    // Opening a file by name shows no place either.
    ASSERT_EQ(viewer->LoadFile(At("img10.bmp")), 1);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - img10.bmp: 10x20x16.7 Million");
}

TEST_F(FolderTest, NothingHappensWithoutAFolderOrWithItsOnlyPicture) {
    // Nothing opened yet: the commands are greyed and do nothing.
    SendMessage(viewer, WM_INITMENU, 0, 0);
    EXPECT_EQ(GetMenuState(*viewer->GetMenu(), 1121), uint32_t(MF_GRAYED));
    EXPECT_EQ(GetMenuState(*viewer->GetMenu(), 1122), uint32_t(MF_GRAYED));
    Key(VK_SPACE);
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_TRUE(backend->Prompts.empty());
    EXPECT_TRUE(backend->FileDialogs.empty());

    fs::create_directories(dir / "single");
    std::string made = MakePicture("made", FormatWindowsBmp, 7, 7);
    fs::rename(made, dir / "single" / "only.bmp");
    WriteFile(dir / "single" / "readme.txt", {'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', '\n'});
    ASSERT_EQ(viewer->LoadFile((dir / "single" / "only.bmp").string()), 1);
    SendMessage(viewer, WM_INITMENU, 0, 0);
    EXPECT_EQ(GetMenuState(*viewer->GetMenu(), 1121), uint32_t(MF_ENABLED));
    viewer->HasSelection = 1;   // a load would clear it
    Key(VK_SPACE);
    Key(VK_BACK);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - only.bmp: 7x7x16.7 Million");
    EXPECT_EQ(viewer->HasSelection, 1);   // not even loaded again
}

}  // namespace

namespace {

// What the command line names: one path taken whole (blanks and all), a
// folder's first picture, several pictures stepped through in their order,
// file:// URIs with their escapes decoded as bytes.
TEST_F(FolderTest, TheCommandLineNamesAPathAFolderSeveralPicturesOrURIs) {
    MakeFolder();
    std::string blank = MakePicture("my photo.bmp", FormatWindowsBmp, 3, 20);
    const std::string raw = (dir / "caf\xe9.bmp").string();   // a Latin-1 name, not UTF-8
    fs::copy(At("img2.bmp"), raw);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string first;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"one path", {At("img5.tga")}, At("img5.tga"), {}},
        {"a name with a blank, unquoted", {(dir / "my").string(), "photo.bmp"}, blank, {}},
        {"a folder: its first picture", {folder.string()}, At("broken.jpg"), {}},
        {"several pictures", {At("img10.bmp"), At("IMG1.gif"), At("img5.tga")}, At("img10.bmp"),
         {At("img10.bmp"), At("IMG1.gif"), At("img5.tga")}},
        {"a file:// URI, escapes as bytes", {"file://" + (dir / "caf%E9.bmp").string()}, raw, {}},
        {"file://localhost", {"file://localhost" + At("img2.bmp")}, At("img2.bmp"), {}},
        {"URIs of several pictures", {"file://" + At("img2.bmp"), "file://" + At("img5.tga")}, At("img2.bmp"),
         {At("img2.bmp"), At("img5.tga")}},
        {"a missing one: the whole line, as before", {At("img2.bmp"), At("nothing.bmp")},
         At("img2.bmp") + " " + At("nothing.bmp"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandLinePictures r = ResolveCommandLine(c.args);
        EXPECT_EQ(r.First, c.first);
        EXPECT_EQ(r.List, c.list);
    }
}

TEST_F(FolderTest, PicturesNamedTogetherAreSteppedThroughInTheirOrder) {
    MakeFolder();
    CommandLineFiles = {At("img10.bmp"), At("IMG1.gif"), At("img5.tga")};
    ASSERT_EQ(viewer->LoadFile(At("img10.bmp")), 1);
    const std::pair<int, const char*> steps[] = {
        {VK_SPACE, "Orvik 2.0 - IMG1.gif (2/3): 1x20x16"},
        {VK_SPACE, "Orvik 2.0 - img5.tga (3/3): 5x20x16.7 Million"},
        {VK_SPACE, "Orvik 2.0 - img10.bmp (1/3): 10x20x16.7 Million"},   // wraps
        {VK_BACK, "Orvik 2.0 - img5.tga (3/3): 5x20x16.7 Million"},
    };
    for (const auto& [key, caption] : steps) {
        Key(key);
        EXPECT_EQ(viewer->Caption().substr(0, std::string(caption).size()), caption);
    }
    // Another file opened: its folder is walked again.
    ASSERT_EQ(viewer->LoadFile(At("img2.bmp")), 1);
    Key(VK_SPACE);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - img5.tga (4/6): 5x20x16.7 Million");
    CommandLineFiles.clear();
}

}  // namespace

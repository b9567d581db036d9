// File, Delete: after its question the file named by LastFilePath goes to
// the desktop's trash, with the record that lets a file manager put it back;
// the picture and the names stay. A missing file has its message; where no
// trash can be had the file is removed for good; nothing but the file
// named is ever touched.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/trash.h"
#include "files_support.h"
#include "resources/command_ids.h"

using namespace plat;
namespace fs = std::filesystem;

namespace orvik_test {
namespace {

class DeleteFileTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        trash = dir / "data" / "Trash";
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        FileTest::TearDown();
    }
    // Loads name (made as a BMP picture) as the current file.
    std::string Current(const std::string& name) {
        std::string path = MakePicture(name, FormatWindowsBmp);
        EXPECT_EQ(viewer->LoadFile(path), 1);
        return path;
    }
    void Delete(int answer) {
        backend->Answers.push_back(answer);
        Command(CmFileDelete);
    }
    fs::path trash;
};

TEST_F(DeleteFileTest, TheQuestionNamesTheFileAndNoKeepsIt) {
    std::string path = Current("keep me.bmp");
    Delete(IDNO);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to delete file:\n" + path + " ?");
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(trash));
}

TEST_F(DeleteFileTest, YesMovesTheFileToTheTrashWithItsRecordAndKeepsThePictureAndNames) {
    std::string path = Current("summer at the lake.bmp");
    const auto bytes = ReadFile(path);
    Delete(IDYES);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(backend->Prompts.size(), 1u);   // the question only
    const fs::path kept = trash / "files" / "summer at the lake.bmp";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(ReadFile(kept), bytes);
    const std::string info = ReadText(trash / "info" / "summer at the lake.bmp.trashinfo");
    const std::string encoded = "Path=" + fs::path(path).parent_path().string() + "/summer%20at%20the%20lake.bmp\n";
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find(encoded), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
    EXPECT_EQ(info.size(), std::string("[Trash Info]\n").size() + encoded.size() + std::string("DeletionDate=YYYY-MM-DDThh:mm:ss\n").size());
    EXPECT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->LastFilePath, path);

    // A second file of that name gets a name of its own in the trash.
    MakePicture("summer at the lake.bmp", FormatWindowsBmp);
    Delete(IDYES);
    EXPECT_TRUE(fs::exists(trash / "files" / "summer at the lake.2.bmp"));
    EXPECT_TRUE(fs::exists(trash / "info" / "summer at the lake.2.bmp.trashinfo"));
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(DeleteFileTest, AFileAnotherProgramRemovedHasItsMessage) {
    std::string path = Current("gone.bmp");
    fs::remove(path);
    Delete(IDYES);
    ASSERT_EQ(backend->Prompts.size(), 2u);
    EXPECT_EQ(backend->Prompts[1].Text, "Path or filename not found when trying to delete file.");
    EXPECT_EQ(backend->Prompts[1].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(viewer->LastFilePath, path);
    EXPECT_EQ(viewer->HasImage, 1);
    // The same when its folder has gone.
    viewer->LastFilePath = Path("no such folder/gone.bmp");
    Delete(IDYES);
    EXPECT_EQ(backend->Prompts.back().Text, "Path or filename not found when trying to delete file.");
}

TEST_F(DeleteFileTest, AFolderThatCannotBeWrittenHasThePermissionMessage) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any folder";
    std::string path = Current("locked/picture.bmp");
    fs::permissions(fs::path(path).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    Delete(IDYES);
    fs::permissions(fs::path(path).parent_path(), fs::perms::owner_all);
    EXPECT_EQ(backend->Prompts.back().Text, "Permission denied error when trying to delete file.");
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(DeleteFileTest, OnlyTheFileNamedGoesNeverWhatALinkPointsToNorAFolder) {
    std::string target = MakePicture("real.bmp", FormatWindowsBmp);
    fs::create_symlink(target, Path("link.bmp"));
    DeleteResult r = MoveFileToTrash(Path("link.bmp"));
    EXPECT_EQ(r.Outcome, DeleteOutcome::Trashed);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("link.bmp"))));
    EXPECT_TRUE(fs::is_symlink(trash / "files" / "link.bmp"));

    fs::create_directories(Path("folder/inside"));
    for (const std::string& p : {Path("folder"), Path("folder/"), Path("folder/inside/.."), std::string()}) {
        SCOPED_TRACE(p);
        r = MoveFileToTrash(p);
        EXPECT_EQ(r.Outcome, DeleteOutcome::Failed);
    }
    EXPECT_TRUE(fs::exists(Path("folder/inside")));
}

TEST_F(DeleteFileTest, WhereNoTrashCanBeHadTheFileIsRemovedForGood) {
    // The trash would have to live inside a plain file: it cannot be made,
    // and the file's own file system is the home one.
    WriteText(dir / "plain", "x");
    setenv("XDG_DATA_HOME", (dir / "plain" / "data").c_str(), 1);
    std::string path = Current("last.bmp");
    Delete(IDYES);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(MoveFileToTrash(path).Error, ENOENT);
}

// A file on another file system than the home trash goes to the trash at the
// top of its own, .Trash-$uid, and its record names it relative to that top.
// /dev/shm is such a file system where it is a mount of its own. (Other
// suites may use that trash at the same time: only what this test made is
// removed, and the folders only when empty.)
TEST_F(DeleteFileTest, AFileOnAnotherFileSystemGoesToTheTrashAtItsTop) {
    const fs::path top = "/dev/shm";
    struct stat shm, home;
    if (stat(top.c_str(), &shm) != 0 || stat(dir.c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
        access(top.c_str(), W_OK) != 0 || fs::exists(top / ".Trash"))
        GTEST_SKIP() << "no writable file system of its own at " << top;
    const fs::path own = top / (".Trash-" + std::to_string(getuid()));
    const std::string name = "orvik-test-" + std::to_string(getpid()) + ".bmp";
    WriteText(top / name, "picture");
    DeleteResult r = MoveFileToTrash((top / name).string());
    EXPECT_EQ(r.Outcome, DeleteOutcome::Trashed);
    EXPECT_EQ(r.TrashedAs, (own / "files" / name).string());
    EXPECT_FALSE(fs::exists(top / name));
    EXPECT_EQ(ReadText(own / "files" / name), "picture");
    EXPECT_NE(ReadText(own / "info" / (name + ".trashinfo")).find("\nPath=" + name + "\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(trash));   // nothing went through the home trash
    std::error_code ec;
    fs::remove(own / "files" / name, ec);
    fs::remove(own / "info" / (name + ".trashinfo"), ec);
    for (const fs::path& p : {own / "files", own / "info", own}) fs::remove(p, ec);
}

TEST_F(DeleteFileTest, DeleteIsGreyedWithoutAFileName) {
    SendMessage(viewer, WM_INITMENU, 0, 0);
    EXPECT_TRUE(GetMenuState(*viewer->GetMenu(), CmFileDelete) & MF_GRAYED);
    Current("named.bmp");
    SendMessage(viewer, WM_INITMENU, 0, 0);
    EXPECT_FALSE(GetMenuState(*viewer->GetMenu(), CmFileDelete) & MF_GRAYED);
}

}  // namespace
}  // namespace orvik_test

// The converter's batches: --compress (one process or several, the same
// files either way), --contact-sheet (the sheet the drop makes), and their
// usage errors and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/files_support.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

// A headless window beside the converter, to make the pictures with our
// own writers and the batches' results to compare with.
class BatchConvertTest : public orvik_test::FileTest {
protected:
    Outcome Run(const std::string& args) {
        std::string cmd = std::string(ORVIK_CONVERT_BIN) + " " + args + " >/dev/null 2>" + Path("err.txt");
        Outcome r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.err = orvik_test::ReadText(Path("err.txt"));
        fs::remove(Path("err.txt"));
        return r;
    }
    // The JPEG files of the folder, by name.
    std::map<std::string, std::vector<uint8_t>> Jpegs(const fs::path& folder) {
        std::map<std::string, std::vector<uint8_t>> out;
        for (auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".jpg") out[e.path().filename().string()] = orvik_test::ReadFile(e.path());
        return out;
    }
};

TEST_F(BatchConvertTest, CompressWritesBesideEachFileAndSkipsAFailingOne) {
    const std::string a = MakePicture("a.bmp", FormatWindowsBmp, 64, 48);
    const std::string b = MakePicture("sub/b.gif", FormatGif, 30, 20);
    const std::string x = MakePicture("x.jpg", FormatJpeg, 50, 50);
    orvik_test::WriteText(Path("bad.txt"), "no picture\n");
    // What the viewer's own Save as writes of each, at the same quality.
    for (const char* name : {"a.bmp", "sub/b.gif", "x.jpg"})
        ASSERT_EQ(Run("--quality 60 " + Path(name) + " " + Path(std::string("ref-") + fs::path(name).filename().string() + ".jpg")).status, 0);

    Outcome r = Run("--compress --jobs 1 --quality 60 " + a + " " + Path("bad.txt") + " " + b + " " + x);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(Path("bad.txt") + ": Orvik 2.0 Error: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(orvik_test::ReadFile(Path("a.jpg")), orvik_test::ReadFile(Path("ref-a.bmp.jpg")));
    EXPECT_EQ(orvik_test::ReadFile(Path("sub/b.jpg")), orvik_test::ReadFile(Path("ref-b.gif.jpg")));
    EXPECT_EQ(orvik_test::ReadFile(x), orvik_test::ReadFile(Path("ref-x.jpg.jpg")));
    EXPECT_FALSE(fs::exists(Path("bad.jpg")));
    // Without failures the status is 0; the options may come from a file.
    orvik_test::WriteText(Path("settings.ini"), orvik_test::ReadText(dir / "config" / "orvik" / "orvik.ini"));
    EXPECT_EQ(Run("--settings " + Path("settings.ini") + " --compress " + a).status, 0);
}

// Any number of processes writes exactly the files one process writes.
TEST_F(BatchConvertTest, JobsWriteTheSameFilesAsOneAtATime) {
    std::vector<std::string> files;
    for (int k = 0; k < 24; ++k)
        files.push_back(MakePicture("set/p" + std::to_string(k) + (k % 3 == 0 ? ".gif" : ".bmp"), k % 3 == 0 ? FormatGif : FormatWindowsBmp,
                                    40 + 17 * k, 30 + 11 * k));
    std::string list;
    for (const std::string& f : files) list += " " + f;
    ASSERT_EQ(Run("--compress --jobs 1" + list).status, 0);
    const auto one = Jpegs(dir / "set");
    ASSERT_EQ(one.size(), 24u);
    for (const char* jobs : {"--jobs 4", "--jobs 40", ""}) {
        SCOPED_TRACE(jobs);
        for (auto& [name, bytes] : one) fs::remove(dir / "set" / name);
        Outcome r = Run(std::string("--compress ") + jobs + list);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Jpegs(dir / "set") == one);
    }
    // A failing file in a worker makes the whole run fail, and only it is missing.
    fs::remove(files[5]);
    for (auto& [name, bytes] : one) fs::remove(dir / "set" / name);
    Outcome r = Run("--compress --jobs 4" + list);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(files[5] + ": Orvik 2.0 Error: Can't open"), std::string::npos) << r.err;
    EXPECT_EQ(Jpegs(dir / "set").size(), 23u);
}

TEST_F(BatchConvertTest, TheContactSheetIsTheOneTheDropMakes) {
    std::vector<std::string> files;
    for (int k = 0; k < 5; ++k) files.push_back(MakePicture("c" + std::to_string(k) + ".bmp", FormatWindowsBmp, 100 + 30 * k, 90));
    std::string list;
    for (const std::string& f : files) list += " " + f;
    Outcome r = Run("--contact-sheet " + Path("sheet.bmp") + " --cell 40 --columns 3" + list + " " + Path("missing.gif"));
    EXPECT_EQ(r.status, 2);   // the sheet is made, but a file failed
    EXPECT_NE(r.err.find("Can't open"), std::string::npos);
    ASSERT_TRUE(fs::exists(Path("sheet.bmp")));

    viewer->DropMode = 3;
    viewer->ContactCellSize = 40;
    viewer->ContactColumns = 3;
    ASSERT_TRUE(backend->DropOn(*viewer, files));
    Pump();
    ASSERT_EQ(viewer->FileTitle, "contact sheet");
    const int32_t w = viewer->ImageWidth, h = viewer->ImageHeight;
    EXPECT_EQ(w, 8 + 3 * 48);
    EXPECT_EQ(h, 8 + 2 * 48);
    std::vector<uint8_t> dropped(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    ASSERT_EQ(viewer->LoadFile(Path("sheet.bmp")), 1);
    ASSERT_EQ(viewer->ImageWidth, w);
    ASSERT_EQ(viewer->ImageHeight, h);
    EXPECT_TRUE(std::equal(dropped.begin(), dropped.end(), viewer->ImageBits));

    // Nothing that loads: no sheet, and no file.
    EXPECT_EQ(Run("--contact-sheet " + Path("none.bmp") + " " + Path("missing.gif")).status, 2);
    EXPECT_FALSE(fs::exists(Path("none.bmp")));
}

TEST_F(BatchConvertTest, UsageErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"--compress", "--compress needs at least one file"},
        {"--jobs 2 a.bmp b.jpg", "--jobs goes with --compress"},
        {"--compress --jobs 0 a.bmp", "--jobs needs a number from 1 to 4096"},
        {"--compress --info a.bmp", "--info, --compress and --contact-sheet exclude each other"},
        {"--contact-sheet", "--contact-sheet needs an output file"},
        {"--contact-sheet out.bmp", "--contact-sheet needs at least one file"},
        {"--cell 8 --contact-sheet out.bmp a.bmp", "--cell needs a number from 16 to 1024"},
    };
    for (auto [args, message] : cases) {
        Outcome r = Run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err.rfind(std::string("orvik-convert: ") + message + "\n", 0), 0u) << args << "\n" << r.err;
    }
}

}  // namespace

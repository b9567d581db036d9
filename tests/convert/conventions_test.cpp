// The converter against the conventions of the command-line tools beside
// it: a value joined to its option with "=", "-" for standard input and
// output, a name whose extension no writer has refused instead of written
// in another format, and lists of names from a file or a pipe, one a line
// or NUL-separated, for --info and --compress.
#include <cstring>

#include "convert/process.h"

namespace fs = std::filesystem;
using namespace convert_test;
using orvik_test::ReadFile;
using orvik_test::ReadText;
using orvik_test::WriteFile;
using orvik_test::WriteText;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Targa(uint16_t w, uint16_t h) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 24, 0};
    for (int i = 0; i < w * h * 3; ++i) b.push_back(uint8_t(i * 13 + 5));
    return b;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* stdinFrom;   // a file of the folder as standard input, or null
    int status;
    const char* out;         // what standard output begins with ("" nothing at all), or null: anything
    const char* err;         // a part of standard error, or null
    std::vector<std::string> made;      // files the run must leave
    std::vector<std::string> notMade;   // and files it must not
};

class ConventionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvik_test::MakeTempDir("conventions");
        fs::create_directory(dir / "tmp");
        WriteFile(dir / "in.tga", Targa(6, 4));
        WriteFile(dir / "other.tga", Targa(3, 5));
        WriteFile(dir / "odd\nname.tga", Targa(2, 2));
        WriteText(dir / "notes.txt", "hello\n");
        WriteText(dir / "list.txt", "in.tga\nother.tga\n");
        WriteText(dir / "list0", std::string("odd\nname.tga\0in.tga\0", 20));
        WriteText(dir / "compress.txt", "in.tga\n");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Outcome Run(const std::vector<std::string>& args, const char* stdinFrom = nullptr) {
        Spec spec{args};
        spec.cwd = dir.string();
        spec.env = {{"TMPDIR", (dir / "tmp").string()}};
        if (stdinFrom) spec.stdinFrom = (dir / stdinFrom).string();
        return RunConverter(spec, dir / "tmp");
    }
    fs::path dir;
};

TEST_F(ConventionsTest, EachConventionAsACase) {
    const std::string png("\x89PNG", 4);
    const Case cases[] = {
        {"a value joined with =", {"--quality=90", "in.tga", "q90.jpg"}, nullptr, 0, "", nullptr, {"q90.jpg"}, {}},
        {"= on an option without a value", {"--yes=1", "in.tga", "y.jpg"}, nullptr, 1, "", "--yes takes no value",
         {}, {"y.jpg"}},
        {"= with a value out of range", {"--quality=9", "in.tga", "q9.jpg"}, nullptr, 1, "",
         "--quality needs a number from 20 to 95", {}, {"q9.jpg"}},
        {"- as INPUT is standard input", {"-", "fromstdin.png"}, "in.tga", 0, "", nullptr, {"fromstdin.png"}, {"-"}},
        {"- as OUTPUT is standard output", {"--format", "png", "in.tga", "-"}, nullptr, 0, png.c_str(), nullptr, {},
         {"-"}},
        {"- in and - out", {"--format=bmp", "-", "-"}, "in.tga", 0, "BM", nullptr, {}, {"-"}},
        {"- as OUTPUT needs --format", {"in.tga", "-"}, nullptr, 1, "", "standard output (-) needs --format", {},
         {"-"}},
        {"a failed load sends nothing out", {"--format=png", "notes.txt", "-"}, nullptr, 2, "",
         "Not a picture Orvik can read: 'notes.txt'.", {}, {}},
        {"no writer for .avif", {"in.tga", "out.avif"}, nullptr, 1, "", "no writer for .avif files", {},
         {"out.avif"}},
        {"no writer for .heic", {"in.tga", "out.heic"}, nullptr, 1, "", "no writer for .heic files", {},
         {"out.heic"}},
        {"no writer for .jxl", {"in.tga", "out.jxl"}, nullptr, 1, "", "no writer for .jxl files", {}, {"out.jxl"}},
        {"an unknown extension", {"in.tga", "out.xyz"}, nullptr, 1, "", "no writer for .xyz files", {},
         {"out.xyz"}},
        {"--format says what to write under any name", {"--format", "png", "in.tga", "out.xyz"}, nullptr, 0, "",
         nullptr, {"out.xyz"}, {}},
        {"--files-from a file, one name a line", {"--info", "--files-from", "list.txt"}, nullptr, 0,
         "in.tga: TARGA 6x4 24-bit 16777216\nother.tga: TARGA 3x5 24-bit", nullptr, {}, {}},
        {"--files-from -, NUL-separated, after the FILEs", {"--info", "other.tga", "--files-from=-"}, "list0", 0,
         "other.tga: TARGA 3x5 24-bit 16777216\nodd\nname.tga: TARGA 2x2 24-bit 16777216\nin.tga: TARGA 6x4",
         nullptr, {}, {}},
        {"--compress --files-from", {"--compress", "--jobs", "1", "--files-from", "compress.txt"}, nullptr, 0, "",
         nullptr, {"in.jpg"}, {"other.jpg"}},
        {"--files-from without --info or --compress", {"--files-from", "list.txt", "in.tga", "x.png"}, nullptr, 1, "",
         "--files-from goes with --info or --compress", {}, {"x.png"}},
        {"--files-from a missing list", {"--info", "--files-from", "nowhere.txt"}, nullptr, 1, "",
         "cannot read the list of names", {}, {}},
        {"standard input as the list and as a picture", {"--info", "--files-from", "-", "-"}, "list.txt", 1, "",
         "standard input is the list of names", {}, {}},
        {"--compress of standard input", {"--compress", "-"}, "in.tga", 1, "", "has no place", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : c.made) fs::remove(dir / f);
        Outcome r = Run(c.args, c.stdinFrom);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out) {
            EXPECT_EQ(r.out.substr(0, std::strlen(c.out)), c.out);
            if (!*c.out) EXPECT_EQ(r.out, "");
        }
        if (c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        for (const std::string& f : c.made) EXPECT_TRUE(fs::exists(dir / f)) << f;
        for (const std::string& f : c.notMade) EXPECT_FALSE(fs::exists(dir / f)) << f;
        // Nothing of the converter's own is left in the temporary folder.
        size_t left = 0;
        for (const auto& e : fs::directory_iterator(dir / "tmp"))
            left += e.path().filename() != "stdout.txt" && e.path().filename() != "stderr.txt";
        EXPECT_EQ(left, 0u);
    }
}

// What goes through standard input and output is the same picture, byte for
// byte, as between files; a joined value means what a separate one means.
TEST_F(ConventionsTest, PipesAndJoinedValuesGiveTheSameFiles) {
    ASSERT_EQ(Run({"--quality", "90", "in.tga", "files.jpg"}).status, 0);
    ASSERT_EQ(Run({"--quality=90", "in.tga", "joined.jpg"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "files.jpg"), ReadFile(dir / "joined.jpg"));
    Outcome piped = Run({"--quality=90", "--format=jpeg", "-", "-"}, "in.tga");
    ASSERT_EQ(piped.status, 0) << piped.err;
    Bytes expected = ReadFile(dir / "files.jpg");
    EXPECT_EQ(piped.out, std::string(expected.begin(), expected.end()));
}

}  // namespace

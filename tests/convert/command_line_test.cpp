// The converter's command line against the viewer's habits: relative names
// taken where the converter was started (the viewer's Open moves into the
// picture's folder), --info judging each file by its own load, repeated
// questions shown once with their count, the largest-picture limit, and
// nothing of its own left on disk.
#include <sys/stat.h>

#include "convert/process.h"

namespace fs = std::filesystem;
using namespace convert_test;
using orvik_test::ReadFile;
using orvik_test::ReadText;
using orvik_test::WriteFile;
using orvik_test::WriteText;

namespace {

using Bytes = std::vector<uint8_t>;

// A w x h 24-bit TARGA holding pixels only when full is set (the reader
// takes missing pixels as white).
Bytes Targa(uint16_t w, uint16_t h, bool full = true, uint8_t type = 2, uint8_t depth = 24) {
    Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), depth, 0};
    if (full)
        for (int i = 0; i < w * h * depth / 8; ++i) b.push_back(uint8_t(i * 13 + 5));
    return b;
}

// A 2 x 2 GIF with count bogus bytes between the screen and the image, each
// one of the values given in turn: each is a question of its own.
Bytes GifWithBogusBytes(const std::vector<uint8_t>& values, int count) {
    Bytes b = {'G', 'I', 'F', '8', '7', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int i = 0; i < count; ++i) b.push_back(values[size_t(i) % values.size()]);
    Bytes image = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

const char* const kHeader =
    "[Orvik for Windows]\nAuthor=The Orvik developers\n"
    "Program=Orvik image viewer, converter and retoucher\nVersion=2.0\n[Options]\n";

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvik_test::MakeTempDir("cmdline");
        for (const char* f : {"photos", "work", "work/out", "config", "tmp", "home"}) fs::create_directory(dir / f);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    // Runs in work/, with the configuration, home and temporary folders
    // pointed where the test can see that nothing is made there.
    Outcome Run(std::vector<std::string> args, const std::string& cwd = "work") {
        Spec spec{std::move(args)};
        spec.cwd = P(cwd);
        spec.env = {{"XDG_CONFIG_HOME", P("config")}, {"HOME", P("home")}, {"TMPDIR", P("tmp")}};
        return RunConverter(spec, dir);
    }
    size_t Entries(const std::string& folder) const {
        return size_t(std::distance(fs::directory_iterator(dir / folder), fs::directory_iterator()));
    }
    fs::path dir;
};

}  // namespace

TEST_F(CommandLineTest, RelativeNamesAreTakenWhereTheConverterStarted) {
    WriteFile(dir / "photos/IMG_0001.tga", Targa(5, 4));
    const Bytes original = ReadFile(dir / "photos/IMG_0001.tga");
    struct Case {
        std::vector<std::string> args;
        const char* made;   // under work/
    };
    const Case cases[] = {
        // The same name as the input's, in the folder we stand in: a new
        // file here, the original untouched.
        {{"--format", "tga", "../photos/IMG_0001.tga", "IMG_0001.tga"}, "IMG_0001.tga"},
        {{"../photos/IMG_0001.tga", "out/x.bmp"}, "out/x.bmp"},
        {{"../photos/./IMG_0001.tga", "./out/../y.gif"}, "y.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        Outcome r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(dir / "work" / c.made));
        EXPECT_EQ(ReadFile(dir / "photos/IMG_0001.tga"), original) << "the original photo must survive";
        EXPECT_EQ(Entries("photos"), 1u);
    }
    // --settings too is read from where we stand.
    WriteText(dir / "work/mine.ini", std::string(kHeader) + "Read8Bit=1\n");
    EXPECT_EQ(Run({"--settings", "mine.ini", "../photos/IMG_0001.tga", "eight.bmp"}).status, 0);
    EXPECT_EQ(Run({"--info", "eight.bmp"}).out, "eight.bmp: BMP 5x4 8-bit 256\n");
}

TEST_F(CommandLineTest, InfoJudgesEachFileByItsOwnLoad) {
    WriteFile(dir / "photos/a.tga", Targa(5, 4));
    WriteFile(dir / "work/b.tga", Targa(3, 2));
    WriteFile(dir / "work/bad.tga", {0, 0, 77});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {{"--info", "../photos/a.tga", "b.tga"}, 0,
         "../photos/a.tga: TARGA 5x4 24-bit 16777216\nb.tga: TARGA 3x2 24-bit 16777216\n", {}},
        // A missing file after a good one prints no line of the good one's.
        {{"--info", "../photos/a.tga", "missing.tga", "b.tga"}, 2,
         "../photos/a.tga: TARGA 5x4 24-bit 16777216\nb.tga: TARGA 3x2 24-bit 16777216\n",
         {"Can't open: " + P("work/missing.tga")}},
        {{"--info", "b.tga", "bad.tga"}, 2, "b.tga: TARGA 3x2 24-bit 16777216\n", {"Unexpected end of file"}},
        // Alone too: with "All pictures" chosen, the name picks the reader of a
        // file that cannot be read to tell.
        {{"--info", "missing.tga"}, 2, "", {"Can't open: " + P("work/missing.tga")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Outcome r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        std::string err;
        for (const std::string& e : c.errors) err += "Orvik 2.0 Error: " + e + "\n";
        EXPECT_EQ(r.err, err);
    }
}

TEST_F(CommandLineTest, RepeatedQuestionsAreShownOnceWithTheirCount) {
    WriteFile(dir / "work/noisy.gif", GifWithBogusBytes({0x22, 0x91, 0x22}, 30000));
    Outcome yes = Run({"--yes", "noisy.gif", "noisy.bmp"});
    EXPECT_EQ(yes.status, 5) << "saved, and said to be damaged";
    auto question = [](const char* hex) {
        return std::string("Orvik 2.0 Confirmation: Bogus input char 0x") + hex + ", ignoring\n\nDo you want to continue ?\n";
    };
    // (The image's data itself ends early, which is asked once.)
    EXPECT_EQ(yes.err, question("22") + "(asked 20000 times)\n" + question("91") + "(asked 10000 times)\n" +
                           "Orvik 2.0 Confirmation: Premature end of GIF image\n\nDo you want to continue ?\n");
    // Answered No, the first question stops the load.
    Outcome no = Run({"noisy.gif", "no.bmp"});
    EXPECT_EQ(no.status, 2);
    EXPECT_EQ(no.err, question("22"));
    EXPECT_FALSE(fs::exists(dir / "work/no.bmp"));
}

TEST_F(CommandLineTest, PicturesOverTheLimitAreRefusedFromTheirHeader) {
    // 30000 x 30000 is within the default 1000 megapixels; header-only files
    // cost nothing until their block is made.
    WriteFile(dir / "work/big.tga", Targa(30000, 30000, false));
    WriteFile(dir / "work/grey.tga", Targa(65535, 65535, false, 3, 8));
    WriteFile(dir / "work/small.tga", Targa(1000, 1000, false));
    WriteText(dir / "work/one.ini", std::string(kHeader) + "MaxMegapixels=1\n");
    const std::string oom = "Orvik 2.0 Error: Not enough memory for this operation ...\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--max-pixels", "500", "big.tga", "x.bmp"}, 2, oom},
        {{"grey.tga", "x.bmp"}, 2, oom},
        {{"--settings", "one.ini", "small.tga", "x.bmp"}, 0, ""},
        {{"--settings", "one.ini", "--max-pixels", "2", "big.tga", "x.bmp"}, 2, oom},
        {{"--max-pixels", "0", "small.tga", "x.bmp"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Outcome r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 1) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST_F(CommandLineTest, NothingOfItsOwnIsLeftOnDisk) {
    WriteFile(dir / "work/a.tga", Targa(3, 2));
    WriteText(dir / "work/mine.ini", std::string(kHeader) + "JpegQuality=90\n");
    chmod(P("work/mine.ini").c_str(), 0444);
    const std::string settings = ReadText(dir / "work/mine.ini");
    EXPECT_EQ(Run({"a.tga", "b.jpg"}).status, 0);
    EXPECT_EQ(Run({"--settings", "mine.ini", "a.tga", "c.jpg"}).status, 0);
    // A settings file not ours is only not used.
    WriteText(dir / "work/other.ini", "[Something]\nelse=1\n");
    EXPECT_EQ(Run({"--settings", "other.ini", "a.tga", "d.jpg"}).status, 0);
    EXPECT_EQ(ReadText(dir / "work/other.ini"), "[Something]\nelse=1\n");
    EXPECT_EQ(ReadText(dir / "work/mine.ini"), settings);
    EXPECT_EQ(Entries("config"), 0u) << "no settings file of the user's is made";
    EXPECT_EQ(Entries("home"), 0u);
    EXPECT_EQ(Entries("tmp"), 0u) << "no folder of its own";
    EXPECT_EQ(Temporaries(dir / "work"), std::vector<std::string>{});
}

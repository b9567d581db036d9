// orvik-convert as a user runs it: a process with arguments, standard error
// and an exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg/jpeg_fixture.h"
#include "support/viewer_fixture.h"

namespace fs = std::filesystem;
using orvik_test::MakeTempDir;
using orvik_test::ReadFile;
using orvik_test::WriteFile;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("convert");
        // The converter must never touch the user's settings: point the
        // configuration directory somewhere we can watch.
        setenv("XDG_CONFIG_HOME", (dir / "home-config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome Convert(const std::string& args) {
        std::string cmd = std::string(ORVIK_CONVERT_BIN) + " " + args + " >" + (dir / "out.txt").string() + " 2>" +
                          (dir / "err.txt").string();
        Outcome r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = orvik_test::ReadText(dir / "out.txt");
        r.err = orvik_test::ReadText(dir / "err.txt");
        return r;
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }

    // A 24-bit Windows BMP of w x h with a gradient, built byte by byte.
    void WriteBmp24(const std::string& name, int w, int h) {
        int row = (w * 3 + 3) & ~3;
        std::vector<uint8_t> f;
        auto u16 = [&](uint32_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        f.push_back('B');
        f.push_back('M');
        u32(54 + row * h); u32(0); u32(54);
        u32(40); u32(w); u32(h); u16(1); u16(24); u32(0); u32(row * h); u32(0); u32(0); u32(0); u32(0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                f.push_back(uint8_t(x * 255 / std::max(w - 1, 1)));
                f.push_back(uint8_t(y * 255 / std::max(h - 1, 1)));
                f.push_back(uint8_t((x * 7 + y * 13) & 0xFF));
            }
            for (int p = w * 3; p < row; ++p) f.push_back(0);
        }
        WriteFile(dir / name, f);
    }

    fs::path dir;
};

// A 2 x 2 GIF whose image data ends (with an end code) after its first pixel.
std::vector<uint8_t> GifEndingEarly() {
    return {'G', 'I', 'F', '8', '7', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
            0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
}

}  // namespace

TEST_F(ConvertTest, ConvertsBetweenAllSixFormats) {
    WriteBmp24("src.bmp", 7, 5);
    struct Case { const char* name; const char* info; };
    const Case cases[] = {
        {"a.jpg", "JPEG 7x5 24-bit 16777216"},
        {"a.bmp", "BMP 7x5 24-bit 16777216"},
        {"a.dib", "OS/2 BMP 7x5 24-bit 16777216"},
        {"a.gif", "GIF 7x5 8-bit 256"},
        {"a.tga", "TARGA 7x5 24-bit 16777216"},
        {"a.png", "PNG 7x5 24-bit 16777216"},
    };
    for (const Case& c : cases) {
        Outcome r = Convert(P("src.bmp") + " " + P(c.name));
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        Outcome info = Convert("--info " + P(c.name));
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.out, P(c.name) + ": " + c.info + "\n");
    }
    // Every format converts to every other one, at the same size.
    for (const Case& from : cases) {
        for (const char* ext : {"jpg", "bmp", "dib", "gif", "tga", "png"}) {
            std::string to = std::string(from.name) + "." + ext;
            Outcome r = Convert(P(from.name) + " " + P(to));
            EXPECT_EQ(r.status, 0) << from.name << " -> " << to << ": " << r.err;
            EXPECT_NE(Convert("--info " + P(to)).out.find(" 7x5 "), std::string::npos) << to;
        }
    }
    // The lossless formats give back the picture exactly: written again as
    // BMP they equal the source written as BMP.
    Outcome ref = Convert(P("src.bmp") + " " + P("ref.bmp"));
    ASSERT_EQ(ref.status, 0) << ref.err;
    for (const char* name : {"a.bmp", "a.dib", "a.tga", "a.png"}) {
        Outcome r = Convert(P(name) + " " + P(std::string(name) + ".bmp"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / (std::string(name) + ".bmp")), ReadFile(dir / "ref.bmp")) << name;
    }
    // The chosen format serves a name without extension.
    Outcome bare = Convert("--format tga " + P("src.bmp") + " " + P("bare"));
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(Convert("--info " + P("bare")).out, P("bare") + ": TARGA 7x5 24-bit 16777216\n");
    Outcome barePng = Convert("--format png " + P("src.bmp") + " " + P("bare-png"));
    EXPECT_EQ(barePng.status, 0) << barePng.err;
    EXPECT_EQ(Convert("--info " + P("bare-png")).out, P("bare-png") + ": PNG 7x5 24-bit 16777216\n");
    // With --8bit a true-colour source comes in through the colour cube.
    EXPECT_EQ(Convert("--8bit " + P("src.bmp") + " " + P("eight.bmp")).status, 0);
    EXPECT_EQ(Convert("--info " + P("eight.bmp")).out, P("eight.bmp") + ": BMP 7x5 8-bit 256\n");
    EXPECT_FALSE(fs::exists(dir / "home-config" / "orvik" / "orvik.ini"));
}

TEST_F(ConvertTest, ExitStatusesAndMessages) {
    EXPECT_EQ(Convert("").status, 1);
    EXPECT_EQ(Convert("--quality 500 a b").status, 1);
    EXPECT_EQ(Convert("--png-level 10 a b").status, 1);
    EXPECT_EQ(Convert("--frobnicate a b").status, 1);
    Outcome help = Convert("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: orvik-convert"), std::string::npos);
    EXPECT_EQ(Convert("--version").out, "orvik-convert 2.0\n");

    // A broken file: the reader's own message, as the viewer shows it.
    WriteFile(dir / "short.bmp", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Outcome broken = Convert(P("short.bmp") + " " + P("x.jpg"));
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(broken.err, "Orvik 2.0 Error: Short file: '" + P("short.bmp") + "'.\n");
    EXPECT_FALSE(fs::exists(dir / "x.jpg"));

    // A target that cannot be created.
    WriteBmp24("src.bmp", 3, 3);
    Outcome unwritable = Convert(P("src.bmp") + " " + P("no/such/dir/x.bmp"));
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.err.find("Orvik 2.0 Error: "), std::string::npos);
}

TEST_F(ConvertTest, SettingsComeFromTheGivenFileAndOptionsOverrideThem) {
    WriteBmp24("src.bmp", 5, 4);
    std::ofstream(dir / "mine.ini") << "[Orvik for Windows]\nAuthor=The Orvik developers\n"
                                       "Program=Orvik image viewer, converter and retoucher\nVersion=2.0\n"
                                       "[Options]\nread8bit=1\n";
    EXPECT_EQ(Convert("--settings " + P("mine.ini") + " " + P("src.bmp") + " " + P("s.bmp")).status, 0);
    EXPECT_EQ(Convert("--info " + P("s.bmp")).out, P("s.bmp") + ": BMP 5x4 8-bit 256\n");
    EXPECT_EQ(Convert("--settings " + P("mine.ini") + " --24bit " + P("src.bmp") + " " + P("t.bmp")).status, 0);
    EXPECT_EQ(Convert("--info " + P("t.bmp")).out, P("t.bmp") + ": BMP 5x4 24-bit 16777216\n");
    // The file given is read, never rewritten.
    EXPECT_NE(orvik_test::ReadText(dir / "mine.ini").find("read8bit=1"), std::string::npos);
    EXPECT_EQ(Convert("--settings " + P("missing.ini") + " " + P("src.bmp") + " " + P("u.bmp")).status, 1);
}

// A value no dialog can set, typed into the file by hand, is brought into the
// dialog's range: the picture made is the one the nearest bound makes, and
// the JPEG library never sees it ("Cannot quantize to fewer than 2 colors").
TEST_F(ConvertTest, SettingsOutOfRangeAreBroughtIntoTheDialogsRange) {
    WriteBmp24("src.bmp", 40, 30);
    ASSERT_EQ(Convert(P("src.bmp") + " " + P("src.jpg")).status, 0);
    const std::string header = "[Orvik for Windows]\nAuthor=The Orvik developers\n"
                               "Program=Orvik image viewer, converter and retoucher\nVersion=2.0\n[Options]\n";
    struct Case {
        std::string setting, bound, source, target, options;
    };
    const Case cases[] = {
        {"Read8Bit=1\nNColorsQuant=1", "Read8Bit=1\nNColorsQuant=8", "src.jpg", "bmp", ""},
        {"Read8Bit=1\nNColorsQuant=-3", "Read8Bit=1\nNColorsQuant=8", "src.jpg", "bmp", ""},
        {"Read8Bit=1\nNColorsQuant=30000", "Read8Bit=1\nNColorsQuant=256", "src.jpg", "bmp", ""},
        // The dialog's lowest quality asks about baseline tables, as it does there.
        {"JpegQuality=0", "JpegQuality=20", "src.bmp", "jpg", "--yes "},
        {"JpegQuality=500", "JpegQuality=95", "src.bmp", "jpg", ""},
        {"SmoothFactor=-50", "SmoothFactor=0", "src.bmp", "jpg", ""},
        {"PngLevel=99", "PngLevel=9", "src.bmp", "png", ""},
        {"WebpQuality=400", "WebpQuality=100", "src.bmp", "webp", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string tag = std::to_string(n++);
        std::ofstream(dir / ("out" + tag + ".ini")) << header << c.setting << "\n";
        std::ofstream(dir / ("bound" + tag + ".ini")) << header << c.bound << "\n";
        const std::string made = "made" + tag + "." + c.target, expected = "expected" + tag + "." + c.target;
        Outcome r = Convert(c.options + "--settings " + P("out" + tag + ".ini") + " " + P(c.source) + " " + P(made));
        Outcome b = Convert(c.options + "--settings " + P("bound" + tag + ".ini") + " " + P(c.source) + " " + P(expected));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, b.err);
        EXPECT_EQ(r.err.find("Error"), std::string::npos);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(orvik_test::ReadText(dir / made), orvik_test::ReadText(dir / expected));
        EXPECT_FALSE(orvik_test::ReadText(dir / made).empty());
    }
}

TEST_F(ConvertTest, QuestionsAreAnsweredNoUnlessYes) {
    WriteFile(dir / "early.gif", GifEndingEarly());
    const std::string question =
        "Orvik 2.0 Confirmation: Premature end of GIF image\n\nDo you want to continue ?\n";
    Outcome no = Convert(P("early.gif") + " " + P("no.bmp"));
    EXPECT_EQ(no.status, 5) << "a partial picture is saved, and said to be damaged";
    EXPECT_EQ(no.err, question);
    EXPECT_EQ(Convert("--strict " + P("early.gif") + " " + P("strict.bmp")).status, 2);
    EXPECT_FALSE(fs::exists(dir / "strict.bmp"));
    EXPECT_EQ(Convert("--strict --yes " + P("early.gif") + " " + P("strict.bmp")).status, 2);
    Outcome yes = Convert("--yes " + P("early.gif") + " " + P("yes.bmp"));
    EXPECT_EQ(yes.status, 5) << "going on past the damage keeps the rest, not the whole picture";
    EXPECT_EQ(yes.err, question);
    EXPECT_EQ(Convert("--info " + P("yes.bmp")).out, P("yes.bmp") + ": BMP 2x2 8-bit 2\n");
}

TEST_F(ConvertTest, GeometryOperationsRunInCommandLineOrderBetweenLoadAndSave) {
    WriteBmp24("src.bmp", 7, 5);
    ASSERT_EQ(Convert(P("src.bmp") + " " + P("plain.bmp")).status, 0);
    const auto plain = ReadFile(dir / "plain.bmp");
    auto run = [&](const std::string& ops, const std::string& out) {
        Outcome r = Convert(ops + " " + P("src.bmp") + " " + P(out));
        EXPECT_EQ(r.status, 0) << ops << ": " << r.err;
        return ReadFile(dir / out);
    };
    auto size = [&](const std::string& out) {
        std::string info = Convert("--info " + P(out)).out;
        size_t a = info.find(": BMP "), b = info.find(' ', a + 6);
        return a == std::string::npos ? info : info.substr(a + 6, b - a - 6);
    };
    // Undoing pairs give the picture back byte for byte; two turns either
    // way are both flips.
    EXPECT_EQ(run("--rotate cw --rotate ccw", "a.bmp"), plain);
    EXPECT_EQ(run("--flip h --flip h", "b.bmp"), plain);
    EXPECT_EQ(run("--rotate cw --rotate cw", "c.bmp"), run("--flip h --flip v", "d.bmp"));
    EXPECT_EQ(run("--rotate ccw --rotate ccw", "e.bmp"), run("--flip v --flip h", "f.bmp"));
    EXPECT_NE(run("--flip v", "g.bmp"), plain);

    // Order matters: a crop before a turn and after it keep different parts.
    run("--crop 0,0,3,5 --rotate cw", "h.bmp");
    EXPECT_EQ(size("h.bmp"), "5x3");
    run("--rotate cw --crop 0,0,3,5", "i.bmp");
    EXPECT_EQ(size("i.bmp"), "3x5");
    // A crop past the right and bottom edges is clipped to them.
    run("--crop 4,3,100,100", "j.bmp");
    EXPECT_EQ(size("j.bmp"), "3x2");
    run("--resize 14x3 --rotate ccw", "k.bmp");
    EXPECT_EQ(size("k.bmp"), "3x14");
    // Resizing to twice the size and cropping the even pixels back is the picture.
    EXPECT_EQ(run("--resize 14x10 --resize 7x5", "l.bmp"), plain);

    // Mistakes in the operations are usage errors; an operation that cannot
    // be done stops the run before anything is saved.
    for (const char* bad : {"--flip x", "--rotate 90", "--crop 1,2,3", "--crop 0,0,0,4", "--crop -1,0,2,2",
                            "--resize 0x5", "--resize 5", "--resize 5x5x5", "--info --flip h"}) {
        Outcome r = Convert(std::string(bad) + " " + P("src.bmp") + " " + P("bad.bmp"));
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_FALSE(fs::exists(dir / "bad.bmp")) << bad;
    }
    Outcome outside = Convert("--crop 7,0,1,1 " + P("src.bmp") + " " + P("outside.bmp"));
    EXPECT_EQ(outside.status, 4);
    EXPECT_EQ(outside.err, "orvik-convert: --crop starts at 7,0, outside the 7x5 picture\n");
    EXPECT_FALSE(fs::exists(dir / "outside.bmp"));
    Outcome huge = Convert("--resize 2000000000x2000000000 " + P("src.bmp") + " " + P("huge.bmp"));
    EXPECT_EQ(huge.status, 4);
    EXPECT_EQ(huge.err, "Orvik 2.0 Error: Not enough memory for resizing.\n");
    EXPECT_FALSE(fs::exists(dir / "huge.bmp"));

    Outcome help = Convert("--help");
    for (const char* option : {"--flip h|v", "--rotate cw|ccw", "--crop X,Y,W,H", "--resize WxH"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST_F(ConvertTest, PngLevelComesFromTheOptionOrTheSettings) {
    WriteBmp24("src.bmp", 64, 48);
    auto sizeAt = [&](const std::string& options, const std::string& name) {
        Outcome r = Convert(options + " " + P("src.bmp") + " " + P(name));
        EXPECT_EQ(r.status, 0) << r.err;
        return fs::file_size(dir / name);
    };
    uintmax_t stored = sizeAt("--png-level 0", "l0.png");
    EXPECT_GT(stored, uintmax_t(64 * 48 * 3));
    EXPECT_LT(sizeAt("--png-level 9", "l9.png"), stored / 2);
    std::ofstream(dir / "store.ini") << "[Orvik for Windows]\nAuthor=The Orvik developers\n"
                                        "Program=Orvik image viewer, converter and retoucher\nVersion=2.0\n"
                                        "[Options]\nPngLevel=0\n";
    EXPECT_EQ(sizeAt("--settings " + P("store.ini"), "s0.png"), stored);
}

// Fitting to the screen is the viewer's display option: the converter
// writes pictures at their own size whatever the settings file says. It
// turns a photo as the camera held it only when asked.
TEST_F(ConvertTest, NeverFitsOnLoadAndTurnsPhotosOnlyWhenAsked) {
    WriteBmp24("wide.bmp", 3000, 10);
    std::ofstream(dir / "viewer.ini") << "[Orvik for Windows]\nAuthor=The Orvik developers\n"
                                         "Program=Orvik image viewer, converter and retoucher\nVersion=2.0\n"
                                         "[Options]\nFitOnLoad=3\nAutoOrient=1\n";
    for (const char* fit : {"", "--auto-orient "}) {
        Outcome r = Convert("--settings " + P("viewer.ini") + " " + fit + P("wide.bmp") + " " + P("wide.tga"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Convert("--info " + P("wide.tga")).out, P("wide.tga") + ": TARGA 3000x10 24-bit 16777216\n");
    }

    // A phone's photo stored 8 x 6 with orientation 6 (a quarter turn clockwise).
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    WriteFile(dir / "phone.jpg", jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(8, 6), {}, {exif}));
    struct Case {
        std::string args;
        const char* size;
    };
    const Case cases[] = {
        {"", "8x6"},
        {"--settings " + P("viewer.ini") + " ", "8x6"},   // the settings file's AutoOrient=1 does not count
        {"--auto-orient ", "6x8"},
    };
    for (const Case& c : cases) {
        Outcome r = Convert(c.args + P("phone.jpg") + " " + P("out.bmp"));
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_EQ(Convert("--info " + P("out.bmp")).out, P("out.bmp") + ": BMP " + c.size + " 24-bit 16777216\n")
            << c.args;
    }
}

TEST_F(ConvertTest, AFileNoReaderTakesIsNamedForWhatItIs) {
    WriteFile(dir / "icon.ico", {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0, 22, 0, 0, 0});
    Outcome ico = Convert(P("icon.ico") + " " + P("x.bmp"));
    EXPECT_EQ(ico.status, 2);
    EXPECT_EQ(ico.err, "Orvik 2.0 Error: Orvik cannot read ICO files: 'icon.ico'.\n");
    WriteFile(dir / "notes.jpg", {'J', 'u', 's', 't', ' ', 's', 'o', 'm', 'e', ' ', 'w', 'o', 'r', 'd', 's'});
    Outcome text = Convert(P("notes.jpg") + " " + P("x.bmp"));
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(text.err, "Orvik 2.0 Error: Not a picture Orvik can read: 'notes.jpg'.\n");
    EXPECT_FALSE(fs::exists(dir / "x.bmp"));
}

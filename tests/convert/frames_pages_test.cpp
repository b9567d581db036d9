// orvik-convert on files of many frames and pages: --frame and --page pick
// one, --info counts them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/gif_builder.h"
#include "support/viewer_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a temporary directory of its own: the helpers write the input there, the
// converter runs as a separate process through the shell, and its output is read back from files
// in the same place.
class FramesAndPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvik_test::MakeTempDir("frames");
        // The converter inherits this variable through std::system, so the user's own
        // configuration plays no part in the results.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The arguments reach the shell unquoted, so a path with a space in it would be split. Both
    // streams go to files that the next run overwrites.
    int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
        std::string cmd = std::string(ORVIK_CONVERT_BIN) + " " + args + " >" + P("out.txt") + " 2>" + P("err.txt");
        int raw = std::system(cmd.c_str());
        if (out) *out = orvik_test::ReadText(dir / "out.txt");
        if (err) *err = orvik_test::ReadText(dir / "err.txt");
        // std::system gives a wait status, not an exit code. A shell ended by a signal yields -1,
        // which matches no status the tests expect.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }

    // The top-left pixel of a 24-bit BMP we wrote, as red, green, blue.
    std::vector<int> TopLeft(const std::string& name) {
        std::vector<uint8_t> f = orvik_test::ReadFile(dir / name);
        // A file shorter than its headers gives an empty result, so the comparison with a colour
        // fails without reading past the end.
        if (f.size() < 54) return {};
        int32_t w = int32_t(f[18] | f[19] << 8 | f[20] << 16 | uint32_t(f[21]) << 24);
        int32_t h = int32_t(f[22] | f[23] << 8 | f[24] << 16 | uint32_t(f[25]) << 24);
        // BMP rows are padded to a multiple of four bytes: a width of 2 needs 6 bytes and takes 8.
        size_t row = size_t((w * 3 + 3) & ~3);
        size_t at = 54 + row * size_t(h - 1);   // bottom-up: the top row is the last
        return {f[at + 2], f[at + 1], f[at]};
    }

    // A TIFF of one 2 x 1 RGB page per colour.
    void WritePages(const std::string& name, const std::vector<std::vector<uint8_t>>& colours) {
        TIFF* t = TIFFOpen(P(name).c_str(), "w");
        ASSERT_NE(t, nullptr);
        for (const auto& c : colours) {
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
            uint8_t row[6] = {c[0], c[1], c[2], c[0], c[1], c[2]};
            TIFFWriteScanline(t, row, 0, 0);
            // This ends the page and starts an empty directory, which is why every tag is set
            // again for the next colour.
            TIFFWriteDirectory(t);
        }
        TIFFClose(t);
    }

    fs::path dir;
};

// Three frames on a 2 x 1 screen: red, then blue over its left pixel, then
// green over its right one; played for ever.
std::vector<uint8_t> ThreeFrames() {
    using gif_test::GifBuilder;
    GifBuilder b;
    // The table has four entries though the frames use only the first three; the 4 in the expected
    // --info line is the size of the table.
    b.Signature("89a").Screen(2, 1, {{255, 0, 0}, {0, 0, 255}, {0, 160, 0}, {0, 0, 0}});
    std::string id = "NETSCAPE2.0";
    b.Raw({0x21, 0xFF, 11}).Raw(std::vector<uint8_t>(id.begin(), id.end())).Raw({3, 1, 0, 0, 0});
    struct F {
        int x, w;
        std::vector<uint8_t> px;
    } frames[] = {{0, 2, {0, 0}}, {0, 1, {1}}, {1, 1, {2}}};
    for (const F& f : frames) {
        // The 0x04 leaves each frame in place when the next is drawn. Without it the blue pixel
        // need not survive into the third frame.
        b.Extension(0xF9, {0x04, 10, 0, 0});
        b.Raw({0x2C}).Le16(f.x).Le16(0).Le16(f.w).Le16(1).Raw({0, 2});
        b.Raw(gif_test::SubBlocks(gif_test::LzwCodes(f.px, 2)));
    }
    return b.Trailer().bytes;
}

TEST_F(FramesAndPagesTest, InfoCountsFramesAndPages) {
    orvik_test::WriteFile(dir / "anim.gif", ThreeFrames());
    WritePages("pages.tif", {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    std::string out;
    ASSERT_EQ(Run("--info " + P("anim.gif") + " " + P("pages.tif"), &out), 0);
    EXPECT_EQ(out, P("anim.gif") + ": GIF 2x1 8-bit 4, 3 frames, looping\n" + P("pages.tif") +
                       ": TIFF 2x1 24-bit 16777216, 3 pages\n");
}

TEST_F(FramesAndPagesTest, FrameAndPagePickOneAndRefuseOnesThatAreNot) {
    orvik_test::WriteFile(dir / "anim.gif", ThreeFrames());
    WritePages("pages.tif", {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    struct Case {
        std::string args;
        int status;
        std::vector<int> topLeft;   // of out.bmp
    } cases[] = {
        {"--frame 1 anim.gif", 0, {255, 0, 0}},
        {"--frame 2 anim.gif", 0, {0, 0, 255}},
        // The third frame covers only the right pixel: the left one is still blue.
        {"--frame 3 anim.gif", 0, {0, 0, 255}},
        {"--frame 4 anim.gif", 2, {}},
        {"--page 1 pages.tif", 0, {255, 0, 0}},
        {"--page 3 pages.tif", 0, {0, 0, 255}},
        {"--page 4 pages.tif", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A picture left by the case before would hide a failed save, or make a refused one look
        // saved.
        fs::remove(dir / "out.bmp");
        std::string args = c.args;
        // The last word becomes a full path, because Run does not change directory: "--frame 2
        // anim.gif" is replaced from position 10 on.
        args.replace(args.rfind(' ') + 1, std::string::npos, P(args.substr(args.rfind(' ') + 1)));
        std::string err;
        EXPECT_EQ(Run(args + " " + P("out.bmp"), nullptr, &err), c.status) << err;
        if (c.status == 0) EXPECT_EQ(TopLeft("out.bmp"), c.topLeft);
        else EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    }
    // Counting starts at 1, so 0 is wrong for any file and gives status 1, while a number past the
    // last frame gives 2.
    EXPECT_EQ(Run("--frame 0 " + P("anim.gif") + " " + P("out.bmp")), 1);
}

}  // namespace

// Every writer and reader runs on a host that is not the window: a picture
// written and read back through each format comes back as it went, and a
// reader's error reaches the host's message box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/registry.h"
#include "layers/plain_host.h"

namespace orvik_test {
namespace {

// One row of the format table: name becomes part of the temporary file's name and of the test's
// name, and lossless decides whether the bytes are compared after the round trip or just the size.
struct Case {
    const char* name;
    int16_t format;
    int16_t depth;
    bool lossless;
};

class CodecsWithoutShell : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { backend = &plat::InstallHeadlessBackend(); }
    // A 13 x 7 picture whose pixels differ from row to row and column to column.
    void MakePicture(int16_t depth) {
        host.SetImageGeometry(13, 7, depth);
        InitImageHeader(&host.ImageHeader, 13, 7, depth, depth == 8 ? 16 : 0);
        ASSERT_TRUE(host.AllocateImageBits());
        // Pixel values (x + y) % 16 stay inside the sixteen entries set here. A 24-bit row has 39
        // colour bytes, and x * 11 + y * 37 wraps at 256, as in 38 * 11 + 6 * 37 = 640, stored as
        // 128.
        if (depth == 8) {
            for (int i = 0; i < 16; ++i) host.ImageColors[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7), 0};
            host.SetColorTable(nullptr, 16);
        }
        // Only the pixels: the padding of a row is not the picture's.
        for (int32_t y = 0; y < 7; ++y)
            for (int64_t x = 0; x < 13 * (depth / 8); ++x)
                host.ImageBits[y * host.RowBytes + x] = depth == 8 ? uint8_t((x + y) % 16) : uint8_t(x * 11 + y * 37);
        host.HasImage = 1;
    }
    std::string Temp(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

    plat::HeadlessBackend* backend = nullptr;
    PlainHost host;
};

TEST_P(CodecsWithoutShell, WriteThenReadGivesThePictureBack) {
    const Case& c = GetParam();
    MakePicture(c.depth);
    // Copied first, because the read further down puts its picture into this same host. The copy
    // spans ImageBytes, so the later comparison takes in the row padding too.
    std::vector<uint8_t> before(host.ImageBits, host.ImageBits + host.ImageBytes);
    std::string path = Temp((std::string("orvik-layers-") + c.name).c_str());
    ASSERT_TRUE(WriteImageFile(c.format, path));
    EXPECT_TRUE(backend->Prompts.empty());
    ASSERT_TRUE(ReadImageFile(c.format, path));
    // The picture is in memory by now, so the file goes before the checks and a failed comparison
    // does not leave it behind.
    std::remove(path.c_str());
    EXPECT_EQ(host.ImageWidth, 13);
    EXPECT_EQ(host.ImageHeight, 7);
    if (c.lossless) {
        // The sizes must agree before memcmp, which would otherwise run past the end of the
        // shorter buffer.
        ASSERT_EQ(host.ImageBytes, int64_t(before.size()));
        EXPECT_EQ(0, std::memcmp(host.ImageBits, before.data(), before.size()));
    }
    // The operation kind tells which reader ran; the Windows and the OS/2 bitmap both end in
    // OpLoadBmp.
    EXPECT_EQ(host.OperationKind, c.format == FormatJpeg ? OpLoadJpeg
                                  : c.format == FormatGif ? OpLoadGif
                                  : c.format == FormatTarga ? OpLoadTarga : OpLoadBmp);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CodecsWithoutShell,
                         ::testing::Values(Case{"win8.bmp", FormatWindowsBmp, 8, true},
                                           Case{"os2-24.bmp", FormatOs2Bmp, 24, true},
                                           Case{"pic.gif", FormatGif, 8, true},
                                           Case{"pic8.tga", FormatTarga, 8, true},
                                           Case{"pic24.tga", FormatTarga, 24, true},
                                           Case{"pic.jpg", FormatJpeg, 24, false}),
                         [](const auto& info) {
                             // GoogleTest takes letters, digits and underscores in a parameter
                             // name, so os2-24.bmp becomes os2_24_bmp. The names must still differ
                             // after that.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(CodecsWithoutShellErrors, AMissingFileIsReportedThroughTheHostsBox) {
    plat::HeadlessBackend& backend = plat::InstallHeadlessBackend();
    PlainHost host;
    EXPECT_FALSE(ReadImageFile(FormatWindowsBmp, "/nonexistent/orvik/x.bmp"));
    // An assertion that stops the test, since Prompts[0] below needs an entry to exist.
    ASSERT_EQ(backend.Prompts.size(), 1u);
    EXPECT_EQ(backend.Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(backend.Prompts[0].Text, "Can't open: '/nonexistent/orvik/x.bmp'.");
}

}  // namespace
}  // namespace orvik_test

// The desktop's icon (resources/desktop/orvik.svg, from which the installed
// PNG sizes are made) and the icon the program draws for its own window and
// About box ("ORVIK_ICO") are two drawings of one picture. Rendered at the
// program's 32 x 32 over white, they must agree pixel by pixel, so that a
// change to one without the other shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/resources.h"
#include "support/png_reference.h"
#include "support/viewer_fixture.h"

namespace fs = std::filesystem;

namespace {

#ifdef ORVIK_HAVE_ZLIB

// The program's icon composited over white, as 0xRRGGBB.
uint32_t OverWhite(uint32_t argb) {
    uint32_t a = argb >> 24, out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint32_t c = argb >> shift & 255;
        out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

int ChannelDifference(uint32_t x, uint32_t y) {
    int d = 0;
    for (int shift = 16; shift >= 0; shift -= 8) d = std::max(d, std::abs(int(x >> shift & 255) - int(y >> shift & 255)));
    return d;
}

TEST(DesktopIcon, SvgDrawsTheProgramsIcon) {
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert is missing (package librsvg2-bin; scripts/bootstrap installs it)";
    const plat::IconImage* icon = plat::LoadIconResource("ORVIK_ICO");
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->Width, 32);
    ASSERT_EQ(icon->Height, 32);

    fs::path dir = orvik_test::MakeTempDir("icon");
    fs::path png = dir / "orvik-32.png";
    std::string cmd = "rsvg-convert -w 32 -h 32 -b white -o '" + png.string() + "' '" ORVIK_SOURCE_DIR
                      "/resources/desktop/orvik.svg'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    orvik_test::PngPicture svg;
    ASSERT_TRUE(orvik_test::DecodePng(png, svg));
    fs::remove_all(dir);
    ASSERT_EQ(svg.width, 32u);
    ASSERT_EQ(svg.height, 32u);

    // The program samples each pixel four by four, the SVG renderer covers it
    // exactly, so pixels on an edge differ a little (at most about a quarter of
    // the contrast there). A shape moved by half a pixel differs by more along
    // its edge, and a shape recoloured differs over its whole area.
    int worst = 0, off = 0;
    for (int i = 0; i < 32 * 32; ++i) {
        int d = ChannelDifference(OverWhite(icon->Pixels[size_t(i)]), svg.pixels[size_t(i)]);
        worst = std::max(worst, d);
        if (d > 8) ++off;
    }
    EXPECT_LE(worst, 48);
    EXPECT_LE(off, 64) << "pixels that differ by more than an edge's smoothing";
}

#endif

}  // namespace

// Files we write, read by the two decoders users will open them with most:
// Pillow and ImageMagick must see exactly our pixels at every depth we
// write. Skipped where neither is installed (scripts/bootstrap --bench
// installs both).
#include <sys/wait.h>

#include <cstdlib>

#include "png_fixture.h"

using namespace png_test;

namespace {

bool Runs(const std::string& command) {
    int raw = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

// The system's Python has Pillow (python3-pil); another python3 first on
// PATH need not.
std::string PillowPython() {
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (Runs(std::string(py) + " -c 'import PIL'")) return py;
    return "";
}

}  // namespace

class OtherReadersTest : public PngTest {
protected:
    // Raw RGB of the picture the window holds, top row first.
    std::vector<uint8_t> OurRgb() const {
        std::vector<uint8_t> rgb;
        for (const Rgb& c : AllPixels()) rgb.insert(rgb.end(), {c.r, c.g, c.b});
        return rgb;
    }
};

TEST_F(OtherReadersTest, PillowAndImageMagickReadEveryDepthWeWriteExactly) {
    std::string python = PillowPython();
    bool magick = Runs("convert -version");
    if (python.empty() && !magick) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
    // 24-bit, then palettes written at 1, 2, 4 and 8 bits.
    for (int32_t colours : {0, 2, 4, 16, 256}) {
        SCOPED_TRACE(colours);
        MakeImage(29, 11, colours ? 8 : 24, colours);
        uint32_t s = uint32_t(colours) + 1;
        for (int32_t i = 0; i < colours; ++i)
            viewer->ImageColors[i] = {uint8_t((s = s * 69069u + 1) >> 24), uint8_t(s >> 16), uint8_t(s >> 8), 0};
        for (int32_t y = 0; y < 11; ++y)
            for (int32_t x = 0; x < 29; ++x) {
                uint8_t* p = Mutable(x, y);
                if (colours)
                    *p = uint8_t(((s = s * 69069u + 1) >> 24) % colours);
                else
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t((s = s * 69069u + 1) >> 24);
            }
        std::vector<uint8_t> ours = OurRgb();
        std::string png = Path("ours.png");
        ASSERT_EQ(Save(png), 1);
        if (!python.empty()) {
            std::string out = Path("pillow.rgb");
            ASSERT_TRUE(Runs(python + " -c \"import sys; from PIL import Image; "
                                      "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
                             png + " " + out));
            EXPECT_EQ(orvik_test::ReadFile(out), ours) << "Pillow";
        }
        if (magick) {
            std::string out = Path("magick.rgb");
            ASSERT_TRUE(Runs("convert " + png + " -depth 8 rgb:" + out));
            EXPECT_EQ(orvik_test::ReadFile(out), ours) << "ImageMagick";
        }
    }
}

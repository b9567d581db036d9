// CMYK and YCCK JPEG files: made by the JPEG library here (with and
// without the Adobe marker that says the inks are stored inverted) and by
// another program (tests/fixtures/jpeg), each compared with the inks the
// library decodes from it, R = (255 - C)(255 - K) / 255 and so on, in the
// 24-bit picture, through the colour cube, and as grey.
#include <cmath>
#include <filesystem>

#include "formats/color_cube.h"
#include "jpeg_fixture.h"

namespace {

using namespace jpeg_test;

const std::filesystem::path kFixtures = std::filesystem::path(ORVIK_SOURCE_DIR) / "tests" / "fixtures" / "jpeg";

// Inks that change along both axes, with detail, so that rows, columns
// and channels cannot be confused.
Picture InkPicture(int w, int h) {
    Picture p{w, h, 4, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p.samples[(size_t(y) * w + x) * 4];
            px[0] = uint8_t(x * 255 / (w - 1));
            px[1] = uint8_t(y * 255 / (h - 1));
            px[2] = uint8_t((x * 37 + y * 11) & 255);
            px[3] = uint8_t(((x / 4 + y / 4) % 4) * 60);
        }
    return p;
}

// What a file's inks make, by the formula, from the values the library
// decodes; an Adobe file stores 255 - ink.
Picture ExpectedRgb(const std::vector<uint8_t>& file, bool inverted) {
    Decoded d = DecodeJpeg(file, JCS_CMYK);
    EXPECT_TRUE(d.ok) << d.message;
    Picture p{d.width, d.height, 3, {}};
    for (size_t i = 0; i + 3 < d.picture.samples.size(); i += 4) {
        auto ink = [&](size_t k) { return inverted ? 255.0 - d.picture.samples[i + k] : double(d.picture.samples[i + k]); };
        for (size_t k = 0; k < 3; ++k)
            p.samples.push_back(uint8_t(std::lround((255 - ink(k)) * (255 - ink(3)) / 255)));
    }
    return p;
}

uint8_t Grey(const uint8_t* rgb) { return uint8_t(std::lround(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2])); }

struct CmykCase {
    const char* name;
    J_COLOR_SPACE fileSpace;
    bool adobeMarker;
};

class CmykFile : public JpegTest, public ::testing::WithParamInterface<CmykCase> {
protected:
    std::vector<uint8_t> Make(int w, int h) const {
        const CmykCase& c = GetParam();
        EncodeOptions o;
        o.inputSpace = JCS_CMYK;
        o.fileSpace = c.fileSpace;
        o.adobeMarker = c.adobeMarker;
        return EncodeJpeg(InkPicture(w, h), o);
    }
};

TEST_P(CmykFile, LoadsAsItsInks) {
    std::vector<uint8_t> file = Make(40, 24);
    Picture expected = ExpectedRgb(file, GetParam().adobeMarker);
    ASSERT_EQ(Load(Put("cmyk.jpg", file)), 1);
    EXPECT_TRUE(backend->Prompts.empty());
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_EQ(viewer->ImageHeader.biBitCount, 24);
    EXPECT_LE(Compare(ImageAsRgb(*viewer), expected).largest, 1);
}

TEST_P(CmykFile, ThroughTheColourCube) {
    std::string path = Put("cmyk.jpg", Make(40, 24));
    ASSERT_EQ(Load(path), 1);
    Picture full = ImageAsRgb(*viewer);
    viewer->Read8Bit = 1;
    viewer->Quant2Pass = 1;     // not the library's quantizer: these do not apply
    viewer->NColorsQuant = 16;
    ASSERT_EQ(Load(path), 1);
    EXPECT_TRUE(backend->Prompts.empty());
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_EQ(viewer->ImageHeader.biBitCount, 8);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(viewer->ImageColors[224], (plat::RGBQUAD{0, 0, 255, 0})) << "the cube's map";
    EXPECT_EQ(viewer->ImageColors[255], (plat::RGBQUAD{255, 255, 255, 0}));
    EXPECT_EQ(viewer->RangeLimitTable, nullptr) << "the cube is finished";
    // The cube dithers: near the 24-bit picture on average.
    EXPECT_LT(Compare(ImageAsRgb(*viewer), full).mean, 24.0);
}

TEST_P(CmykFile, AsGrey) {
    std::string path = Put("cmyk.jpg", Make(40, 24));
    ASSERT_EQ(Load(path), 1);
    Picture full = ImageAsRgb(*viewer);
    viewer->GrayScaleLoad = 1;
    for (int16_t read8 : {0, 1}) {
        SCOPED_TRACE(read8 ? "8-bit" : "24-bit");
        viewer->Read8Bit = read8;
        ASSERT_EQ(Load(path), 1);
        EXPECT_TRUE(backend->Prompts.empty());
        EXPECT_EQ(viewer->HasColorTable, read8);
        if (read8) {
            EXPECT_EQ(viewer->NumColors, 256);
            EXPECT_EQ(viewer->ImageColors[77], (plat::RGBQUAD{77, 77, 77, 0}));
        }
        Picture grey = ImageAsRgb(*viewer);
        int largest = 0;
        for (int y = 0; y < full.height; ++y)
            for (int x = 0; x < full.width; ++x) {
                const uint8_t* g = grey.Pixel(x, y);
                EXPECT_TRUE(g[0] == g[1] && g[1] == g[2]);
                largest = std::max(largest, std::abs(int(g[0]) - int(Grey(full.Pixel(x, y)))));
            }
        EXPECT_LE(largest, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CmykFile,
                         ::testing::Values(CmykCase{"AdobeCmyk", JCS_CMYK, true}, CmykCase{"PlainCmyk", JCS_CMYK, false},
                                           CmykCase{"AdobeYcck", JCS_YCCK, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpegTest, CmykFileOfAnotherProgram) {
    // A YCCK file with an Adobe marker, as an image program writes CMYK.
    std::vector<uint8_t> file = orvik_test::ReadFile(kFixtures / "im-cmyk.jpg");
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(Load((kFixtures / "im-cmyk.jpg").string()), 1);
    EXPECT_TRUE(backend->Prompts.empty());
    Picture shown = ImageAsRgb(*viewer);
    EXPECT_LE(Compare(shown, ExpectedRgb(file, true)).largest, 1);
    // The program's own decode of it.
    std::vector<uint8_t> ppm = orvik_test::ReadFile(kFixtures / "im-cmyk.ppm");
    const std::string head = "P6\n48 32\n255\n";
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + long(head.size())), head);
    Picture theirs{48, 32, 3, std::vector<uint8_t>(ppm.begin() + long(head.size()), ppm.end())};
    EXPECT_EQ(Compare(shown, theirs).largest, 0);
}

TEST_F(JpegTest, CancelDuringACmykLoadThroughTheCubeKeepsTheRowsDone) {
    EncodeOptions o;
    o.inputSpace = JCS_CMYK;
    std::string path = Put("cmyk.jpg", EncodeJpeg(InkPicture(64, 256), o));
    viewer->Read8Bit = 1;
    CancelWhen([](const std::string& t) { return ParseTitle(t).percent >= 50; });
    ASSERT_EQ(Load(path), 1);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_FALSE(RowIsZero(*viewer, 0));
    EXPECT_TRUE(RowIsZero(*viewer, viewer->ImageHeight - 1));
    EXPECT_EQ(viewer->RangeLimitTable, nullptr) << "the abort finished the cube";
}

}  // namespace

// The shared PngSuite: every colour type, depth, interlacing, transparency,
// gamma, filter and chunk ordering the format has, each with a reference
// decoding as RGBA values (16-bit files also rounded to 8 bits). Every good
// file must decode to its reference composited over white; every file whose
// name starts with x is damaged and must be refused with one message.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/registry.h"
#include "png_fixture.h"

using namespace png_test;
namespace fs = std::filesystem;

namespace {

#ifdef ORVIK_SHARED_CORPUS
const fs::path kSuite = fs::path(ORVIK_SHARED_CORPUS) / "pngsuite";
#else
const fs::path kSuite;
#endif

std::vector<fs::path> SuiteFiles(bool damaged) {
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(kSuite / "png")) {
        std::string name = e.path().filename().string();
        if (e.path().extension() == ".png" && (name[0] == 'x') == damaged) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The reference: a flat JSON array of numbers, r, g, b, a per pixel.
std::vector<uint32_t> ReadNumbers(const fs::path& p) {
    std::string text = orvik_test::ReadText(p);
    std::vector<uint32_t> values;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        uint32_t v = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) v = v * 10 + uint32_t(text[i++] - '0');
        values.push_back(v);
    }
    return values;
}

// The PNG's sample depth, from the header.
int BitDepthOf(const fs::path& p) {
    std::vector<uint8_t> b = orvik_test::ReadFile(p);
    return b.size() > 24 ? b[24] : 0;
}

uint8_t OverWhite(uint32_t c, uint32_t a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

class PngSuite : public PngTest {
protected:
    void SetUp() override {
        if (kSuite.empty() || !fs::is_directory(kSuite / "png")) GTEST_SKIP() << "no shared PngSuite";
        PngTest::SetUp();
    }
};

}  // namespace

TEST_F(PngSuite, EveryGoodFileDecodesToItsReferenceOverWhite) {
    std::vector<fs::path> files = SuiteFiles(false);
    ASSERT_GT(files.size(), 150u);
    viewer->Read8Bit = 0;
    for (const fs::path& file : files) {
        std::string name = file.stem().string();
        SCOPED_TRACE(name);
        bool wide = BitDepthOf(file) == 16;
        // 16-bit files: the reference rounded to 8 bits, made here where the
        // suite has none.
        fs::path to8 = kSuite / "json" / (name + "_to8.json");
        std::vector<uint32_t> ref = ReadNumbers(wide && fs::exists(to8) ? to8 : kSuite / "json" / (name + ".json"));
        if (wide && !fs::exists(to8))
            for (uint32_t& v : ref) v = (v * 255 + 32767) / 65535;
        ASSERT_EQ(LoadPath(file.string()), 1);
        EXPECT_TRUE(Messages().empty());
        int32_t w = viewer->ImageWidth, h = viewer->ImageHeight;
        ASSERT_EQ(ref.size(), size_t(w) * size_t(h) * 4);
        // Everything whose samples have no colour of their own keeps a table.
        std::vector<uint8_t> b = orvik_test::ReadFile(file);
        int colorType = b[25];
        EXPECT_EQ(viewer->HasColorTable, colorType == 0 || colorType == 3 || colorType == 4 ? 1 : 0);
        int tolerance = wide ? 1 : 0, worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t* p = &ref[(size_t(y) * size_t(w) + size_t(x)) * 4];
                Rgb want{OverWhite(p[0], p[3]), OverWhite(p[1], p[3]), OverWhite(p[2], p[3])}, got = Pixel(x, y);
                worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
                if (worst > tolerance) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", the reference " << want;
                    x = w, y = h;
                }
            }
    }
}

TEST_F(PngSuite, InterlacedAndPlainTwinsGiveTheSamePicture) {
    // basi/basn and the oi files hold one picture each way; through the
    // colour cube too, which sees the interlaced rows only once they are whole.
    for (int16_t read8 : {0, 1}) {
        viewer->Read8Bit = read8;
        for (const fs::path& file : SuiteFiles(false)) {
            std::string name = file.filename().string();
            if (name.rfind("basi", 0) != 0) continue;
            SCOPED_TRACE(name + (read8 ? " 8-bit" : ""));
            ASSERT_EQ(LoadPath(file.string()), 1);
            std::vector<uint8_t> interlaced(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
            std::vector<Rgb> colours = AllPixels();
            ASSERT_EQ(LoadPath((kSuite / "png" / ("basn" + name.substr(4))).string()), 1);
            EXPECT_EQ(std::vector<uint8_t>(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), interlaced);
            EXPECT_EQ(AllPixels(), colours);
            if (read8) {
                EXPECT_EQ(viewer->HasColorTable, 1);
            }
        }
    }
}

TEST_F(PngSuite, EveryDamagedFileIsRefusedWithOneMessage) {
    // What each damage is reported as.
    const std::map<std::string, std::string> said = {
        {"xc1n0g08", "(invalid color type)"}, {"xc9n2c08", "(invalid color type)"},
        {"xcrn0g04", "Not a PNG file"},       {"xcsn0g01", "Bad checksum"},
        {"xd0n2c08", "(invalid bit depth)"},  {"xd3n2c08", "(invalid bit depth)"},
        {"xd9n2c08", "(invalid bit depth)"},  {"xdtn0g01", "(IDAT stream too short)"},
        {"xhdn0g08", "Bad checksum"},         {"xlfn0g04", "Not a PNG file"},
        {"xs1n0g01", "Not a PNG file"},       {"xs2n0g01", "Not a PNG file"},
        {"xs4n0g01", "Not a PNG file"},       {"xs7n0g01", "Not a PNG file"},
    };
    std::vector<fs::path> files = SuiteFiles(true);
    ASSERT_EQ(files.size(), said.size());
    for (const fs::path& file : files) {
        std::string name = file.stem().string();
        SCOPED_TRACE(name);
        // Open routes by the first bytes: even a mangled signature reaches this reader.
        EXPECT_EQ(DetectFileFormat(file.string(), FormatJpeg), FormatPng);
        EXPECT_EQ(LoadPath(file.string()), 0);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find(said.at(name)), std::string::npos) << Messages()[0];
        EXPECT_EQ(viewer->ImageBits, nullptr);
    }
}

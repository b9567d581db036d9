// BMP files as two common image programs write them by default and with
// their usual options (tests/fixtures/bmp/README.md says how each was
// made), each read with and without Read8Bit and compared with the writing
// program's own decode of it.
#include <filesystem>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "support/viewer_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(ORVIK_SOURCE_DIR) / "tests" / "fixtures" / "bmp";

// A binary PPM of maxval 255: red, green, blue per pixel, top row first.
struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPpm(const fs::path& path, Ppm& out) {
    std::vector<uint8_t> b = orvik_test::ReadFile(path);
    int maxval = 0, consumed = 0;
    std::string head(b.begin(), b.begin() + long(std::min<size_t>(b.size(), 64)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxval, &consumed) != 3 || maxval != 255)
        return false;
    size_t at = size_t(consumed) + 1;
    size_t bytes = size_t(out.width) * out.height * 3;
    if (b.size() < at + bytes) return false;
    out.rgb.assign(b.begin() + long(at), b.begin() + long(at + bytes));
    return true;
}

class OtherWriters : public orvik_test::ViewerTest {
protected:
    int16_t Load(const fs::path& path, bool read8Bit) {
        backend->Prompts.clear();
        viewer->Read8Bit = read8Bit;
        viewer->SetOperation(OpLoadBmp);
        int16_t ok = ReadBmpFile(path.string());
        viewer->SetOperation(OpIdle);
        if (ok) viewer->HasImage = 1;
        return ok;
    }
    // The picture as shown: red, green, blue, top row first.
    std::vector<uint8_t> Shown() const {
        const TViewerWindow& v = *viewer;
        std::vector<uint8_t> rgb;
        for (int32_t y = 0; y < v.ImageHeight; ++y) {
            const uint8_t* row = v.ImageBits + int64_t(v.ImageHeight - 1 - y) * v.RowBytes;
            for (int32_t x = 0; x < v.ImageWidth; ++x) {
                if (v.HasColorTable) {
                    const plat::RGBQUAD& c = v.ImageColors[row[x]];
                    rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
                } else {
                    rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                }
            }
        }
        return rgb;
    }
};

TEST_F(OtherWriters, EveryFileReadsAsItsWriterDecodesIt) {
    struct Case {
        const char* name;
        bool paletted;    // an 8-bit picture whatever Read8Bit says
        int tolerance;    // see the fixtures' README for the 16-bit files
    };
    const Case cases[] = {
        {"im-24", false, 0},         {"im-24-bmp3", false, 0},    {"im-24-bmp4", false, 0},
        {"im-8", true, 0},           {"im-8-rle", true, 0},       {"im-12colours-rle", true, 0},
        {"im-4", true, 0},           {"im-1", true, 0},           {"im-16-565", false, 1},
        {"im-16-555", false, 1},     {"im-16-argb1555", false, 1}, {"im-32-alpha", false, 0},
        {"gm-24", false, 0},         {"gm-8-rle", true, 0},       {"gm-4", true, 0},
        {"gm-32-alpha", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ppm expected;
        ASSERT_TRUE(ReadPpm(kFixtures / (std::string(c.name) + ".ppm"), expected));
        ASSERT_EQ(Load(kFixtures / (std::string(c.name) + ".bmp"), false), 1);
        EXPECT_TRUE(backend->Prompts.empty());
        EXPECT_EQ(viewer->ImageWidth, expected.width);
        EXPECT_EQ(viewer->ImageHeight, expected.height);
        EXPECT_EQ(viewer->HasColorTable, c.paletted ? 1 : 0);
        std::vector<uint8_t> shown = Shown();
        ASSERT_EQ(shown.size(), expected.rgb.size());
        int largest = 0;
        for (size_t i = 0; i < shown.size(); ++i) largest = std::max(largest, std::abs(int(shown[i]) - int(expected.rgb[i])));
        EXPECT_LE(largest, c.tolerance);

        // With Read8Bit a true-colour file comes through the colour cube,
        // which dithers: near the decode on average, not pixel for pixel.
        ASSERT_EQ(Load(kFixtures / (std::string(c.name) + ".bmp"), true), 1);
        EXPECT_EQ(viewer->HasColorTable, 1);
        shown = Shown();
        ASSERT_EQ(shown.size(), expected.rgb.size());
        double sum = 0;
        for (size_t i = 0; i < shown.size(); ++i) sum += int(shown[i]) - int(expected.rgb[i]);
        EXPECT_LT(std::abs(sum / double(shown.size())), c.paletted ? 0.001 : 8.0);
    }
}

}  // namespace

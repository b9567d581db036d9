// The colour cube: its fixed map, the level boundaries, the serpentine error
// diffusion worked out by hand on small grey pictures, and the range-limit
// table.
#include "formats/color_cube.h"

#include <array>
#include <vector>

#include "support/viewer_fixture.h"

namespace {

using orvik_test::ViewerTest;

constexpr std::array<int, 8> kRedGreenOutput = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr std::array<int, 4> kBlueOutput = {0, 85, 170, 255};

struct Rgb { uint8_t r, g, b; };

class ColorCubeTest : public ViewerTest {
protected:
    void TearDown() override {
        FinishColorCube();
        ViewerTest::TearDown();
    }
    void Start(int32_t width) {
        int32_t count = 0;
        ASSERT_EQ(StartColorCube(width, map, count), 0);
        ASSERT_EQ(count, 256);
    }
    // Quantizes rows of pixels given top to bottom as the calls come.
    std::vector<std::vector<int>> Quantize(const std::vector<std::vector<Rgb>>& rows) {
        std::vector<std::vector<int>> result;
        for (const auto& row : rows) {
            std::vector<uint8_t> in, out(row.size() + 4, 0xEE);
            for (Rgb p : row) in.insert(in.end(), {p.b, p.g, p.r});
            QuantizeRow(out.data(), in.data());
            for (size_t i = row.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the row";
            result.emplace_back(out.begin(), out.begin() + long(row.size()));
        }
        return result;
    }
    plat::RGBQUAD map[256];
};

TEST_F(ColorCubeTest, MapIsTheFullCubeWhateverThePicture) {
    for (auto& e : map) e.rgbReserved = 0x5A;
    Start(1);
    for (int e = 0; e < 256; ++e) {
        EXPECT_EQ(map[e].rgbRed, kRedGreenOutput[e >> 5]) << e;
        EXPECT_EQ(map[e].rgbGreen, kRedGreenOutput[(e >> 2) & 7]) << e;
        EXPECT_EQ(map[e].rgbBlue, kBlueOutput[e & 3]) << e;
        EXPECT_EQ(map[e].rgbReserved, 0x5A) << "the reserved byte is not the cube's";
    }
    EXPECT_EQ(map[31], (plat::RGBQUAD{255, 255, 0, 0x5A}));
    EXPECT_EQ(map[224], (plat::RGBQUAD{0, 0, 255, 0x5A}));
}

TEST_F(ColorCubeTest, FirstPixelMapsToItsLevel) {
    struct Case { Rgb in; int entry; };
    const Case cases[] = {
        {{0, 0, 0}, 0},           {{255, 255, 255}, 255}, {{255, 0, 0}, 224}, {{0, 255, 255}, 31},
        {{128, 128, 128}, 109},   // levels 3, 3, 1
        {{18, 18, 43}, 0},        {{19, 19, 44}, 32 + 4 + 1},   // the first boundaries
        {{237, 237, 213}, 6 * 32 + 6 * 4 + 2}, {{238, 238, 214}, 255},
    };
    for (const Case& c : cases) {
        Start(1);
        EXPECT_EQ(Quantize({{c.in}})[0][0], c.entry) << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b);
        FinishColorCube();
    }
}

// (128, 128, 128) everywhere. The first pixel leaves errors 19, 19, 43; the
// second sees 7/16 of them: red 128 + 8 = 136 (level 4), blue 128 + 19 = 147
// (level 2), entry 146. The odd row runs right to left and starts from the
// errors the even row left below it.
TEST_F(ColorCubeTest, ErrorsDiffuseInSerpentineOrder) {
    Start(3);
    const Rgb grey{128, 128, 128};
    auto rows = Quantize({{grey, grey, grey}, {grey, grey, grey}});
    EXPECT_EQ(rows[0], (std::vector<int>{109, 146, 109}));
    EXPECT_EQ(rows[1], (std::vector<int>{146, 109, 146}));
}

TEST_F(ColorCubeTest, RowOfWidthOne) {
    Start(1);
    const Rgb grey{128, 128, 128};
    auto rows = Quantize({{grey}, {grey}, {grey}, {grey}});
    EXPECT_EQ(rows, (std::vector<std::vector<int>>{{109}, {146}, {109}, {146}}));
}

TEST_F(ColorCubeTest, DitheringKeepsTheAverageColour) {
    // A flat colour between levels is rendered by a mix of neighbouring
    // entries whose average is the colour itself; a wrong sign or a lost
    // error term shows up as a drift.
    const int w = 40, h = 40;
    const Rgb flat{100, 150, 200};
    Start(w);
    auto rows = Quantize(std::vector<std::vector<Rgb>>(h, std::vector<Rgb>(w, flat)));
    double r = 0, g = 0, b = 0;
    for (const auto& row : rows)
        for (int code : row) {
            r += map[code].rgbRed;
            g += map[code].rgbGreen;
            b += map[code].rgbBlue;
        }
    EXPECT_NEAR(r / (w * h), flat.r, 1.0);
    EXPECT_NEAR(g / (w * h), flat.g, 1.0);
    EXPECT_NEAR(b / (w * h), flat.b, 1.0);
}

TEST_F(ColorCubeTest, FinishReleasesTheRangeLimitAndIsIdempotent) {
    Start(4);
    EXPECT_NE(viewer->RangeLimitTable, nullptr);
    FinishColorCube();
    EXPECT_EQ(viewer->RangeLimitTable, nullptr);
    EXPECT_EQ(viewer->RangeLimit, nullptr);
    FinishColorCube();
    // A new start begins afresh on an even row.
    Start(1);
    EXPECT_EQ(Quantize({{{128, 128, 128}}})[0][0], 109);
}

TEST_F(ColorCubeTest, RangeLimitClampsFromMinus256To511) {
    ASSERT_EQ(viewer->PrepareRangeLimit(), 1);
    const uint8_t* limit = viewer->RangeLimit;
    ASSERT_EQ(limit, viewer->RangeLimitTable + 256);
    struct Case { int x; int expected; };
    for (Case c : {Case{-256, 0}, Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{200, 200}, Case{255, 255}, Case{256, 255},
                   Case{511, 255}})
        EXPECT_EQ(limit[c.x], c.expected) << c.x;
    // Preparing twice keeps one block.
    uint8_t* table = viewer->RangeLimitTable;
    ASSERT_EQ(viewer->PrepareRangeLimit(), 1);
    EXPECT_EQ(viewer->RangeLimitTable, table);
    viewer->FreeRangeLimit();
    EXPECT_EQ(viewer->RangeLimitTable, nullptr);
    viewer->FreeRangeLimit();
}

}  // namespace

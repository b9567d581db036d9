// The colour operations on plain buffers: each formula at single values and
// sample points, every case through both kinds of picture (the colour table
// of an 8-bit one and a row of 24-bit pixels), without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ops/color_maps.h"
#include "ops/driver.h"
#include "ops/grayscale.h"
#include "ops/hsv.h"
#include "ops/ycbcr.h"

namespace orvik_test {
namespace {

// Red comes first here, while the pixels and the RGBQUAD entries store blue first; the helpers
// below swap the order on the way in and out. The defaulted comparison is what lets whole vectors
// be checked with EXPECT_EQ.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The casts make a failure print numbers; a uint8_t sent to a stream comes out as a character.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

using Operation = std::function<void(const ImageView&, const ColorTarget&)>;

// Not zero, so that an operation which clears the end of a row is noticed.
constexpr uint8_t kPadding = 0xA5;

// The colours as the table of an 8-bit picture: what the operation made of
// them. Entries past the count must stay as they were.
std::vector<Rgb> AsColorTable(const std::vector<Rgb>& in, const Operation& op) {
    // Source and target get different fillers, 0x11 and 0x77, so an entry copied from beyond the
    // count shows up as a change. The list must hold fewer than 256 colours, because the check
    // below reads the entry right after the last one.
    plat::RGBQUAD from[256], to[256];
    for (int i = 0; i < 256; ++i) from[i] = {0x11, 0x11, 0x11, 0x11}, to[i] = {0x77, 0x77, 0x77, 0x77};
    for (size_t i = 0; i < in.size(); ++i) from[i] = {in[i].b, in[i].g, in[i].r, 0};
    ImageView v;
    v.Depth = 8;
    v.Colors = from;
    v.NumColors = int32_t(in.size());
    v.Width = 3, v.Height = 2, v.RowBytes = 4;
    // ColorTarget takes the pixel pointer first and the table second; the null pixel pointer makes
    // this the colour table case.
    op(v, ColorTarget{nullptr, to});
    std::vector<Rgb> out;
    for (size_t i = 0; i < in.size(); ++i) out.push_back({to[i].rgbRed, to[i].rgbGreen, to[i].rgbBlue});
    EXPECT_EQ(to[in.size()].rgbRed, 0x77) << "an entry past the colour count changed";
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(from[i].rgbRed, in[i].r) << "the source changed";
    return out;
}

// The colours as pixels of a 24-bit picture, two rows with the colours
// split between them and padded rows: the padding must stay untouched.
std::vector<Rgb> AsPixels(const std::vector<Rgb>& in, const Operation& op) {
    // Rounded up, so an odd count still fits in two rows: 5 colours give width 3, three in the
    // first row and two in the second. The pixel left over keeps the filler as its input, and its
    // result is not looked at.
    const int32_t width = int32_t((in.size() + 1) / 2);
    const int64_t rowBytes = RowBytesFor(width, 24);
    std::vector<uint8_t> from(size_t(rowBytes * 2), kPadding), to(size_t(rowBytes * 2), kPadding);
    // Byte offset of colour i: with width 3, colour 4 is in row 1, column 1, at rowBytes + 3.
    auto at = [&](size_t i) { return size_t(i / width) * size_t(rowBytes) + 3 * (i % width); };
    for (size_t i = 0; i < in.size(); ++i) {
        from[at(i)] = in[i].b, from[at(i) + 1] = in[i].g, from[at(i) + 2] = in[i].r;
    }
    ImageView v;
    v.Bits = from.data();
    v.Width = width;
    v.Height = 2;
    v.RowBytes = rowBytes;
    v.Depth = 24;
    // The target starts as filler and not as a copy of the source, so a pixel the operation skips
    // does not pass for one it left unchanged.
    op(v, ColorTarget{to.data(), nullptr});
    std::vector<Rgb> out;
    for (size_t i = 0; i < in.size(); ++i) out.push_back({to[at(i) + 2], to[at(i) + 1], to[at(i)]});
    for (int y = 0; y < 2; ++y)
        for (int64_t x = 3 * width; x < rowBytes; ++x) EXPECT_EQ(to[size_t(y * rowBytes + x)], kPadding) << "padding";
    return out;
}

// Both kinds must give the expected colours.
void ExpectOnBothKinds(const std::vector<Rgb>& in, const std::vector<Rgb>& expected, const Operation& op) {
    // Expectations rather than assertions, so that a failure in the table does not hide the result
    // for the pixels.
    EXPECT_EQ(AsColorTable(in, op), expected) << "8-bit colour table";
    EXPECT_EQ(AsPixels(in, op), expected) << "24-bit pixels";
}

// ---- Colour balance and the colour maps -------------------------------------

TEST(ColorBalance, OffsetsClampEachChannelAndLeaveTheOthers) {
    // The colours sit at and next to both ends of the range, so that sums leave it on either side:
    // with offsets 10, -10, 100 the last one, (254, 1, 127), gives 264, -9 and 227, stored as 255,
    // 0 and 227.
    const std::vector<Rgb> in = {{0, 0, 0}, {10, 20, 30}, {128, 64, 200}, {255, 255, 255}, {254, 1, 127}};
    struct Case {
        int16_t r, g, b;
        std::vector<Rgb> expected;
    } cases[] = {
        {255, 0, 0, {{255, 0, 0}, {255, 20, 30}, {255, 64, 200}, {255, 255, 255}, {255, 1, 127}}},
        {-255, 0, 0, {{0, 0, 0}, {0, 20, 30}, {0, 64, 200}, {0, 255, 255}, {0, 1, 127}}},
        {0, 0, 0, in},
        {10, -10, 100, {{10, 0, 100}, {20, 10, 130}, {138, 54, 255}, {255, 245, 255}, {255, 0, 227}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offsets " << c.r << ", " << c.g << ", " << c.b);
        ExpectOnBothKinds(in, c.expected, [&](const ImageView& v, const ColorTarget& t) { BalanceColors(v, t, c.r, c.g, c.b); });
    }
}

TEST(ColorMaps, EachChannelGoesThroughItsOwnMapAndOnlyTheLowByteCounts) {
    // Three different maps, so that a swapped channel shows. Green 200 maps to 0x164, whose low
    // byte is 100, and blue 7 maps to 0xFF42, which gives 0x42; clamping these entries would give
    // 255 instead.
    uint16_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = uint16_t(255 - i);
        green[i] = uint16_t(0x100 + i / 2);   // the high byte is ignored
        blue[i] = uint16_t(i == 7 ? 0xFF42 : i);
    }
    ExpectOnBothKinds({{0, 0, 7}, {255, 200, 9}, {100, 3, 255}}, {{255, 0, 0x42}, {0, 100, 9}, {155, 1, 255}},
                      [&](const ImageView& v, const ColorTarget& t) { MapThroughTables(v, t, red, green, blue); });
}

TEST(ColorMaps, InPlaceGivesTheSameAsFromACopy) {
    // Three rows of 12 bytes, each with 9 bytes of pixels and 3 of padding.
    std::vector<uint8_t> bits(12 * 3);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37);
    // The separate target starts as a copy of the picture, so its padding matches and the whole
    // buffers can be compared at the end.
    std::vector<uint8_t> copy = bits, out = bits;
    ImageView v;
    v.Bits = copy.data(), v.Width = 3, v.Height = 3, v.RowBytes = 12, v.Depth = 24;
    BalanceColors(v, ColorTarget{out.data(), nullptr}, 40, -40, 7);
    // The copy has to be done by now: from here source and target are the same memory, and the
    // call overwrites its own input.
    v.Bits = bits.data();
    BalanceColors(v, ColorTarget{bits.data(), nullptr}, 40, -40, 7);
    EXPECT_EQ(bits, out);
}

// ---- Contrast ---------------------------------------------------------------

TEST(ContrastCurve, EndsMiddleAndSamplePoints) {
    // The three levels with a simple shape come first: 0 is the identity, -64 flattens everything
    // to 128, and 64 is a step between 127 and 128.
    uint16_t t[256];
    BuildContrastCurve(0, t);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(t[j], j);
    BuildContrastCurve(-64, t);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(t[j], 128);
    BuildContrastCurve(64, t);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(t[j], j < 128 ? 0 : 255) << j;

    // Level 32 is mirrored about the middle: 95 gives 31 and 160 gives 224, which add up to 255.
    // Negative levels are not: -32 lifts 0 to 2 but keeps 255. The points at 63 and -63 pin the
    // curves next to the two special ends.
    struct Point {
        int16_t level;
        int j, expected;
    } points[] = {
        {32, 0, 0},    {32, 95, 31},   {32, 96, 34},   {32, 159, 221}, {32, 160, 224}, {32, 255, 255},
        {-32, 0, 2},   {-32, 95, 117}, {-32, 128, 128}, {-32, 255, 255},
        {1, 0, 0},     {1, 255, 255},  {63, 127, 85},  {63, 128, 170}, {-63, 0, 63},   {-63, 255, 255},
    };
    for (const Point& p : points) {
        BuildContrastCurve(p.level, t);
        EXPECT_EQ(t[p.j], p.expected) << "level " << p.level << " at " << p.j;
    }
    // Every level gives a curve that never falls and stays within 0..255.
    for (int16_t c = -64; c <= 64; ++c) {
        BuildContrastCurve(c, t);
        for (int j = 1; j < 256; ++j) ASSERT_LE(t[j - 1], t[j]) << "level " << c << " at " << j;
        // With the curve never falling, the last entry bounds the others, and unsigned entries
        // cannot be below 0, so this one check covers the range.
        ASSERT_LE(t[255], 255);
    }
}

TEST(ContrastCurve, LevelsBeyondTheBarAreItsEnds) {
    // The level is held to -64..64, so -200 and 65 must give the very tables of the two ends,
    // compared over all 512 bytes.
    uint16_t beyond[256], end[256];
    BuildContrastCurve(-200, beyond);
    BuildContrastCurve(-64, end);
    EXPECT_EQ(0, std::memcmp(beyond, end, sizeof end));
    BuildContrastCurve(65, beyond);
    BuildContrastCurve(64, end);
    EXPECT_EQ(0, std::memcmp(beyond, end, sizeof end));
}

TEST(ContrastCurve, ThroughTheMapsOnBothKinds) {
    // One curve serves the three channels; the expected colours are the values at level 32 from
    // the sample points above, now carried through the mapping.
    uint16_t t[256];
    BuildContrastCurve(32, t);
    ExpectOnBothKinds({{0, 95, 96}, {159, 160, 255}}, {{0, 31, 34}, {221, 224, 255}},
                      [&](const ImageView& v, const ColorTarget& to) { MapThroughTables(v, to, t, t, t); });
}

// ---- Gamma ------------------------------------------------------------------

TEST(Gamma, ExponentBaseOfAPosition) {
    // The base is 1 + position / 100, with 0.01 as its floor: position 300 gives 4, and -500 would
    // give -4 without the floor. The comparisons are exact, with no tolerance.
    EXPECT_EQ(GammaOf(0), 1.0f);
    EXPECT_EQ(GammaOf(100), 2.0f);
    EXPECT_EQ(GammaOf(-99), 0.01f);
    EXPECT_EQ(GammaOf(300), 4.0f);
    EXPECT_EQ(GammaOf(-500), 0.01f) << "below the bar is its lowest position";
}

TEST(Gamma, PositionZeroChangesNothingAndHundredMaps64To128) {
    uint16_t map[256];
    BuildGammaMap(GammaOf(0), map);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(map[i], i);
        ASSERT_EQ(GammaValue(uint8_t(i), GammaOf(0)), i);
    }
    // The exponent is the reciprocal of the base: with base 2, 64 becomes sqrt(64 / 255) * 255 =
    // 127.7, rounded to 128.
    BuildGammaMap(GammaOf(100), map);
    EXPECT_EQ(map[64], 128);
    EXPECT_EQ(GammaValue(64, GammaOf(100)), 128);
    // The ends always stay, at the extreme positions too.
    for (int16_t p : {-99, 300}) {
        BuildGammaMap(GammaOf(p), map);
        EXPECT_EQ(map[0], 0);
        EXPECT_EQ(map[255], 255);
    }
    BuildGammaMap(GammaOf(-99), map);
    EXPECT_EQ(map[128], 0) << "gamma 0.01 raises to the power 100";
    // The top of this steep curve: (254 / 255) to the power 100 is about 0.675, and times 255 that
    // is 172.
    EXPECT_EQ(map[254], 172);
    BuildGammaMap(GammaOf(300), map);
    EXPECT_EQ(map[1], 64) << "pow(1/255, 1/4) * 255 = 63.9";
}

TEST(Gamma, ColourTableAndPixelMapAgreeAtEveryPosition) {
    // The 8-bit formula in double precision and the 24-bit one through
    // single precision give the same values, so converting a picture to
    // 8 bits does not change what gamma makes of it.
    uint16_t map[256];
    for (int16_t p = -99; p <= 300; ++p) {
        // The map is built once for a position, while GammaValue works out each level by itself;
        // the loop runs over 400 positions of 256 levels.
        BuildGammaMap(GammaOf(p), map);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(map[i], GammaValue(uint8_t(i), GammaOf(p))) << p << " " << i;
    }
}

TEST(Gamma, EachChannelOfAColourTableHasItsOwnGamma) {
    // Red has base 2, green 1 and blue 4, so the equal channels of (64, 64, 64) part: 128, 64 and
    // 180. Blue 17 gives the fourth root of 17 / 255 times 255 = 129.6, stored as 130.
    EXPECT_EQ(AsColorTable({{64, 64, 64}, {255, 0, 17}},
                           [](const ImageView& v, const ColorTarget& t) {
                               GammaColorTable(v, t, GammaOf(100), GammaOf(0), GammaOf(300));
                           }),
              (std::vector<Rgb>{{128, 64, 180}, {255, 0, 130}}));
}

// ---- YCbCr, grayscale, negative ---------------------------------------------

class YCbCr : public testing::Test {
protected:
    // The conversions read tables shared by the whole program, and the operations do nothing while
    // those are missing, so both sets are built before each test and freed after it.
    void SetUp() override {
        ASSERT_EQ(BuildForwardTable(), 1);
        ASSERT_EQ(BuildInverseTables(), 1);
        // Three parts of 256 entries: zeros, the levels themselves, then 255 throughout. This
        // clamps by lookup instead of by comparison.
        for (int i = 0; i < 256; ++i) limitTable[i] = 0, limitTable[256 + i] = uint8_t(i), limitTable[512 + i] = 255;
    }
    void TearDown() override {
        FreeForwardTable();
        FreeInverseTables();
    }
    uint8_t limitTable[768];
    // Points at the middle part, so an index may run from -256 to 511: limit[-99] is 0, limit[40]
    // is 40 and limit[300] is 255.
    const uint8_t* limit = limitTable + 256;
};

TEST_F(YCbCr, ForwardTransform) {
    // Y is rounded to the nearest level, so green's 149.7 gives 150, while Cb and Cr lose their
    // fraction: red has a Cb of 84.97 and gives 84. A change in either rounding shows up in these
    // values.
    struct Case {
        Rgb in;
        int16_t y, cb, cr;
    } cases[] = {
        {{255, 0, 0}, 76, 84, 255},   {{0, 255, 0}, 150, 43, 21},   {{0, 0, 255}, 29, 255, 107},
        {{128, 128, 128}, 128, 128, 128}, {{0, 0, 0}, 0, 128, 128}, {{255, 255, 255}, 255, 128, 128},
        {{255, 255, 0}, 226, 0, 148},
    };
    for (const Case& c : cases) {
        int16_t y, cb, cr;
        RGBToYCbCr(c.in.r, c.in.g, c.in.b, y, cb, cr);
        EXPECT_EQ(y, c.y) << c.in;
        EXPECT_EQ(cb, c.cb) << c.in;
        EXPECT_EQ(cr, c.cr) << c.in;
    }
    // Every colour lands in 0..255, and Y is the grayscale formula.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                // Steps of 5 reach both 0 and 255, which makes 52 levels a channel and 140,608
                // colours.
                int16_t y, cb, cr;
                RGBToYCbCr(uint8_t(r), uint8_t(g), uint8_t(b), y, cb, cr);
                ASSERT_TRUE(y >= 0 && y <= 255 && cb >= 0 && cb <= 255 && cr >= 0 && cr <= 255);
                ASSERT_EQ(y, LuminanceOf(uint8_t(r), uint8_t(g), uint8_t(b)));
            }
}

TEST_F(YCbCr, RoundTripIsNotExact) {
    // A grey comes back with red and blue one level higher and green one lower, as 128 becomes
    // (129, 127, 129). At the ends the limit table cuts off the part that would leave the range,
    // so white loses just one level of green.
    struct Case {
        Rgb in, back;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 1}},
        {{255, 255, 255}, {255, 254, 255}},
        {{128, 128, 128}, {129, 127, 129}},
    };
    for (const Case& c : cases) {
        int16_t y, cb, cr;
        RGBToYCbCr(c.in.r, c.in.g, c.in.b, y, cb, cr);
        Rgb out;
        YCbCrToRGB(y, cb, cr, limit, out.r, out.g, out.b);
        EXPECT_EQ(out, c.back) << c.in;
    }
    // The adjustment with offsets 0 still converts both ways.
    std::vector<Rgb> in, back;
    // The same cases become two parallel lists, so the picture operation is held to what the
    // single conversions gave.
    for (const Case& c : cases) in.push_back(c.in), back.push_back(c.back);
    ExpectOnBothKinds(in, back, [&](const ImageView& v, const ColorTarget& t) { AdjustYCbCr(v, t, 0, 0, 0, limit); });
}

TEST_F(YCbCr, OffsetsClampEachComponent) {
    // Y + 255 on black: Y 255, Cb = Cr = 128, the colour of the negative of
    // black; Cb - 255 on mid-grey: Cb 0, so blue drops to the floor; Y - 255
    // on white: Y 0 with the colour differences of grey, the negative of white.
    ExpectOnBothKinds({{0, 0, 0}}, {{255, 254, 255}},
                      [&](const ImageView& v, const ColorTarget& t) { AdjustYCbCr(v, t, 255, 0, 0, limit); });
    // Cb goes from 128 to 0. Green gains 0.344 * 128 = 44 and becomes 172, blue would be 128 -
    // 1.772 * 128 = -99 and is cut to 0, and red does not depend on Cb, so it stays at the 129 of
    // the plain round trip.
    ExpectOnBothKinds({{128, 128, 128}}, {{129, 172, 0}},
                      [&](const ImageView& v, const ColorTarget& t) { AdjustYCbCr(v, t, 0, -255, 0, limit); });
    ExpectOnBothKinds({{255, 255, 255}}, {{1, 0, 1}},
                      [&](const ImageView& v, const ColorTarget& t) { AdjustYCbCr(v, t, -255, 0, 0, limit); });
}

TEST_F(YCbCr, Grayscale) {
    // The weights are 0.299, 0.587 and 0.114: (10, 20, 30) gives 2.99 + 11.74 + 3.42 = 18.15, so
    // 18 in each channel.
    ExpectOnBothKinds({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {10, 20, 30}},
                      {{76, 76, 76}, {150, 150, 150}, {29, 29, 29}, {255, 255, 255}, {0, 0, 0}, {18, 18, 18}},
                      [](const ImageView& v, const ColorTarget& t) { GrayColors(v, t); });
}

TEST_F(YCbCr, NegativeInvertsBrightnessAndKeepsColourDifferences) {
    // Y becomes 255 - Y and Cb and Cr stay. Red has Y 76, Cb 84 and Cr 255; its new Y is 179, so
    // red overflows to 255 while green and blue come to 103 and 102. It turns into a lighter red
    // and not into cyan.
    ExpectOnBothKinds({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {128, 128, 128}},
                      {{255, 254, 255}, {1, 0, 1}, {255, 103, 102}, {128, 126, 128}},
                      [&](const ImageView& v, const ColorTarget& t) { NegativeColors(v, t, limit); });
}

TEST(YCbCrTables, WithoutTablesTheOperationsChangeNothing) {
    // No fixture here: the tables are shared, so the test frees them itself and does not count on
    // what ran before.
    FreeForwardTable();
    FreeInverseTables();
    uint8_t limitTable[768] = {};
    std::vector<Rgb> in = {{1, 2, 3}};
    // 0x77 is what AsColorTable puts in the target beforehand, so finding it means the operation
    // wrote nothing, not even a copy of the source.
    std::vector<Rgb> untouched = {{0x77, 0x77, 0x77}};
    EXPECT_EQ(AsColorTable(in, [](const ImageView& v, const ColorTarget& t) { GrayColors(v, t); }), untouched);
    EXPECT_EQ(AsColorTable(in, [&](const ImageView& v, const ColorTarget& t) { NegativeColors(v, t, limitTable + 256); }),
              untouched);
    EXPECT_EQ(AsColorTable(in, [&](const ImageView& v, const ColorTarget& t) { AdjustYCbCr(v, t, 1, 1, 1, limitTable + 256); }),
              untouched);
    ASSERT_EQ(BuildForwardTable(), 1);
    ASSERT_EQ(BuildForwardTable(), 1) << "a second build refills the table it has";
    EXPECT_TRUE(ForwardTableBuilt());
    FreeForwardTable();
    // Freeing twice in a row must be accepted, and the tables must count as not built afterwards.
    FreeForwardTable();
    EXPECT_FALSE(ForwardTableBuilt());
}

// ---- HSV ----------------------------------------------------------------------

TEST(HSV, FromRGB) {
    // Worked through for (10, 20, 30): the maximum is 30 and the spread 20, so saturation is 20 *
    // 256 / 30 = 170 remainder 20, rounded up to 171. Blue is the largest and green exceeds red by
    // 10, so the hue is 240 - 60 * 10 / 20 = 210.
    struct Case {
        Rgb in;
        int16_t h;
        uint8_t s, v;
    } cases[] = {
        {{255, 0, 0}, 0, 255, 255},  {{0, 255, 0}, 120, 255, 255}, {{0, 0, 255}, 240, 255, 255},
        {{128, 128, 128}, 0, 0, 128}, {{10, 20, 30}, 210, 171, 30}, {{200, 100, 50}, 20, 192, 200},
        {{255, 0, 1}, 0, 255, 255},   // the hue step rounds to 0
        {{255, 0, 3}, 359, 255, 255}, {{255, 255, 0}, 60, 255, 255}, {{0, 0, 0}, 0, 0, 0},
        {{1, 0, 0}, 0, 255, 1},       {{0, 1, 1}, 180, 255, 1},    {{255, 254, 254}, 0, 1, 255},
    };
    for (const Case& c : cases) {
        int16_t h;
        uint8_t s, v;
        RGBToHSV(c.in.r, c.in.g, c.in.b, h, s, v);
        EXPECT_EQ(h, c.h) << c.in;
        EXPECT_EQ(s, c.s) << c.in;
        EXPECT_EQ(v, c.v) << c.in;
    }
}

TEST(HSV, ToRGB) {
    // The fields follow the order of HSVToRGB's parameters, value first and hue last. Saturation
    // counts in 256ths, so 255 is not quite full: the lowest channel of pure red is 255 * 1 / 256,
    // which rounds to 1 and not 0. With saturation 0 the hue has no effect.
    struct Case {
        uint8_t v, s;
        int16_t h;
        Rgb out;
    } cases[] = {
        {255, 255, 0, {255, 1, 1}},   {255, 255, 30, {255, 128, 1}}, {255, 255, 60, {255, 255, 1}},
        {255, 255, 120, {1, 255, 1}}, {255, 255, 240, {1, 1, 255}},  {255, 255, 359, {255, 1, 6}},
        {128, 0, 200, {128, 128, 128}}, {0, 255, 100, {0, 0, 0}},    {30, 171, 210, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        Rgb out;
        HSVToRGB(c.v, c.s, c.h, out.r, out.g, out.b);
        EXPECT_EQ(out, c.out) << "v " << int(c.v) << " s " << int(c.s) << " h " << c.h;
    }
}

// The conversion with plain division, as the rules state it, for every
// colour: the fast division of the kernel must agree everywhere.
TEST(HSV, EveryColourMatchesTheRulesWithPlainDivision) {
    for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
        // Sixteen bits are enough for the products below: 255 * 256 is 65280 and 60 * 255 is
        // 15300.
        const uint16_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
        uint16_t eh = 0, es = 0, ev = r;
        // Greys, black among them, keep hue and saturation 0; going on would divide by a spread of
        // zero, and for black by a maximum of zero.
        if (!(r == g && g == b)) {
            const uint16_t mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = uint16_t(mx - mn);
            ev = mx;
            // Saturation rounds up when the remainder is at least half the maximum, whereas the
            // hue step below needs more than half the spread. The two rules differ at an exact
            // half.
            es = uint16_t(uint16_t(delta * 256) / mx + (uint16_t(delta * 256) % mx >= mx / 2 ? 1 : 0));
            // 256, and 257 for a max of 1 (its half is 0), are both 255.
            if (es > 255) es = 255;
            auto x = [delta](uint16_t d) {
                uint16_t n = uint16_t(60 * d);
                return uint16_t(n / delta + (n % delta > delta / 2 ? 1 : 0));
            };
            // Ties go to red first and then to green, so yellow counts as red and gets 0 + 60.
            // Below red the hue counts down from 360, except that a step of 0 must give 0, because
            // 360 is outside the range: (255, 0, 1) gives 0 and (255, 0, 3) gives 359.
            if (r == mx)
                eh = g > b ? x(uint16_t(g - b)) : (x(uint16_t(b - g)) ? uint16_t(360 - x(uint16_t(b - g))) : 0);
            else if (g == mx)
                eh = b > r ? uint16_t(120 + x(uint16_t(b - r))) : uint16_t(120 - x(uint16_t(r - b)));
            else
                eh = r > g ? uint16_t(240 + x(uint16_t(r - g))) : uint16_t(240 - x(uint16_t(g - r)));
        }
        int16_t h;
        uint8_t s, v;
        RGBToHSV(uint8_t(r), uint8_t(g), uint8_t(b), h, s, v);
        // FAIL leaves the test at the first mismatch, which keeps a broken kernel from printing
        // millions of lines.
        if (h != eh || s != es || v != ev) {
            FAIL() << "(" << r << ", " << g << ", " << b << "): " << h << " " << int(s) << " " << int(v) << ", rules give "
                   << eh << " " << es << " " << ev;
        }
    }
}

TEST(HSV, HueOffsetsWrapBy359) {
    // A sum above 359 loses 359 and one below 0 gains 359: 350 + 20 = 370 gives 11, and 10 - 20 =
    // -10 gives 349. A sum of exactly 359 stays, so 0 and 359 are both possible results.
    struct Case {
        int16_t hue, dh, expected;
    } cases[] = {
        {350, 20, 11}, {10, -20, 349}, {0, 359, 359}, {359, 359, 359}, {0, -359, 0},
        {359, 1, 1},   {0, -1, 358},   {100, 0, 100}, {200, 100, 300},
    };
    for (const Case& c : cases) EXPECT_EQ(ShiftHue(c.hue, c.dh), c.expected) << c.hue << " + " << c.dh;
}

TEST(HSV, SaturationAndValueOffsets) {
    // A proportional offset moves the level by delta / 256 of the room on that side, and fractions
    // are dropped. Upwards, 128 with 64 gives 128 + 127 * 64 / 256 = 159; downwards, 100 with -1
    // gives 100 * 255 / 256 = 99. So 0 with 255 reaches just 254, while 255 with -255 does reach
    // 0. A plain offset is added and clamped to 0..255.
    struct Case {
        uint8_t level;
        int16_t delta;
        bool proportional;
        uint8_t expected;
    } cases[] = {
        {255, -255, true, 0}, {100, -1, true, 99},   {0, 255, true, 254},   {0, 128, true, 127},
        {0, 255, false, 255}, {100, 0, true, 100},   {100, 0, false, 100},  {200, 100, false, 255},
        {50, -100, false, 0}, {255, 255, true, 255}, {1, -1, true, 0},      {128, 64, true, 159},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftLevel(c.level, c.delta, c.proportional), c.expected)
            << int(c.level) << " + " << c.delta << (c.proportional ? " proportional" : "");
}

// The three offsets are hue, saturation and value, and the two flags make the saturation and the
// value offset proportional. Pure red comes back as (255, 1, 1), since full saturation is 255 of
// 256 parts.
TEST(HSV, ZeroOffsetsStillChangeWhatTheModelCannotHold) {
    ExpectOnBothKinds({{255, 0, 0}, {10, 20, 30}, {200, 100, 50}}, {{255, 1, 1}, {10, 20, 30}, {200, 100, 50}},
                      [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 0, 0, 0, true, true); });
}

TEST(HSV, BlackPixelsStayButBlackEntriesChange) {
    // Strong offsets on purpose: they would turn a black pixel into a visible colour if the pixel
    // path did not pass black over.
    Operation lift = [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 120, 100, 50, false, false); };
    EXPECT_EQ(AsPixels({{0, 0, 0}, {0, 0, 0}}, lift), (std::vector<Rgb>{{0, 0, 0}, {0, 0, 0}}));
    // A table entry gets no such exception: black has saturation 0, so raising its value by 50
    // gives a grey of 50.
    EXPECT_EQ(AsColorTable({{0, 0, 0}},
                           [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 0, 0, 50, true, false); }),
              (std::vector<Rgb>{{50, 50, 50}}));
    EXPECT_EQ(AsColorTable({{0, 0, 0}},
                           [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 0, 0, 50, true, true); }),
              (std::vector<Rgb>{{49, 49, 49}}))
        << "proportional: 50/256 of the room above 0";
}

TEST(HSV, OffsetsOnBothKinds) {
    // Red turned by 120 degrees is green; half the saturation of pure blue
    // (proportional) lifts its other channels to the middle; value -255
    // (not proportional) is black.
    ExpectOnBothKinds({{255, 0, 0}}, {{1, 255, 1}},
                      [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 120, 0, 0, true, true); });
    // Saturation falls from 255 to 255 * 128 / 256 = 127, which leaves the other two channels at
    // 255 * 129 / 256 = 128.
    ExpectOnBothKinds({{0, 0, 255}}, {{128, 128, 255}},
                      [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 0, -128, 0, true, true); });
    ExpectOnBothKinds({{10, 20, 30}, {200, 100, 50}}, {{0, 0, 0}, {0, 0, 0}},
                      [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 0, 0, -255, true, false); });
}

}  // namespace
}  // namespace orvik_test

namespace orvik_test {
namespace {

// ---- The row kernels against the rules, for every colour --------------------------
//
// The pixels of a 24-bit picture go through vector kernels written as
// arithmetic; the colour tables of 8-bit pictures through the plain rules
// and tables. Every one of the 2^24 colours must come out the same both ways.

// A row of 65536 pixels: all green and blue levels for one red level.
void AllColoursWithRed(int red, std::vector<uint8_t>& row) {
    row.resize(3 * 65536);
    // The low byte of the index is blue and the high byte green, so pixel 0x0102 has green 1 and
    // blue 2. The 196,608 bytes divide by four, so the row needs no padding.
    for (int i = 0; i < 65536; ++i) row[3 * i] = uint8_t(i & 255), row[3 * i + 1] = uint8_t(i >> 8), row[3 * i + 2] = uint8_t(red);
}

ImageView RowView(const std::vector<uint8_t>& row) {
    ImageView v;
    // The view borrows the vector's memory; the vector must outlive it and not be resized while it
    // is in use.
    v.Bits = row.data();
    v.Width = int32_t(row.size() / 3);
    v.Height = 1;
    v.RowBytes = int64_t(row.size());
    v.Depth = 24;
    return v;
}

// Runs op over every colour as pixels and compares with rule(r, g, b).
template <class Op, class Rule>
void ExpectEveryColour(const Op& op, const Rule& rule) {
    std::vector<uint8_t> row, out;
    for (int r = 0; r < 256; ++r) {
        AllColoursWithRed(r, row);
        // Cleared for each red level, so results of the level before cannot stand in for pixels
        // the operation failed to write.
        out.assign(row.size(), 0);
        op(RowView(row), ColorTarget{out.data(), nullptr});
        for (int i = 0; i < 65536; ++i) {
            const uint8_t b = uint8_t(i & 255), g = uint8_t(i >> 8);
            Rgb expected = rule(uint8_t(r), g, b);
            Rgb got{out[3 * size_t(i) + 2], out[3 * size_t(i) + 1], out[3 * size_t(i)]};
            // FAIL returns from this helper and not from the test that called it, so one mismatch
            // ends this operation's run and the caller goes on with its next one.
            if (!(got == expected)) FAIL() << Rgb{uint8_t(r), g, b} << " gives " << got << ", the rules " << expected;
        }
    }
}

TEST(RowKernels, HSVOfEveryColourFollowsTheRules) {
    // The four settings go through each combination of the two proportional flags, with offsets at
    // or near the ends of their ranges, such as hue -359, saturation 255 and -255, and value 255.
    struct Setting {
        int16_t dh, ds, dv;
        bool sat, val;
    } settings[] = {{0, 0, 0, true, true}, {-359, 255, -1, true, false}, {200, -128, 90, false, true}, {7, -255, 255, false, false}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(testing::Message() << s.dh << " " << s.ds << " " << s.dv << " " << s.sat << s.val);
        ExpectEveryColour(
            [&](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, s.dh, s.ds, s.dv, s.sat, s.val); },
            [&](uint8_t r, uint8_t g, uint8_t b) {
                // Pixels that are black stay black whatever the offsets, so the rule must say so
                // before it converts; the colour table path has no such step.
                if ((r | g | b) == 0) return Rgb{0, 0, 0};
                int16_t h;
                uint8_t sat, val;
                RGBToHSV(r, g, b, h, sat, val);
                Rgb out;
                // Value goes first, then saturation, then hue, unlike the order in which RGBToHSV
                // returns them.
                HSVToRGB(ShiftLevel(val, s.dv, s.val), ShiftLevel(sat, s.ds, s.sat), ShiftHue(h, s.dh), out.r, out.g, out.b);
                return out;
            });
    }
}

// Takes over the tables and the limit table of YCbCr under a suite name of its own; GoogleTest
// does not let TEST and TEST_F share one suite name, and RowKernels is already used with TEST.
class RowKernelsYCbCr : public YCbCr {};

TEST_F(RowKernelsYCbCr, EveryColourMatchesTheTables) {
    auto back = [&](int16_t y, int16_t cb, int16_t cr) {
        Rgb out;
        YCbCrToRGB(y, cb, cr, limit, out.r, out.g, out.b);
        return out;
    };
    // The components are clamped before the way back, not just the final colour: a Y of 250 + 30
    // counts as 255, and a Cb of 128 - 200 as 0.
    auto clamp = [](int v) { return int16_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    ExpectEveryColour([&](const ImageView& v, const ColorTarget& t) { AdjustYCbCr(v, t, 30, -200, 77, limit); },
                      [&](uint8_t r, uint8_t g, uint8_t b) {
                          int16_t y, cb, cr;
                          RGBToYCbCr(r, g, b, y, cb, cr);
                          return back(clamp(y + 30), clamp(cb - 200), clamp(cr + 77));
                      });
    // No clamp is needed here, since 255 - Y cannot leave 0..255 while Y is inside it.
    ExpectEveryColour([&](const ImageView& v, const ColorTarget& t) { NegativeColors(v, t, limit); },
                      [&](uint8_t r, uint8_t g, uint8_t b) {
                          int16_t y, cb, cr;
                          RGBToYCbCr(r, g, b, y, cb, cr);
                          return back(int16_t(255 - y), cb, cr);
                      });
    ExpectEveryColour([&](const ImageView& v, const ColorTarget& t) { GrayColors(v, t); },
                      [&](uint8_t r, uint8_t g, uint8_t b) {
                          int16_t y, cb, cr;
                          RGBToYCbCr(r, g, b, y, cb, cr);
                          return Rgb{uint8_t(y), uint8_t(y), uint8_t(y)};
                      });
}

// In place (the one-step commands) and from a copy (the previews) give the
// same, at widths that end inside a piece of the row kernels.
TEST_F(RowKernelsYCbCr, InPlaceEqualsFromACopyAtAwkwardWidths) {
    // The functions that use limit capture it by reference, which holds because the list does not
    // outlive the fixture.
    const std::vector<std::pair<const char*, Operation>> ops = {
        {"hsv", [](const ImageView& v, const ColorTarget& t) { AdjustHSV(v, t, 33, -20, 40, true, false); }},
        {"ycbcr", [&](const ImageView& v, const ColorTarget& t) { AdjustYCbCr(v, t, -9, 14, 0, limit); }},
        {"negative", [&](const ImageView& v, const ColorTarget& t) { NegativeColors(v, t, limit); }},
        {"grayscale", [](const ImageView& v, const ColorTarget& t) { GrayColors(v, t); }},
        {"balance", [](const ImageView& v, const ColorTarget& t) { BalanceColors(v, t, 9, -9, 99); }},
    };
    for (int32_t width : {1, 7, 8, 63, 65, 511, 513, 1100}) {
        const int64_t rowBytes = RowBytesFor(width, 24);
        std::vector<uint8_t> bits(size_t(rowBytes * 3));
        uint32_t seed = uint32_t(width);
        // A fixed generator seeded with the width, so a failure can be repeated. It fills the
        // padding as well, which therefore takes part in the comparisons.
        for (uint8_t& b : bits) seed = seed * 1103515245 + 12345, b = uint8_t(seed >> 16);
        for (const auto& [name, op] : ops) {
            // Three equal buffers: copy is the source of the first run, out its target, and
            // inPlace is both for the second. Because out starts with the picture's own padding,
            // whole buffers can be compared.
            std::vector<uint8_t> copy = bits, out = bits, inPlace = bits;
            ImageView v;
            v.Bits = copy.data(), v.Width = width, v.Height = 3, v.RowBytes = rowBytes, v.Depth = 24;
            op(v, ColorTarget{out.data(), nullptr});
            v.Bits = inPlace.data();
            op(v, ColorTarget{inPlace.data(), nullptr});
            EXPECT_EQ(inPlace, out) << name << " at width " << width;
            // The first run must also leave its source alone, which the comparison with the
            // original bits shows.
            EXPECT_EQ(copy, bits) << name << ": the source changed";
        }
    }
}

}  // namespace
}  // namespace orvik_test

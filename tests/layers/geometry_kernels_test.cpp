// The geometric kernels on plain buffers, against their formulas in picture
// coordinates: every pixel of the result is the source pixel the formula
// names, for both depths and for the sizes where the kernels change their
// way of working (a single pixel, odd sides, tile and chunk edges). The
// buffers are exactly as large as their rows, so a kernel that reads or
// writes past a picture shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ops/geometry.h"

namespace orvik_test {
namespace {

// A picture of width x height at depth over its own bytes, with random
// pixels and padding.
struct Picture {
    int32_t Width = 0, Height = 0;
    int16_t Depth = 24;
    int64_t RowBytes = 0;
    std::vector<uint8_t> Bytes;

    Picture(int32_t w, int32_t h, int16_t depth, uint32_t seed) : Width(w), Height(h), Depth(depth) {
        RowBytes = RowBytesFor(w, depth);
        Bytes.resize(size_t(RowBytes * h));
        std::mt19937 rng(seed);
        for (uint8_t& b : Bytes) b = uint8_t(rng());
    }
    explicit Picture(const PixelBlock& b) : Width(b.Width), Height(b.Height), Depth(b.Depth), RowBytes(b.RowBytes) {
        Bytes.assign(b.Bits.get(), b.Bits.get() + b.ImageBytes);
    }
    int PixelBytes() const { return Depth / 8; }
    // Pixel (x, y) in picture coordinates, rows from the top.
    const uint8_t* At(int32_t x, int32_t y) const { return Bytes.data() + (Height - 1 - y) * RowBytes + x * PixelBytes(); }
    uint8_t* At(int32_t x, int32_t y) { return Bytes.data() + (Height - 1 - y) * RowBytes + x * PixelBytes(); }
    bool SamePixel(int32_t x, int32_t y, const uint8_t* other) const { return std::memcmp(At(x, y), other, size_t(PixelBytes())) == 0; }
    ImageView View() const {
        ImageView v;
        v.Bits = Bytes.data();
        v.Width = Width;
        v.Height = Height;
        v.RowBytes = RowBytes;
        v.Depth = Depth;
        return v;
    }
    // The pixels only: padding bytes are not part of the picture.
    bool SamePixels(const Picture& o) const {
        if (Width != o.Width || Height != o.Height || Depth != o.Depth) return false;
        for (int32_t y = 0; y < Height; ++y)
            if (std::memcmp(At(0, y), o.At(0, y), size_t(Width * PixelBytes())) != 0) return false;
        return true;
    }
};

struct Size {
    int32_t w, h;
};

// Sides at the kernels' edges: one pixel, odd, the 16-byte and 5-pixel
// steps at both ends of a mirrored row, the 32- and 64-pixel tiles of the
// rotation, the 512-pixel chunks of the flip.
const Size kSizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 2}, {5, 3}, {8, 8}, {9, 17}, {10, 2}, {11, 2},
                       {12, 3}, {16, 3}, {21, 2}, {31, 2}, {32, 2}, {33, 1}, {64, 64}, {65, 63}, {130, 71},
                       {200, 9}, {1023, 3}, {1024, 2}, {1025, 3}, {2049, 2}};

class GeometryKernels : public ::testing::TestWithParam<int16_t> {};

TEST_P(GeometryKernels, FlipsMirrorEveryPixelLeaveTheMiddleAndThePaddingAlone) {
    const int16_t depth = GetParam();
    for (Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const Picture before(s.w, s.h, depth, uint32_t(s.w * 31 + s.h));
        Picture v = before, h = before;
        ASSERT_TRUE(FlipRowsVertical(v.Bytes.data(), v.Height, v.RowBytes));
        FlipRowsHorizontal(h.Bytes.data(), h.Width, h.Height, h.RowBytes, depth);
        int wrong = 0;
        for (int32_t y = 0; y < s.h; ++y)
            for (int32_t x = 0; x < s.w; ++x) {
                if (!v.SamePixel(x, y, before.At(x, s.h - 1 - y))) ++wrong;
                if (!h.SamePixel(x, y, before.At(s.w - 1 - x, y))) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        // A horizontal flip keeps each row's padding; a vertical one moves
        // whole rows, padding and all.
        const int64_t used = int64_t(s.w) * (depth / 8);
        for (int32_t y = 0; y < s.h; ++y)
            EXPECT_EQ(0, std::memcmp(h.Bytes.data() + y * h.RowBytes + used, before.Bytes.data() + y * before.RowBytes + used,
                                     size_t(h.RowBytes - used)));
        // Twice is nothing at all.
        ASSERT_TRUE(FlipRowsVertical(v.Bytes.data(), v.Height, v.RowBytes));
        FlipRowsHorizontal(h.Bytes.data(), h.Width, h.Height, h.RowBytes, depth);
        EXPECT_EQ(v.Bytes, before.Bytes);
        EXPECT_EQ(h.Bytes, before.Bytes);
    }
}

TEST_P(GeometryKernels, RotationsFollowTheirFormulasAndUndoEachOther) {
    const int16_t depth = GetParam();
    for (Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const Picture old(s.w, s.h, depth, uint32_t(s.w * 7 + s.h * 3));
        PixelBlock cwBlock, ccwBlock;
        ASSERT_TRUE(RotateBlock(old.View(), true, cwBlock));
        ASSERT_TRUE(RotateBlock(old.View(), false, ccwBlock));
        const Picture cw(cwBlock), ccw(ccwBlock);
        ASSERT_EQ(cw.Width, s.h);
        ASSERT_EQ(cw.Height, s.w);
        EXPECT_EQ(cw.RowBytes, RowBytesFor(s.h, depth));
        int wrong = 0;
        for (int32_t r = 0; r < cw.Height; ++r)
            for (int32_t c = 0; c < cw.Width; ++c) {
                if (!cw.SamePixel(c, r, old.At(r, s.h - 1 - c))) ++wrong;   // new(r, c) = old(h - 1 - c, r)
                if (!ccw.SamePixel(c, r, old.At(s.w - 1 - r, c))) ++wrong;  // new(r, c) = old(c, w - 1 - r)
            }
        EXPECT_EQ(wrong, 0);

        // Clockwise then counter-clockwise gives back every pixel's bytes;
        // two turns either way are the same half turn.
        PixelBlock back, cw2, ccw2;
        ASSERT_TRUE(RotateBlock(cw.View(), false, back));
        EXPECT_TRUE(Picture(back).SamePixels(old));
        ASSERT_TRUE(RotateBlock(cw.View(), true, cw2));
        ASSERT_TRUE(RotateBlock(ccw.View(), false, ccw2));
        EXPECT_TRUE(Picture(cw2).SamePixels(Picture(ccw2)));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, GeometryKernels, ::testing::Values(int16_t(8), int16_t(24)),
                         [](const auto& info) { return info.param == 8 ? "EightBit" : "TrueColour"; });

TEST(RotateKernel, AThreeByTwoTrueColourPictureTurnsIntoTwoByThreeWithRowsOfEightBytes) {
    // Picture rows from the top: a b c / d e f, one distinct pixel each.
    Picture p(3, 2, 24, 1);
    const char names[2][3] = {{'a', 'b', 'c'}, {'d', 'e', 'f'}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) std::memset(p.At(x, y), names[y][x], 3);
    struct Case {
        bool clockwise;
        const char* rows[3];
    };
    for (const Case& c : {Case{true, {"da", "eb", "fc"}}, Case{false, {"cf", "be", "ad"}}}) {
        PixelBlock out;
        ASSERT_TRUE(RotateBlock(p.View(), c.clockwise, out));
        EXPECT_EQ(out.Width, 2);
        EXPECT_EQ(out.Height, 3);
        EXPECT_EQ(out.RowBytes, 8);
        const Picture q(out);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(char(q.At(x, y)[1]), c.rows[y][x]) << c.clockwise << " " << x << "," << y;
    }
}

TEST(CropKernel, TakesTheRectangleAndRefusesOneOutsideThePicture) {
    for (int16_t depth : {int16_t(8), int16_t(24)}) {
        const Picture p(9, 7, depth, 5);
        struct Case {
            int32_t left, top, width, height;
            bool ok;
        };
        const Case cases[] = {
            {0, 0, 9, 7, true}, {2, 1, 3, 4, true}, {8, 6, 1, 1, true}, {0, 6, 9, 1, true},
            {-1, 0, 2, 2, false}, {0, -1, 2, 2, false}, {8, 0, 2, 1, false}, {0, 6, 1, 2, false}, {0, 0, 0, 3, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(depth) + ": " + std::to_string(c.left) + "," + std::to_string(c.top) + " " +
                         std::to_string(c.width) + "x" + std::to_string(c.height));
            PixelBlock out;
            ASSERT_EQ(CropBlock(p.View(), c.left, c.top, c.width, c.height, out), c.ok);
            if (!c.ok) {
                EXPECT_FALSE(out.Bits);
                continue;
            }
            const Picture q(out);
            ASSERT_EQ(q.Width, c.width);
            ASSERT_EQ(q.Height, c.height);
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) EXPECT_TRUE(q.SamePixel(x, y, p.At(c.left + x, c.top + y)));
        }
    }
}

TEST(ResizeKernel, PicksTheColumnsTheTruncatingQuotientsName) {
    struct Case {
        int32_t from, to;
        std::vector<int> columns;
    };
    const Case cases[] = {{4, 2, {0, 2}}, {2, 5, {0, 0, 0, 1, 1}}, {3, 1, {0}}, {5, 3, {0, 1, 3}}};
    for (int16_t depth : {int16_t(8), int16_t(24)})
        for (const Case& c : cases) {
            const Picture p(c.from, 1, depth, uint32_t(c.from + depth));
            PixelBlock out;
            ASSERT_TRUE(ResizeBlock(p.View(), c.to, 1, out));
            const Picture q(out);
            for (int32_t x = 0; x < c.to; ++x)
                EXPECT_TRUE(q.SamePixel(x, 0, p.At(c.columns[size_t(x)], 0))) << c.from << "->" << c.to << " column " << x;
        }
}

// Rows wide enough for the grouped picking, at reductions where the groups'
// sources fit their window, where only some do, where none do, and at
// enlargements; against the truncating quotients for every pixel.
TEST(ResizeKernel, EveryPixelIsTheSourceTheQuotientsNameAtAnyRatio) {
    const Size cases[][2] = {
        {{100, 7}, {50, 3}}, {{100, 7}, {37, 5}}, {{100, 4}, {41, 4}}, {{100, 3}, {20, 2}}, {{37, 3}, {100, 7}},
        {{33, 2}, {33, 2}}, {{64, 3}, {17, 9}}, {{17, 5}, {64, 2}}, {{7, 7}, {16, 1}}, {{300, 2}, {5, 1}},
    };
    for (int16_t depth : {int16_t(8), int16_t(24)})
        for (const auto& c : cases) {
            const Size from = c[0], to = c[1];
            SCOPED_TRACE(std::to_string(depth) + ": " + std::to_string(from.w) + "x" + std::to_string(from.h) + " -> " +
                         std::to_string(to.w) + "x" + std::to_string(to.h));
            const Picture p(from.w, from.h, depth, uint32_t(from.w * 13 + to.w));
            PixelBlock out;
            ASSERT_TRUE(ResizeBlock(p.View(), to.w, to.h, out));
            const Picture q(out);
            int wrong = 0;
            // In memory rows, as the quotients are taken.
            for (int64_t i = 0; i < to.h; ++i)
                for (int64_t j = 0; j < to.w; ++j) {
                    const int64_t si = i * from.h / to.h, sj = j * from.w / to.w;
                    const int px = depth / 8;
                    if (std::memcmp(q.Bytes.data() + i * q.RowBytes + j * px, p.Bytes.data() + si * p.RowBytes + sj * px,
                                    size_t(px)) != 0)
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
}

TEST(GeometryRefusals, ABlockThatCannotBeHadIsRefusedBeforeAnythingIsRead) {
    // The view claims a picture far larger than any block may be; the
    // kernels must refuse it without touching its (absent) pixels.
    ImageView huge;
    huge.Bits = nullptr;
    huge.Width = 2000000000;
    huge.Height = 2000000000;
    huge.Depth = 24;
    huge.RowBytes = RowBytesFor(huge.Width, 24);
    PixelBlock out;
    EXPECT_FALSE(RotateBlock(huge, true, out));
    EXPECT_FALSE(CropBlock(huge, 0, 0, huge.Width, huge.Height, out));
    EXPECT_FALSE(out.Bits);
    uint8_t row[4] = {1, 2, 3, 4};
    EXPECT_FALSE(FlipRowsVertical(row, 1, kBlockTooLarge));
    EXPECT_EQ(row[0], 1);
}

}  // namespace
}  // namespace orvik_test

// Turning a photo upright: each of the eight Exif orientations against the
// standard's own description of where the stored picture's first row and
// first column end up, for both kinds of picture.
#include <gtest/gtest.h>

#include <vector>

#include "core/image.h"
#include "ops/orientation.h"

namespace {

// A stored picture of w x h whose pixel (x, y), rows from the top, is
// distinct: 8-bit index 16 * y + x, or 24-bit (x, y, 7).
struct Stored {
    int32_t w, h;
    int16_t depth;
    std::vector<uint8_t> bits;
    int64_t rowBytes;
    Stored(int32_t w_, int32_t h_, int16_t depth_) : w(w_), h(h_), depth(depth_) {
        rowBytes = RowBytesFor(w, depth);
        bits.assign(size_t(rowBytes * h), 0xEE);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = bits.data() + (h - 1 - y) * rowBytes + x * (depth / 8);
                if (depth == 8) {
                    p[0] = uint8_t(16 * y + x);
                } else {
                    p[0] = 7;
                    p[1] = uint8_t(y);
                    p[2] = uint8_t(x);
                }
            }
    }
    ImageView View() const {
        ImageView v;
        v.Bits = bits.data();
        v.Width = w;
        v.Height = h;
        v.RowBytes = rowBytes;
        v.Depth = depth;
        return v;
    }
};

// The stored (x, y) that upright pixel (c, r) shows. The Exif standard
// says where the stored picture's row 0 and column 0 are seen: 1 top and
// left, 2 top and right, 3 bottom and right, 4 bottom and left, 5 left and
// top, 6 right and top, 7 right and bottom, 8 left and bottom.
void StoredPlace(int orientation, int32_t w, int32_t h, int32_t c, int32_t r, int32_t& x, int32_t& y) {
    switch (orientation) {
    case 2: x = w - 1 - c; y = r; break;
    case 3: x = w - 1 - c; y = h - 1 - r; break;
    case 4: x = c; y = h - 1 - r; break;
    // Row 0 seen as the left column, column 0 as the top row.
    case 5: y = c; x = r; break;
    // Row 0 seen as the right column: stored row y is upright column h - 1 - y.
    case 6: y = h - 1 - c; x = r; break;
    case 7: y = h - 1 - c; x = w - 1 - r; break;
    case 8: y = c; x = w - 1 - r; break;
    default: x = c; y = r; break;
    }
}

TEST(OrientationTest, EveryOrientationPutsEveryPixelWhereTheStandardSays) {
    for (int16_t depth : {int16_t(8), int16_t(24)})
        for (int16_t o = 2; o <= 8; ++o) {
            SCOPED_TRACE(testing::Message() << "orientation " << o << ", " << depth << " bits");
            const Stored s(5, 3, depth);   // odd sides, and rows padded in both depths
            PixelBlock out;
            ASSERT_TRUE(OrientBlock(s.View(), o, out));
            const bool exchanged = o >= 5;
            ASSERT_EQ(out.Width, exchanged ? 3 : 5);
            ASSERT_EQ(out.Height, exchanged ? 5 : 3);
            EXPECT_EQ(out.Depth, depth);
            EXPECT_EQ(out.RowBytes, RowBytesFor(out.Width, depth));
            EXPECT_EQ(OrientedWidth(s.View(), o), out.Width);
            EXPECT_EQ(OrientedHeight(s.View(), o), out.Height);
            for (int32_t r = 0; r < out.Height; ++r)
                for (int32_t c = 0; c < out.Width; ++c) {
                    int32_t x, y;
                    StoredPlace(o, 5, 3, c, r, x, y);
                    const uint8_t* got = out.Row(out.Height - 1 - r) + c * (depth / 8);
                    if (depth == 8) {
                        EXPECT_EQ(got[0], 16 * y + x) << c << ", " << r;
                    } else {
                        EXPECT_EQ(got[0], 7);
                        EXPECT_EQ(got[1], y) << c << ", " << r;
                        EXPECT_EQ(got[2], x) << c << ", " << r;
                    }
                }
        }
}

// The quarter turns agree with the Edit menu's rotations as specified:
// clockwise new(r, c) = old(H - 1 - c, r), counter-clockwise new(r, c) =
// old(c, W - 1 - r); and turning back restores every byte.
TEST(OrientationTest, QuarterTurnsAreTheRotationsAndUndoEachOther) {
    const Stored s(4, 2, 24);
    PixelBlock cw, back;
    ASSERT_TRUE(OrientBlock(s.View(), 6, cw));
    EXPECT_EQ(cw.Row(cw.Height - 1)[2], 0);   // new (0, 0) = old row H - 1 = 1, column 0
    EXPECT_EQ(cw.Row(cw.Height - 1)[1], 1);
    ImageView v{cw.Bits.get(), cw.Width, cw.Height, cw.RowBytes, 24, nullptr, 0};
    ASSERT_TRUE(OrientBlock(v, 8, back));
    ASSERT_EQ(back.Width, 4);
    ASSERT_EQ(back.Height, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4 * 3; ++x) EXPECT_EQ(back.Row(y)[x], s.bits[size_t(y * s.rowBytes + x)]);
}

TEST(OrientationTest, UprightOrUnknownOrientationsMakeNoBlock) {
    const Stored s(2, 2, 8);
    for (int16_t o : {int16_t(0), int16_t(1), int16_t(9), int16_t(-3)}) {
        PixelBlock out;
        EXPECT_FALSE(OrientBlock(s.View(), o, out)) << o;
        EXPECT_EQ(out.Bits, nullptr);
    }
}

}  // namespace

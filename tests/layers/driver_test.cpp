// The operations' driver and a geometric kernel on plain buffers: no window,
// no host, only a view of some pixels and a block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ops/driver.h"
#include "ops/geometry.h"

namespace orvik_test {
namespace {

// A view of a width x height picture of the given depth over bytes.
ImageView ViewOf(std::vector<uint8_t>& bytes, int32_t width, int32_t height, int16_t depth) {
    ImageView v;
    v.Width = width;
    v.Height = height;
    v.Depth = depth;
    v.RowBytes = RowBytesFor(width, depth);
    // The assign drops whatever the vector held and may move its storage, so callers fill in
    // pixels after this call and must not resize the vector while the view is in use.
    bytes.assign(size_t(v.RowBytes * height), 0);
    v.Bits = bytes.data();
    return v;
}

TEST(Driver, RowKernelsSeeEveryRowOnceInOrder) {
    std::vector<uint8_t> bytes(5 * 8, 0);
    std::vector<int32_t> seen;
    ForEachRow(bytes.data(), 5, 8, [&](uint8_t* row, int32_t y) {
        seen.push_back(y);
        // Row y is filled with y + 1, so row 0 differs from the zeroed buffer and the last byte of
        // each row, at y * 8 + 7, shows the stride was right.
        std::memset(row, y + 1, 8);
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    for (int y = 0; y < 5; ++y) EXPECT_EQ(bytes[size_t(y * 8 + 7)], y + 1);
}

TEST(Driver, ColourKernelsChangeOnlyTheCountedEntries) {
    // RGBQUAD lists blue, green, red, so the third value is the red one: entry 0 goes from 3 to
    // 252, while entry 3 lies past the count and keeps 12.
    plat::RGBQUAD table[4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
    ForEachColor(table, 3, [](plat::RGBQUAD& c) { c.rgbRed = uint8_t(255 - c.rgbRed); });
    EXPECT_EQ(table[0].rgbRed, 252);
    EXPECT_EQ(table[2].rgbRed, 246);
    EXPECT_EQ(table[3].rgbRed, 12);
}

TEST(ResizeKernel, PicksPixelsByTruncationAndPadsRows) {
    // 3 x 2, 8-bit: values 10*row + column.
    std::vector<uint8_t> bytes;
    ImageView v = ViewOf(bytes, 3, 2, 8);
    // Rows are stepped by RowBytes, not by the width, because each row is padded.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) bytes[size_t(y * v.RowBytes + x)] = uint8_t(10 * y + x);
    PixelBlock out;
    ASSERT_TRUE(ResizeBlock(v, 5, 3, out));
    EXPECT_EQ(out.RowBytes, 8);
    // Column j comes from j * 3 / 5, giving 0 0 1 1 2, and row i from i * 2 / 3, giving 0 0 1.
    const uint8_t expected[3][5] = {{0, 0, 1, 1, 2}, {0, 0, 1, 1, 2}, {10, 10, 11, 11, 12}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out.Row(y)[x], expected[y][x]) << y << "," << x;
}

TEST(ResizeKernel, TrueColourKeepsEachPixelsThreeBytesTogether) {
    std::vector<uint8_t> bytes;
    ImageView v = ViewOf(bytes, 2, 1, 24);
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(bytes.data(), pixels, 6);
    PixelBlock out;
    ASSERT_TRUE(ResizeBlock(v, 4, 1, out));
    const uint8_t expected[12] = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(out.Row(0), expected, 12));
}

TEST(ResizeKernel, ABlockTooLargeIsRefusedWithoutAllocating) {
    std::vector<uint8_t> bytes;
    ImageView v = ViewOf(bytes, 1, 1, 24);
    PixelBlock out;
    // At three bytes a pixel this is about 1.2e19 bytes, more than a signed 64-bit size can hold.
    EXPECT_FALSE(ResizeBlock(v, 2000000000, 2000000000, out));
    EXPECT_FALSE(out.Bits);
    EXPECT_FALSE(ResizeBlock(v, 0, 5, out));
}

}  // namespace
}  // namespace orvik_test

// The contact sheet's kernels against their formulas: the grid, the size of
// a thumbnail, the area average of every thumbnail pixel, the placing of
// the thumbnails on white, in order, for pictures of both depths.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "ops/contact_sheet.h"

namespace {

using Rgb = std::array<int, 3>;   // red, green, blue

// A picture held top row first, with a view of it stored as the window
// stores pictures: bottom row first, rows padded to 4 bytes.
struct TestPicture {
    int32_t width = 0, height = 0;
    int16_t depth = 24;
    std::vector<uint8_t> stored;
    std::vector<plat::RGBQUAD> colors;
    int64_t rowBytes = 0;

    TestPicture(int32_t w, int32_t h, std::function<Rgb(int32_t, int32_t)> pixel) : width(w), height(h) {
        rowBytes = (int64_t(w) * 3 + 3) / 4 * 4;
        stored.assign(size_t(rowBytes * h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                Rgb c = pixel(x, y);
                uint8_t* p = &stored[size_t((h - 1 - y) * rowBytes + 3 * x)];
                p[0] = uint8_t(c[2]), p[1] = uint8_t(c[1]), p[2] = uint8_t(c[0]);
            }
    }
    // An 8-bit picture: pixel (x, y) is entry index(x, y) of the table.
    TestPicture(int32_t w, int32_t h, std::vector<plat::RGBQUAD> table, std::function<int(int32_t, int32_t)> index)
        : width(w), height(h), depth(8), colors(std::move(table)) {
        rowBytes = (int64_t(w) + 3) / 4 * 4;
        stored.assign(size_t(rowBytes * h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) stored[size_t((h - 1 - y) * rowBytes + x)] = uint8_t(index(x, y));
    }
    ImageView View() const {
        ImageView v;
        v.Bits = stored.data();
        v.Width = width;
        v.Height = height;
        v.RowBytes = rowBytes;
        v.Depth = depth;
        v.Colors = colors.data();
        v.NumColors = int32_t(colors.size());
        return v;
    }
};

// Pixel (x, y) of a 24-bit block, rows counted from the top.
Rgb At(const PixelBlock& b, int32_t x, int32_t y) {
    const uint8_t* p = b.Row(b.Height - 1 - y) + 3 * int64_t(x);
    return {p[2], p[1], p[0]};
}

TEST(ContactSheetLayout, CellsAndColumnsMakeTheGrid) {
    struct Case {
        size_t count;
        int32_t cell, columns;
        int32_t cols, rows, width, height;
    };
    const Case cases[] = {
        {10, 160, 5, 5, 2, 8 + 5 * 168, 8 + 2 * 168},   // 848 x 344
        {11, 160, 5, 5, 3, 848, 8 + 3 * 168},
        {2, 160, 5, 2, 1, 8 + 2 * 168, 176},             // no empty columns
        {1, 100, 5, 1, 1, 116, 116},
        {7, 40, 3, 3, 3, 8 + 3 * 48, 8 + 3 * 48},
        {3, 5, 0, 1, 3, 8 + 24, 8 + 3 * 24},             // held to a cell of 16 and one column
        {500, 4000, 1000, 100, 5, 8 + 100 * 1032, 8 + 5 * 1032},   // ... and to 1024 and 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.cell << " x " << c.columns);
        ContactSheetLayout l;
        ASSERT_TRUE(PlanContactSheet(c.count, c.cell, c.columns, l));
        EXPECT_EQ(l.Columns, c.cols);
        EXPECT_EQ(l.Rows, c.rows);
        EXPECT_EQ(l.Width, c.width);
        EXPECT_EQ(l.Height, c.height);
        // The last cell ends one gap before the sheet's edges.
        EXPECT_EQ(l.CellLeft(size_t(c.cols) - 1) + l.Cell + kContactGap, l.Width);
        EXPECT_EQ(l.CellTop(c.count - 1) + l.Cell + kContactGap, l.Height);
    }
    EXPECT_EQ(ContactCell(5), 16);
    EXPECT_EQ(ContactCell(4000), 1024);
    EXPECT_EQ(ContactCell(200), 200);
    ContactSheetLayout l;
    EXPECT_FALSE(PlanContactSheet(0, 160, 5, l));
    EXPECT_FALSE(PlanContactSheet(size_t(1) << 40, 1024, 1, l));   // taller than 32 bits hold
}

TEST(ContactSheetThumbnail, TheLongerSideFitsTheCellAndNothingIsEnlarged) {
    struct Case {
        int32_t w, h, cell, tw, th;
    };
    const Case cases[] = {
        {300, 200, 160, 160, 107}, {200, 300, 160, 107, 160}, {1920, 1080, 160, 160, 90},
        {160, 160, 160, 160, 160}, {100, 50, 160, 100, 50},    {161, 10, 160, 160, 10},
        {40000, 1, 160, 160, 1},   {1, 40000, 160, 1, 160},    {6000, 4000, 16, 16, 11},
    };
    for (const Case& c : cases) {
        int32_t tw, th;
        ThumbnailSize(c.w, c.h, c.cell, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << " x " << c.h;
        EXPECT_EQ(th, c.th) << c.w << " x " << c.h;
    }
}

// Every thumbnail pixel is the rounded mean of the picture pixels in its
// share: columns [j W / w, (j + 1) W / w), rows likewise from the top.
TEST(ContactSheetThumbnail, EachPixelIsTheMeanOfItsArea) {
    auto pixel = [](int32_t x, int32_t y) { return Rgb{(x * 37 + y * 11) % 256, (x * x + 3 * y) % 256, (255 - x * y) & 255}; };
    struct Case {
        int32_t w, h, cell;
    };
    for (const Case& c : {Case{6, 4, 3}, Case{7, 3, 3}, Case{300, 200, 160}, Case{97, 331, 40}, Case{1000, 3, 7}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " in " << c.cell);
        TestPicture pic(c.w, c.h, pixel);
        PixelBlock t;
        ASSERT_TRUE(MakeThumbnail(pic.View(), c.cell, t));
        int32_t tw, th;
        ThumbnailSize(c.w, c.h, c.cell, tw, th);
        ASSERT_EQ(t.Width, tw);
        ASSERT_EQ(t.Height, th);
        ASSERT_EQ(t.Depth, 24);
        for (int32_t i = 0; i < th; ++i)
            for (int32_t j = 0; j < tw; ++j) {
                int32_t x0 = j * c.w / tw, x1 = (j + 1) * c.w / tw, y0 = i * c.h / th, y1 = (i + 1) * c.h / th;
                Rgb sum{0, 0, 0};
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x)
                        for (int k = 0; k < 3; ++k) sum[size_t(k)] += pixel(x, y)[size_t(k)];
                const int n = (x1 - x0) * (y1 - y0);
                Rgb want{(sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n};
                ASSERT_EQ(At(t, j, i), want) << "thumbnail pixel (" << j << ", " << i << ")";
            }
    }
}

TEST(ContactSheetThumbnail, AveragingKeepsFlatColoursAndBlendsFineDetail) {
    // A flat picture stays flat; a one-pixel checkerboard becomes its mean
    // grey, where picking pixels would give black or white.
    TestPicture flat(500, 300, [](int32_t, int32_t) { return Rgb{12, 200, 77}; });
    TestPicture checks(320, 320, [](int32_t x, int32_t y) { return (x + y) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
    PixelBlock a, b;
    ASSERT_TRUE(MakeThumbnail(flat.View(), 160, a));
    ASSERT_TRUE(MakeThumbnail(checks.View(), 160, b));
    for (int32_t y = 0; y < a.Height; ++y)
        for (int32_t x = 0; x < a.Width; ++x) ASSERT_EQ(At(a, x, y), (Rgb{12, 200, 77}));
    for (int32_t y = 0; y < b.Height; ++y)
        for (int32_t x = 0; x < b.Width; ++x) ASSERT_EQ(At(b, x, y), (Rgb{128, 128, 128}));
    // A picture that fits its cell is copied as it is.
    TestPicture small(10, 5, [](int32_t x, int32_t y) { return Rgb{x * 20, y * 40, 3}; });
    PixelBlock c;
    ASSERT_TRUE(MakeThumbnail(small.View(), 160, c));
    ASSERT_EQ(c.Width, 10);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(At(c, x, y), (Rgb{x * 20, y * 40, 3}));
}

// An 8-bit picture is averaged in the colours of its table: the thumbnail
// of the 24-bit picture with the same colours.
TEST(ContactSheetThumbnail, AnEightBitPictureIsAveragedInItsColours) {
    std::vector<plat::RGBQUAD> table;
    for (int i = 0; i < 200; ++i) table.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0});
    auto index = [](int32_t x, int32_t y) { return (x * 3 + y * 5) % 200; };
    TestPicture indexed(250, 190, table, index);
    TestPicture full(250, 190, [&](int32_t x, int32_t y) {
        const plat::RGBQUAD& q = table[size_t(index(x, y))];
        return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
    });
    PixelBlock a, b;
    ASSERT_TRUE(MakeThumbnail(indexed.View(), 64, a));
    ASSERT_TRUE(MakeThumbnail(full.View(), 64, b));
    ASSERT_EQ(a.Width, b.Width);
    ASSERT_EQ(a.Height, b.Height);
    for (int32_t y = 0; y < a.Height; ++y) EXPECT_EQ(std::memcmp(a.Row(y), b.Row(y), size_t(a.Width) * 3), 0) << y;
}

// Thumbnails in order, row by row, each centred in its cell; white around.
TEST(ContactSheet, ThumbnailsAreCentredInTheirCellsInOrder) {
    const Rgb colours[] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    const int32_t sizes[][2] = {{20, 10}, {6, 20}, {20, 20}};
    std::vector<PixelBlock> thumbs(3);
    for (size_t k = 0; k < 3; ++k) {
        TestPicture p(sizes[k][0], sizes[k][1], [&](int32_t, int32_t) { return colours[k]; });
        ASSERT_TRUE(MakeThumbnail(p.View(), 20, thumbs[k]));
    }
    ContactSheetLayout l;
    ASSERT_TRUE(PlanContactSheet(3, 20, 2, l));
    PixelBlock sheet;
    ASSERT_TRUE(BuildContactSheet(thumbs, l, sheet));
    // A thumbnail made for a larger cell, or more thumbnails than cells, is
    // refused rather than written past the sheet.
    PixelBlock big, refused;
    TestPicture large(60, 30, [](int32_t, int32_t) { return Rgb{1, 2, 3}; });
    ASSERT_TRUE(MakeThumbnail(large.View(), 40, big));
    std::vector<PixelBlock> tooLarge;
    tooLarge.push_back(std::move(big));
    EXPECT_FALSE(BuildContactSheet(tooLarge, l, refused));
    ContactSheetLayout one;
    ASSERT_TRUE(PlanContactSheet(1, 20, 2, one));
    EXPECT_FALSE(BuildContactSheet(thumbs, one, refused));
    ASSERT_EQ(sheet.Width, 8 + 2 * 28);
    ASSERT_EQ(sheet.Height, 8 + 2 * 28);
    // Cell 0 at (8, 8) holds 20 x 10 from row 13; cell 1 at (36, 8) holds
    // 6 x 20 from column 43; cell 2 at (8, 36) is filled.
    const int32_t boxes[][4] = {{8, 13, 28, 23}, {43, 8, 49, 28}, {8, 36, 28, 56}};
    for (int32_t y = 0; y < sheet.Height; ++y)
        for (int32_t x = 0; x < sheet.Width; ++x) {
            Rgb want{255, 255, 255};
            for (size_t k = 0; k < 3; ++k)
                if (x >= boxes[k][0] && x < boxes[k][2] && y >= boxes[k][1] && y < boxes[k][3]) want = colours[k];
            ASSERT_EQ(At(sheet, x, y), want) << "sheet pixel (" << x << ", " << y << ")";
        }
}

}  // namespace

// Resizing: nearest neighbour with truncation, colours kept, nothing changed
// when the new block cannot be had.
#include "support/viewer_fixture.h"

using orvik_test::ViewerTest;

namespace {

// Calls ResizeImage directly and compares the picture it leaves with the one MakeImage built. Each
// test pixel encodes its own position, so the result shows which source column and row was picked.
// MakeImage sets the viewer's members by hand, and Pixel depends on them both before and after a
// resize.
class ResizeTest : public ViewerTest {
protected:
    // A one-row-per-value picture: pixel (x, y) of an 8-bit image holds
    // index 16 * y + x; a 24-bit one holds (x, y, 7).
    void MakeImage(int32_t w, int32_t h, bool indexed) {
        int16_t bits = indexed ? 8 : 24;
        InitImageHeader(&viewer->ImageHeader, w, h, bits, indexed ? 256 : 0);
        viewer->ImageWidth = w;
        viewer->ImageHeight = h;
        viewer->HasColorTable = indexed;
        viewer->NumColors = indexed ? 256 : 0;
        // Four bytes a colour: 1024 for the full table, 0 for a 24-bit picture.
        viewer->ColorTableBytes = viewer->NumColors * 4;
        for (int i = 0; i < 256; ++i) viewer->ImageColors[i] = {uint8_t(i), uint8_t(255 - i), 9, 0};
        viewer->RowBytes = RowBytesFor(w, bits);
        // Row size and block size must be in place before AllocateImageBits, which is given no
        // size.
        viewer->ImageBytes = viewer->RowBytes * h;
        ASSERT_EQ(viewer->AllocateImageBits(), 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = Pixel(x, y);
                if (indexed) {
                    // The index is unique only while x and y stay below 16; (2, 3) gives 50.
                    p[0] = uint8_t(16 * y + x);
                } else {
                    p[0] = 7;
                    p[1] = uint8_t(y);
                    p[2] = uint8_t(x);
                }
            }
        viewer->HasImage = 1;
    }
    // Pixel (x, y), rows counted from the top.
    uint8_t* Pixel(int32_t x, int32_t y) {
        return viewer->ImageBits + (viewer->ImageHeight - 1 - y) * viewer->RowBytes + x * (viewer->HasColorTable ? 1 : 3);
    }
};

TEST_F(ResizeTest, PicksColumnsAndRowsByTruncation) {
    struct Case { int32_t from, to; std::vector<int> picked; };
    // New position i takes source i * from / to, cut down. From 2 to 5 that is 0, 0.4, 0.8, 1.2
    // and 1.6, hence 0 0 0 1 1.
    for (const Case& c : {Case{4, 2, {0, 2}}, Case{2, 5, {0, 0, 0, 1, 1}}, Case{3, 3, {0, 1, 2}}}) {
        for (bool indexed : {true, false}) {
            MakeImage(c.from, c.from, indexed);
            ASSERT_EQ(viewer->ResizeImage(c.to, c.to), 1);
            ASSERT_EQ(viewer->ImageWidth, c.to);
            ASSERT_EQ(viewer->ImageHeight, c.to);
            EXPECT_EQ(viewer->RowBytes, RowBytesFor(c.to, indexed ? 8 : 24));
            EXPECT_EQ(viewer->ImageHeader.biWidth, c.to);
            // Rows are picked from the bottom, as they are stored.
            for (int32_t y = 0; y < c.to; ++y)
                for (int32_t x = 0; x < c.to; ++x) {
                    int sx = c.picked[size_t(x)];
                    // The same rule counted from the bottom. Going from 4 to 2, the new top row is
                    // stored row 1, which takes stored row 2, and that is row 1 from the top.
                    int sy = c.from - 1 - c.picked[size_t(c.to - 1 - y)];
                    uint8_t* p = Pixel(x, y);
                    if (indexed)
                        EXPECT_EQ(p[0], 16 * sy + sx) << c.from << "->" << c.to << " at " << x << "," << y;
                    else
                        EXPECT_TRUE(p[2] == sx && p[1] == sy && p[0] == 7) << c.from << "->" << c.to;
                }
            viewer->FreeImageBits();
            viewer->HasImage = 0;
        }
    }
}

TEST_F(ResizeTest, KeepsColoursAndClearsTheSelection) {
    MakeImage(10, 6, true);
    viewer->HasSelection = 1;
    // One side grows and the other shrinks in the same call.
    ASSERT_EQ(viewer->ResizeImage(25, 3), 1);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(viewer->ImageHeader.biClrUsed, 256u);
    EXPECT_EQ(viewer->ImageColors[5], (plat::RGBQUAD{5, 250, 9, 0}));
    EXPECT_EQ(viewer->HasSelection, 0);
}

TEST_F(ResizeTest, ABlockTooLargeLeavesTheImageAsItWas) {
    MakeImage(4, 4, false);
    uint8_t* before = viewer->ImageBits;
    // At three bytes a pixel this comes to about 1.4e19 bytes, more than a signed 64-bit number
    // holds, so a size check that relies on the plain product could be fooled.
    EXPECT_EQ(viewer->ResizeImage(0x7FFFFFFF, 0x7FFFFFFF), 0);
    EXPECT_EQ(viewer->ImageBits, before);
    EXPECT_EQ(viewer->ImageWidth, 4);
    // Calling back() on an empty list is undefined, so this one is asserted.
    ASSERT_FALSE(backend->Prompts.empty());
    EXPECT_EQ(backend->Prompts.back().Text, "Not enough memory for resizing.");
    EXPECT_EQ(backend->Prompts.back().Caption, "Orvik 2.0 Error");
}

}  // namespace

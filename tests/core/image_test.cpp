#include "core/image.h"

#include "support/viewer_fixture.h"

using orvik_test::ViewerTest;

TEST(RowBytes, PadsToFourBytes) {
    struct Case { int32_t width; int16_t bits; int64_t expected; };
    for (Case c : {Case{1, 8, 4}, Case{1, 24, 4}, Case{5, 24, 16}, Case{100, 8, 100}, Case{40000, 24, 120000}})
        EXPECT_EQ(RowBytesFor(c.width, c.bits), c.expected) << c.width << "x" << c.bits;
}

class ImageModelTest : public ViewerTest {};

TEST_F(ImageModelTest, BlockSizeIncludesSlack) {
    viewer->ImageWidth = 100;
    viewer->ImageHeight = 50;
    viewer->RowBytes = RowBytesFor(100, 8);
    viewer->ImageBytes = viewer->RowBytes * 50;
    EXPECT_EQ(viewer->ImageBytes, 5000);
    EXPECT_EQ(viewer->BitsBlockSize(), 5450);
}

TEST_F(ImageModelTest, HugePictureIsRepresentableAndOverflowIsRefused) {
    // 40000 x 20000 at 24 bits is 2.4 GB: its sizes must be exact.
    int64_t row = RowBytesFor(40000, 24);
    EXPECT_EQ(viewer->BitsBlockSizeFor(row * 20000, row, 20000), row * 20000 + 3 * (row + 20000));
    // Sizes that cannot be held are refused, never wrapped.
    EXPECT_EQ(viewer->BitsBlockSizeFor(kBlockTooLarge, 4, 4), kBlockTooLarge);
    viewer->RowBytes = RowBytesFor(0x7FFFFFFF, 24);
    viewer->ImageHeight = 0x7FFFFFFF;
    viewer->ImageBytes = CheckedMul(viewer->RowBytes, viewer->ImageHeight);
    EXPECT_EQ(viewer->AllocateImageBits(), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

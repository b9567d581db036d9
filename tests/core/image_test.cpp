/*
 * Checks how a picture's memory is sized, allocated, described and freed, along with the palette
 * built from its colours. The sizes build on each other: the padded row length gives the image
 * bytes, and these plus a slack of three times row length and height give the block. MakeImage
 * sets those fields on the window in the order AllocateImageBits needs them, and the tests then
 * inspect the block, header or palette. Sizes are 64-bit, and one too large must end in a refusal
 * with a null ImageBits.
 */
#include "core/image.h"

#include "support/viewer_fixture.h"

using orvik_test::ViewerTest;

TEST(RowBytes, PadsToFourBytes) {
    struct Case { int32_t width; int16_t bits; int64_t expected; };
    // A row is rounded up to whole 4-byte units: 5 pixels at 24 bits take 15 bytes and become 16,
    // while 40000 pixels take 120000, already a multiple of 4.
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
    // The slack is 3 * (100 + 50) = 450 bytes on top of the 5000 of the image.
    EXPECT_EQ(viewer->BitsBlockSize(), 5450);
}

TEST_F(ImageModelTest, HugePictureIsRepresentableAndOverflowIsRefused) {
    // 40000 x 20000 at 24 bits is 2.4 GB: its sizes must be exact.
    int64_t row = RowBytesFor(40000, 24);
    // 120000 * 20000 is 2400000000, above the signed 32-bit maximum of 2147483647, and the slack
    // adds another 420000.
    EXPECT_EQ(viewer->BitsBlockSizeFor(row * 20000, row, 20000), row * 20000 + 3 * (row + 20000));
    // Sizes that cannot be held are refused, never wrapped.
    EXPECT_EQ(viewer->BitsBlockSizeFor(kBlockTooLarge, 4, 4), kBlockTooLarge);
    // The row alone is about 6.4 billion bytes; times 2147483647 rows the product passes the
    // signed 64-bit range, so CheckedMul has to catch it before the allocation.
    viewer->RowBytes = RowBytesFor(0x7FFFFFFF, 24);
    viewer->ImageHeight = 0x7FFFFFFF;
    viewer->ImageBytes = CheckedMul(viewer->RowBytes, viewer->ImageHeight);
    EXPECT_EQ(viewer->AllocateImageBits(), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

namespace {

// Gives the window a picture the way a reader does.
void MakeImage(TViewerWindow* v, int32_t width, int32_t height, int16_t bits, int32_t colors) {
    InitImageHeader(&v->ImageHeader, width, height, bits, int16_t(colors));
    v->ImageWidth = width;
    v->ImageHeight = height;
    v->HasColorTable = bits == 8;
    v->NumColors = colors;
    v->ColorTableBytes = colors * 4;
    v->RowBytes = RowBytesFor(width, bits);
    v->ImageBytes = v->RowBytes * height;
    // AllocateImageBits works from the sizes set above, so they come first. A failed ASSERT leaves
    // only this helper, not the calling test, and HasImage then stays unset.
    ASSERT_EQ(v->AllocateImageBits(), 1);
    v->HasImage = 1;
}

}  // namespace

TEST(ImageHeader, InitImageHeaderFillsEveryField) {
    plat::BITMAPINFOHEADER h;
    // A non-zero value planted beforehand shows that the field is really overwritten.
    h.biXPelsPerMeter = 7;
    InitImageHeader(&h, 5, 3, 24);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    // Five pixels at 24 bits pad to 16 bytes a row, and three rows make 48.
    EXPECT_EQ(h.biSizeImage, 48u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biYPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    InitImageHeader(&h, 100, 50, 8, 256);
    EXPECT_EQ(h.biSizeImage, 5000u);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 256u);
    // A picture beyond the header's 32-bit field keeps its size in ImageBytes only.
    InitImageHeader(&h, 40000, 40000, 24);
    // 120000 * 40000 is 4800000000, more than the 4294967295 an unsigned 32-bit field can hold, so
    // 0 is stored instead of a wrapped size.
    EXPECT_EQ(h.biSizeImage, 0u);
}

TEST_F(ImageModelTest, ANewWindowHoldsNoImageAndAFullPalette) {
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    EXPECT_EQ(viewer->LogPalette->palVersion, 0x300);
    EXPECT_EQ(viewer->LogPalette->palNumEntries, 256);
    EXPECT_EQ(viewer->PaletteHandle->Size(), 256);
    // The header and the colour table form one BITMAPINFO.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&viewer->ImageColors[0]),
              reinterpret_cast<const uint8_t*>(&viewer->ImageHeader) + 40);
}

TEST_F(ImageModelTest, TheBlockIsZeroFilledWithItsSlackAndBoundedByTheLimit) {
    MakeImage(viewer, 5, 7, 24, 0);
    int64_t size = viewer->BitsBlockSize();
    // 112 image bytes plus 69 of slack, 181 in all; the loop below checks the slack for zeros too.
    EXPECT_EQ(size, 16 * 7 + 3 * (16 + 7));
    for (int64_t i = 0; i < size; ++i) ASSERT_EQ(viewer->ImageBits[i], 0) << i;
    // The block a bigger picture would need is refused, never allocated short.
    viewer->FreeImageBits();
    viewer->HasImage = 0;
    viewer->ImageBytes = kMaxBlockBytes;
    // A made-up non-null pointer shows that a refused allocation resets ImageBits. It must never
    // be dereferenced or freed, which is why the real block was released first.
    viewer->ImageBits = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(viewer->BitsBlockSize(), kBlockTooLarge);
    EXPECT_EQ(viewer->AllocateImageBits(), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

TEST_F(ImageModelTest, RebuildPaletteCopiesTheUsedColoursAndBlacksTheRest) {
    MakeImage(viewer, 4, 4, 8, 16);
    // The three channels differ so that a swap would show. Colour table entries run blue, green,
    // red and palette entries red, green, blue: entry 15 goes from {15, 16, 17} to {17, 16, 15}.
    // All 256 colours are filled although NumColors is 16, so that entries 16 to 255 turn black
    // only if the rebuild respects the count.
    for (int i = 0; i < 256; ++i) viewer->ImageColors[i] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0};
    viewer->PaletteHandle->MarkRealized();
    EXPECT_EQ(viewer->RebuildPalette(), 1);
    EXPECT_EQ(viewer->LogPalette->palNumEntries, 16);
    EXPECT_EQ(viewer->LogPalette->palVersion, 0x300);
    const auto& entries = viewer->PaletteHandle->Entries();
    ASSERT_EQ(entries.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        plat::PALETTEENTRY expected = i < 16 ? plat::PALETTEENTRY{uint8_t(i + 2), uint8_t(i + 1), uint8_t(i), 0}
                                             : plat::PALETTEENTRY{0, 0, 0, 0};
        EXPECT_EQ(entries[size_t(i)], expected) << i;
        EXPECT_EQ(viewer->LogPalette->palPalEntry[i], expected) << i;
    }
    EXPECT_TRUE(viewer->PaletteHandle->Realized()) << "only \"While focused\" maps the palette afresh";
    viewer->UseSysColors = 1;
    viewer->RebuildPalette();
    EXPECT_FALSE(viewer->PaletteHandle->Realized());
}

TEST_F(ImageModelTest, RebuildPaletteOfA24BitImageChangesNothing) {
    MakeImage(viewer, 4, 4, 24, 0);
    std::vector<plat::PALETTEENTRY> before = viewer->PaletteHandle->Entries();
    // The changed colour would reach the palette if the rebuild ignored HasColorTable, which is 0
    // for 24 bits.
    viewer->ImageColors[0] = {9, 9, 9, 0};
    EXPECT_EQ(viewer->RebuildPalette(), 0);
    EXPECT_EQ(viewer->PaletteHandle->Entries(), before);
    EXPECT_EQ(viewer->LogPalette->palNumEntries, 256);
}

TEST(CopyBytes, CopiesBlocksBeyond64KB) {
    // The destination starts zeroed, so a copy that stops early leaves a visible difference.
    std::vector<uint8_t> src(200000), dst(200000, 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
    EXPECT_EQ(CopyBytes(dst.data(), src.data(), int64_t(src.size())), dst.data());
    EXPECT_EQ(dst, src);
    EXPECT_EQ(CopyBytes(dst.data(), src.data(), 0), dst.data());
}

TEST_F(ImageModelTest, TheWindowFreesItsImageWhenDestroyed) {
    MakeImage(viewer, 300, 200, 24, 0);
    // The fixture's viewer pointer must not be used after this, as the window is gone; the global
    // Viewer is cleared with it.
    app.reset();   // the leak checker of the sanitizer build sees a block left behind
    EXPECT_EQ(Viewer, nullptr);
}

// The image members' helpers: row and block sizes (64-bit, overflow-checked,
// bounded by one limit), the header, the block, the palette.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "core/image_state.h"
#include "core/viewer_host.h"

void (*BeforePictureBlock)(int64_t bytes) = nullptr;

uint8_t* AllocatePixelBlock(int64_t bytes) {
    if (BeforePictureBlock) BeforePictureBlock(bytes);
    if (bytes == kBlockTooLarge || bytes <= 0 || uint64_t(bytes) > SIZE_MAX) return nullptr;
    // calloc maps a large block fresh from the system, already zero and not
    // yet touched. The block is not advised onto large pages: that makes
    // the kernel find (and, with memory fragmented or handed back to a
    // virtual machine's host, make) a free 2 MB page at each first touch.
    // Measured on pictures opened a few seconds apart, the advice doubled
    // the load of a 24-Mpx picture (285 against 138 ms) and stalled an
    // 800-Mpx one by seconds; it gained only when a picture was freed and
    // another loaded at once, as in a benchmark loop. Where large pages are
    // on for every process, the kernel still uses them when it has them.
    return static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
}

int64_t LargestPicturePixels(int16_t megapixels) {
    int64_t wanted = int64_t(megapixels > 0 ? megapixels : kDefaultMaxMegapixels) * 1000000;
    int64_t bytes = kMaxBlockBytes;
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) bytes = std::min(bytes, int64_t(pages) / 2 * pageSize);
    return std::min(wanted, bytes / 3);
}

bool PictureWithinLimit(int64_t width, int64_t height) {
    if (width < 0 || height < 0) return false;
    int64_t limit = LargestPicturePixels(Viewer ? Viewer->MaxMegapixels : kDefaultMaxMegapixels);
    // Each side within the limit first, so that the product cannot overflow.
    return width <= limit && height <= limit && (width == 0 || height <= limit / width);
}

void FreePixelBlock::operator()(uint8_t* block) const { std::free(block); }

int64_t CheckedMul(int64_t a, int64_t b) {
    if (a < 0 || b < 0 || a == kBlockTooLarge || b == kBlockTooLarge) return kBlockTooLarge;
    if (a != 0 && b > std::numeric_limits<int64_t>::max() / 4 / a) return kBlockTooLarge;
    return a * b;
}

int64_t CheckedAdd(int64_t a, int64_t b) {
    if (a < 0 || b < 0 || a == kBlockTooLarge || b == kBlockTooLarge) return kBlockTooLarge;
    if (a > std::numeric_limits<int64_t>::max() / 4 - b) return kBlockTooLarge;
    return a + b;
}

int64_t RowBytesFor(int32_t width, int16_t bits) {
    if (width < 0 || bits < 0) return kBlockTooLarge;
    return ((int64_t(width) * bits + 31) / 32) * 4;
}

void InitImageHeader(plat::BITMAPINFOHEADER* h, int32_t width, int32_t height, int16_t bits, int16_t colorsUsed) {
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = uint16_t(bits);
    h->biCompression = 0;
    // The header's field is 32 bits; a larger picture keeps its true size in ImageBytes.
    int64_t size = CheckedMul(RowBytesFor(width, bits), height);
    h->biSizeImage = size > int64_t(UINT32_MAX) ? 0 : uint32_t(size);
    h->biXPelsPerMeter = 0;
    h->biYPelsPerMeter = 0;
    h->biClrUsed = uint32_t(uint16_t(colorsUsed));
    h->biClrImportant = uint32_t(uint16_t(colorsUsed));
}

void* CopyBytes(void* destination, const void* source, int64_t count) {
    if (count > 0) std::memmove(destination, source, size_t(count));
    return destination;
}

int64_t BitsBlockSizeFor(int64_t imageBytes, int64_t rowBytes, int64_t height) {
    int64_t size = CheckedAdd(imageBytes, CheckedMul(3, CheckedAdd(rowBytes, height)));
    return size > kMaxBlockBytes ? kBlockTooLarge : size;
}

bool PixelBlock::Allocate(int32_t width, int32_t height, int16_t depth) {
    Width = width;
    Height = height;
    Depth = depth;
    RowBytes = RowBytesFor(width, depth);
    ImageBytes = CheckedMul(RowBytes, height);
    Bits.reset(AllocatePixelBlock(BitsBlockSizeFor(ImageBytes, RowBytes, height)));
    return Bits != nullptr;
}

ImageState::~ImageState() {
    blockFaulter_.Stop();
    std::free(ImageBits);
}

int16_t ImageState::AllocateImageBits() {
    // Every reader makes its picture's block here, once the header is read
    // and before the data: the one place where a declared size is refused.
    if (!PictureWithinLimit(ImageWidth, ImageHeight)) {
        ImageBits = nullptr;
        return 0;
    }
    ImageBits = AllocatePixelBlock(BitsBlockSize());
    if (!ImageBits) return 0;
    blockFaulter_.Start(ImageBits, BitsBlockSize());
    return 1;
}

void ImageState::FreeImageBits() {
    blockFaulter_.Stop();
    std::free(ImageBits);
    ImageBits = nullptr;
}

void ImageState::DiscardImage() {
    HasImage = 0;
    CameraOrientation = 0;
    Metadata.Clear();
    PageCount = 0;
    Origin.Clear();
    FreeImageBits();
}

void ImageState::SetImageGeometry(int32_t width, int32_t height, int16_t depth) {
    ImageWidth = width;
    ImageHeight = height;
    HasColorTable = depth == 8 ? 1 : 0;
    RowBytes = RowBytesFor(width, depth);
    ImageBytes = CheckedMul(RowBytes, height);
    // The header's field is 32 bits; a larger picture keeps its true size in ImageBytes.
    ImageHeader.biSizeImage = ImageBytes > int64_t(UINT32_MAX) ? 0 : uint32_t(ImageBytes);
}

void ImageState::SetColorTable(const plat::RGBQUAD* colors, int32_t count) {
    if (count < 0) count = 0;
    if (count > 256) count = 256;
    NumColors = count;
    ColorTableBytes = count * 4;
    if (colors) CopyBytes(ImageColors, colors, ColorTableBytes);
}

void ImageState::TakeBlock(PixelBlock&& block) {
    FreeImageBits();
    ImageBits = block.Bits.release();
    ImageWidth = block.Width;
    ImageHeight = block.Height;
    RowBytes = block.RowBytes;
    ImageBytes = block.ImageBytes;
    InitImageHeader(&ImageHeader, block.Width, block.Height, block.Depth, int16_t(ImageHeader.biClrUsed));
}

ImageView ImageState::View() const {
    ImageView v;
    v.Bits = ImageBits;
    v.Width = ImageWidth;
    v.Height = ImageHeight;
    v.RowBytes = RowBytes;
    v.Depth = HasColorTable ? 8 : 24;
    v.Colors = ImageColors;
    v.NumColors = NumColors;
    return v;
}

int16_t TViewerHost::RebuildPalette() {
    if (!HasColorTable) return 0;
    int32_t n = NumColors < 0 ? 0 : (NumColors > 256 ? 256 : NumColors);
    for (int32_t i = 0; i < 256; ++i) {
        plat::PALETTEENTRY& e = LogPalette->palPalEntry[i];
        if (i < n)
            e = {ImageColors[i].rgbRed, ImageColors[i].rgbGreen, ImageColors[i].rgbBlue, 0};
        else
            e = {0, 0, 0, 0};
    }
    LogPalette->palNumEntries = uint16_t(NumColors);
    LogPalette->palVersion = 0x300;
    PaletteHandle->SetEntries(0, 256, LogPalette->palPalEntry);
    if (UseSysColors == 1) PaletteHandle->Unrealize();
    return 1;
}

int16_t TViewerHost::PrepareRangeLimit() {
    // A second preparation refills the block it already has rather than
    // losing it.
    if (!RangeLimitTable) RangeLimitTable = static_cast<uint8_t*>(std::malloc(768));
    if (!RangeLimitTable) return 0;
    std::memset(RangeLimitTable, 0, 256);
    for (int i = 0; i < 256; ++i) RangeLimitTable[256 + i] = uint8_t(i);
    std::memset(RangeLimitTable + 512, 255, 256);
    RangeLimit = RangeLimitTable + 256;
    return 1;
}

void TViewerHost::FreeRangeLimit() {
    std::free(RangeLimitTable);
    RangeLimitTable = nullptr;
    RangeLimit = nullptr;
}

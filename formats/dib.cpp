// Packed DIBs for the clipboard.
//
// Packing copies the picture's header, colour table and rows (or the rows of
// a rectangle) into one block. The header is made to state what follows it:
// the colour count is the table's length, so a reader that goes by the
// header finds the rows where they are even when the picture's own header
// says otherwise (a picture reduced to fewer colours than its header names).
//
// Unpacking reads a block another program made. Every offset and length is
// computed in 64 bits and checked against the block before a byte is read:
// the table must lie in the block, and so must every row with its padding;
// nothing else is accepted as pixels. Of the variants a block may come in,
// a longer header (the later 108- and 124-byte versions) is skipped, a
// table in front of 24-bit rows (a suggested palette) is skipped, a table
// longer than 256 entries is cut to 256 and the rest skipped, and a
// top-down block is turned over; depths other than 8 and 24 and compressed
// data are refused.
#include "formats/dib.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/bytes.h"

namespace {

constexpr size_t kInfoBytes = 40;

uint32_t SizeField(int64_t bytes) { return bytes > int64_t(UINT32_MAX) ? 0 : uint32_t(bytes); }

// The header of a packed picture: the picture's own, with every field that
// describes the layout made to agree with the block.
void DescribeBlock(plat::BITMAPINFOHEADER& h, int32_t width, int32_t height, int16_t depth, int32_t entries,
                   int64_t bitmapBytes) {
    h.biSize = kInfoBytes;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(depth);
    h.biCompression = 0;
    h.biSizeImage = SizeField(bitmapBytes);
    h.biClrUsed = uint32_t(entries);
    if (h.biClrImportant > uint32_t(entries)) h.biClrImportant = uint32_t(entries);
}

}  // namespace

bool PackDib(const ImageState& image, const DibRegion* region, std::vector<uint8_t>& block) {
    block.clear();
    if (!image.ImageBits) return false;
    const int16_t depth = image.HasColorTable ? 8 : 24;
    const int64_t pixelBytes = depth / 8;
    if (region && (region->Left < 0 || region->Top < 0 || region->Width < 1 || region->Height < 1 ||
                   int64_t(region->Left) + region->Width > image.ImageWidth ||
                   int64_t(region->Top) + region->Height > image.ImageHeight))
        return false;

    const int32_t width = region ? region->Width : image.ImageWidth;
    const int32_t height = region ? region->Height : image.ImageHeight;
    const int64_t rowBytes = region ? RowBytesFor(width, depth) : image.RowBytes;
    const int64_t bitmapBytes = region ? CheckedMul(rowBytes, height) : image.ImageBytes;
    // An 8-bit picture always has a table; one without a count gets the
    // whole table, which is what a count of 0 would tell a reader.
    int32_t entries = 0;
    if (depth == 8) entries = image.NumColors >= 1 && image.NumColors <= 256 ? image.NumColors : 256;
    const int64_t tableBytes = int64_t(entries) * 4;
    const int64_t total = CheckedAdd(int64_t(kInfoBytes) + tableBytes, bitmapBytes);
    if (total == kBlockTooLarge || uint64_t(total) > SIZE_MAX) return false;
    try {
        block.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }

    plat::BITMAPINFOHEADER h = image.ImageHeader;
    if (region) InitImageHeader(&h, width, height, depth, int16_t(image.ImageHeader.biClrUsed));
    DescribeBlock(h, width, height, depth, entries, bitmapBytes);
    std::memcpy(block.data(), &h, kInfoBytes);
    CopyBytes(block.data() + kInfoBytes, image.ImageColors, tableBytes);

    uint8_t* rows = block.data() + kInfoBytes + tableBytes;
    if (!region) {
        CopyBytes(rows, image.ImageBits, bitmapBytes);
        return true;
    }
    // Row r of the picture (from the top) is stored ImageHeight - 1 - r rows
    // up from the bottom; it becomes row r - Top of the block.
    const int64_t span = int64_t(width) * pixelBytes;
    for (int32_t r = region->Top; r < region->Top + height; ++r) {
        const uint8_t* from = image.ImageBits + (int64_t(image.ImageHeight) - 1 - r) * image.RowBytes +
                              int64_t(region->Left) * pixelBytes;
        uint8_t* to = rows + (int64_t(height) - 1 - (r - region->Top)) * rowBytes;
        CopyBytes(to, from, span);
    }
    return true;
}

DibResult UnpackDib(const uint8_t* data, size_t size, ImageState& image) {
    image.DiscardImage();
    if (!data || size < kInfoBytes) return DibResult::Damaged;
    const uint32_t headerBytes = GetLe32(data);
    // A 12-byte core header would put other fields where these are read.
    if (headerBytes < kInfoBytes || headerBytes > size) return DibResult::Damaged;
    const uint16_t depth = GetLe16(data + 14);
    if (depth != 8 && depth != 24) return DibResult::NotEightOr24;
    if (GetLe32(data + 16) != 0) return DibResult::Compressed;

    const int32_t width = int32_t(GetLe32(data + 4));
    const int32_t storedHeight = int32_t(GetLe32(data + 8));
    if (width <= 0 || storedHeight == 0 || storedHeight == INT32_MIN) return DibResult::Damaged;
    const bool topDown = storedHeight < 0;
    const int32_t height = topDown ? -storedHeight : storedHeight;

    // The table: for 8 bits the count the header gives (0 stands for 256);
    // in front of 24-bit rows, as many entries as the header counts.
    const uint32_t counted = GetLe32(data + 32);
    const uint64_t tableEntries = depth == 8 && counted == 0 ? 256 : counted;
    const uint64_t rowsAt = uint64_t(headerBytes) + tableEntries * 4;
    if (rowsAt > size) return DibResult::Damaged;
    const int64_t rowBytes = RowBytesFor(width, int16_t(depth));
    const int64_t imageBytes = CheckedMul(rowBytes, height);
    if (imageBytes == kBlockTooLarge || uint64_t(imageBytes) > size - rowsAt) return DibResult::Damaged;

    const int32_t colors = depth == 8 ? int32_t(std::min<uint64_t>(tableEntries, 256)) : 0;
    plat::BITMAPINFOHEADER& h = image.ImageHeader;
    InitImageHeader(&h, width, height, int16_t(depth), int16_t(colors));
    h.biXPelsPerMeter = int32_t(GetLe32(data + 24));
    h.biYPelsPerMeter = int32_t(GetLe32(data + 28));
    const uint32_t important = GetLe32(data + 36);
    h.biClrImportant = important > uint32_t(colors) ? uint32_t(colors) : important;
    image.SetImageGeometry(width, height, int16_t(depth));
    image.SetColorTable(reinterpret_cast<const plat::RGBQUAD*>(data + headerBytes), colors);

    if (image.BitsBlockSize() == kBlockTooLarge || !image.AllocateImageBits()) return DibResult::OutOfMemory;
    const uint8_t* rows = data + rowsAt;
    if (!topDown) {
        CopyBytes(image.ImageBits, rows, imageBytes);
    } else {
        for (int64_t i = 0; i < height; ++i)
            CopyBytes(image.ImageBits + (height - 1 - i) * rowBytes, rows + i * rowBytes, rowBytes);
    }
    return DibResult::Ok;
}

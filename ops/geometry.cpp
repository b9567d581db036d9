// Geometric operations on the one image. Resizing picks pixels (nearest
// neighbour with truncating arithmetic) and never blends them, so an 8-bit
// picture keeps its colours exactly; the new block is filled completely
// before it replaces the old one, so a failed allocation changes nothing.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/viewer_window.h"

int16_t TViewerWindow::ResizeImage(int32_t width, int32_t height) {
    if (!HasImage || !ImageBits || width < 1 || height < 1) return 0;
    WaitCursor();
    const int16_t bits = HasColorTable ? 8 : 24;
    const int64_t pixelBytes = bits / 8;
    const int64_t newRowBytes = RowBytesFor(width, bits);
    const int64_t newImageBytes = CheckedMul(newRowBytes, height);
    const int64_t blockBytes = BitsBlockSizeFor(newImageBytes, newRowBytes, height);
    uint8_t* block = AllocatePixelBlock(blockBytes);
    if (!block) {
        ArrowCursor();
        ErrorBox(this, "Not enough memory for resizing.");
        return 0;
    }
    // Running sums keep the source row and column without a product per
    // pixel; they are 64-bit because new size x old size can pass 2^31.
    std::vector<int64_t> sourceColumn(static_cast<size_t>(width));
    for (int64_t j = 0, sum = 0; j < width; ++j, sum += ImageWidth) sourceColumn[size_t(j)] = sum / width * pixelBytes;
    for (int64_t i = 0, sum = 0; i < height; ++i, sum += ImageHeight) {
        const uint8_t* src = ImageBits + (sum / height) * RowBytes;
        uint8_t* dst = block + i * newRowBytes;
        if (pixelBytes == 1) {
            for (int32_t j = 0; j < width; ++j) dst[j] = src[sourceColumn[size_t(j)]];
        } else {
            for (int32_t j = 0; j < width; ++j) std::memcpy(dst + 3 * j, src + sourceColumn[size_t(j)], 3);
        }
    }
    FreeImageBits();
    ImageBits = block;
    ImageWidth = width;
    ImageHeight = height;
    RowBytes = newRowBytes;
    ImageBytes = newImageBytes;
    InitImageHeader(&ImageHeader, width, height, bits, int16_t(ImageHeader.biClrUsed));
    HasSelection = 0;
    RestoreMainMenu();
    FitView();
    ArrowCursor();
    return 1;
}

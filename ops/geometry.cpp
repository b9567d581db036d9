#include "ops/geometry.h"

#include <cstring>
#include <vector>

#include "ops/driver.h"

bool ResizeBlock(const ImageView& source, int32_t width, int32_t height, PixelBlock& out) {
    if (width < 1 || height < 1) return false;
    if (!out.Allocate(width, height, source.Depth)) return false;
    const int64_t pixelBytes = source.Depth / 8;
    // Running sums keep the source row and column without a product per
    // pixel; they are 64-bit because new size x old size can pass 2^31.
    std::vector<int64_t> sourceColumn(static_cast<size_t>(width));
    for (int64_t j = 0, sum = 0; j < width; ++j, sum += source.Width) sourceColumn[size_t(j)] = sum / width * pixelBytes;
    int64_t rowSum = 0;
    FillRows(out, [&](uint8_t* dst, int32_t) {
        const uint8_t* src = source.Row(rowSum / height);
        rowSum += source.Height;
        if (pixelBytes == 1) {
            for (int32_t j = 0; j < width; ++j) dst[j] = src[sourceColumn[size_t(j)]];
        } else {
            for (int32_t j = 0; j < width; ++j) std::memcpy(dst + 3 * j, src + sourceColumn[size_t(j)], 3);
        }
    });
    return true;
}

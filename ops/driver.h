// The one driver of the image operations. An operation is a kernel over one
// row of pixels, or over the colour table of an 8-bit picture; the driver
// walks the rows (or the entries) and knows nothing of what the kernel does.
// Operations never touch the window: they take an ImageView or a block and
// give back a block or changed rows, and the command that runs them shows
// the boxes, the cursor and the view.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/image_state.h"
#include "platform/types.h"

// Fills every row of a new block, top of the block (row 0) first:
// kernel(uint8_t* row, int32_t y).
template <class Kernel>
void FillRows(PixelBlock& out, Kernel&& kernel) {
    for (int32_t y = 0; y < out.Height; ++y) kernel(out.Row(y), y);
}

// Fills a new block a band of rows at a time, top of the block first:
// kernel(int32_t firstRow, int32_t endRow). For kernels whose rows each read
// across the source's rows (a rotation reads a column of the old picture for
// every new row): filling a band together lets them read the source in
// tiles that stay in cache instead of walking a whole column per row.
template <class Kernel>
void FillRowBands(PixelBlock& out, int32_t band, Kernel&& kernel) {
    if (band < 1) band = 1;
    for (int64_t y = 0; y < out.Height; y += band) kernel(int32_t(y), int32_t(std::min<int64_t>(out.Height, y + band)));
}

// Changes the rows of a picture in place: kernel(uint8_t* row, int32_t y).
template <class Kernel>
void ForEachRow(uint8_t* bits, int32_t height, int64_t rowBytes, Kernel&& kernel) {
    for (int32_t y = 0; y < height; ++y) kernel(bits + y * rowBytes, y);
}

// Changes the first count entries of a colour table: kernel(plat::RGBQUAD&).
template <class Kernel>
void ForEachColor(plat::RGBQUAD* colors, int32_t count, Kernel&& kernel) {
    for (int32_t i = 0; i < count; ++i) kernel(colors[i]);
}

// A picture put straight into the window, as a reader leaves one: 8-bit with
// `colors` table entries, or 24-bit when `colors` is 0, its pixels and table
// taken from a sample function. Shared by the tests and the fuzz seed maker;
// no test framework needed.
#pragma once

#include <cstdint>

#include "shell/viewer_window.h"

namespace orvik_test {

using SampleFn = uint8_t (*)(int x, int y, int channel);

// The colour table takes its entries from row `paletteRow` of the sample.
// False when the pixel block cannot be had.
inline bool PutSamplePicture(TViewerWindow& v, int32_t w, int32_t h, int32_t colors, SampleFn sample, int paletteRow) {
    if (v.HasImage) v.FreeImageBits();
    v.HasImage = 0;
    int16_t bits = colors ? 8 : 24;
    InitImageHeader(&v.ImageHeader, w, h, bits, int16_t(colors));
    v.ImageWidth = w;
    v.ImageHeight = h;
    v.HasColorTable = colors ? 1 : 0;
    v.NumColors = colors;
    v.ColorTableBytes = 4 * colors;
    v.RowBytes = RowBytesFor(w, bits);
    v.ImageBytes = v.RowBytes * h;
    for (int32_t i = 0; i < colors; ++i)
        v.ImageColors[i] = {sample(i, paletteRow, 0), sample(i, paletteRow, 1), sample(i, paletteRow, 2), 0};
    if (!v.AllocateImageBits()) return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * (colors ? 1 : 3); ++x)
            v.ImageBits[y * v.RowBytes + x] = colors ? uint8_t(sample(x, y, 0) % colors) : sample(x / 3, y, x % 3);
    v.HasImage = 1;
    v.StartHistory();   // as a picture just read: nothing to undo, nothing unsaved
    v.RebuildPalette();
    return true;
}

}  // namespace orvik_test

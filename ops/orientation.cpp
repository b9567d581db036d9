// Each orientation is one mapping from the upright picture's place (r, c),
// rows counted from the top, to the stored picture's (R, C):
//   2  R = r          C = W - 1 - c      mirrored left to right
//   3  R = H - 1 - r  C = W - 1 - c      turned half round
//   4  R = H - 1 - r  C = c              mirrored top to bottom
//   5  R = c          C = r              mirrored along the diagonal
//   6  R = H - 1 - c  C = r              a quarter turn clockwise
//   7  R = H - 1 - c  C = W - 1 - r      mirrored along the other diagonal
//   8  R = c          C = W - 1 - r      a quarter turn counter-clockwise
// Along one upright row either C moves by a pixel (2 to 4) or R by a row
// (5 to 8), so each row of the new block is one walk with a fixed step
// through the stored block, which stores its rows bottom row first.
#include "ops/orientation.h"

#include <cstring>

#include "ops/driver.h"

namespace {

bool ExchangesRowsAndColumns(int16_t orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

int32_t OrientedWidth(const ImageView& source, int16_t orientation) {
    return ExchangesRowsAndColumns(orientation) ? source.Height : source.Width;
}

int32_t OrientedHeight(const ImageView& source, int16_t orientation) {
    return ExchangesRowsAndColumns(orientation) ? source.Width : source.Height;
}

bool OrientBlock(const ImageView& source, int16_t o, PixelBlock& out) {
    if (o < 2 || o > 8 || !source.Bits || source.Width < 1 || source.Height < 1) return false;
    const int32_t W = source.Width, H = source.Height;
    const int32_t outW = OrientedWidth(source, o), outH = OrientedHeight(source, o);
    if (!out.Allocate(outW, outH, source.Depth)) return false;
    const int64_t pixel = source.Depth / 8;
    const bool exchanged = ExchangesRowsAndColumns(o);
    // Whether R (for 2 to 4) or C (for 5 to 8) counts from the far end along
    // the picture's rows, and whether the walk along a row goes backwards.
    const bool rowFromEnd = o == 3 || o == 4 || o == 7 || o == 8;
    const bool walkBack = o == 2 || o == 3 || o == 6 || o == 7;

    FillRows(out, [&](uint8_t* dst, int32_t memoryRow) {
        const int64_t r = outH - 1 - memoryRow;   // the upright row, from the top
        const uint8_t* from;
        int64_t step;
        if (!exchanged) {
            int64_t R = rowFromEnd ? H - 1 - r : r;
            from = source.Row(H - 1 - R) + (walkBack ? (W - 1) * pixel : 0);
            step = walkBack ? -pixel : pixel;
        } else {
            int64_t C = rowFromEnd ? W - 1 - r : r;
            // c = 0 is R = H - 1 (memory row 0) when walking back, R = 0
            // (memory row H - 1) otherwise; each next c is one row further.
            from = source.Row(walkBack ? 0 : H - 1) + C * pixel;
            step = walkBack ? source.RowBytes : -source.RowBytes;
        }
        if (pixel == 1) {
            for (int32_t c = 0; c < outW; ++c, from += step) dst[c] = *from;
        } else {
            for (int32_t c = 0; c < outW; ++c, from += step) std::memcpy(dst + 3 * c, from, 3);
        }
    });
    return true;
}

// Drawing a picture larger or smaller than its pixels, for the view's zoom.
//
// The picture itself is never changed: these routines read its block and
// write the window's surface. Shrinking averages the area of the picture
// that each screen pixel covers (a box filter, pixman's separable
// convolution), so that fine patterns turn into their mean instead of
// aliasing into moire; enlarging repeats pixels (nearest neighbour), so that
// single pixels stay visible as squares, as image editors show them.
//
// A picture shown much smaller than its pixels is drawn from reduced copies
// (each half the one before in each direction, area-averaged), so that a
// screen pixel never reads more than a few source pixels whatever the scale:
// fitting an 800-Mpx picture to a window reads a copy of a few megapixels.
//
// pixman keeps its coordinates in 16.16 fixed point (at most 32767), so each
// drawing takes only the part of its source that the band of rows needs:
// a picture of any width stays inside that range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace plat {

enum class ScaleFilter { Nearest, AreaAverage };

// Pixels to scale from: 8 bits through a table of 0x00RRGGBB colours, 24 bits
// as blue, green, red, or 32 bits as 0x00RRGGBB; rows padded to 4 bytes.
struct ScaleSource {
    const uint8_t* Bits = nullptr;
    int32_t Width = 0, Height = 0;
    size_t RowBytes = 0;
    int BitsPerPixel = 24;
    bool BottomUp = true;               // the first row in memory is the picture's last
    const uint32_t* Table = nullptr;    // 256 colours for 8 bits
};

// Fills dest (inside the surface) with the picture at scale: the surface
// pixel (dest.left + i, dest.top + j) shows the picture around
// (u0 + (i + 0.5) / scale, v0 + (j + 0.5) / scale), in picture pixels
// counted from its top-left corner. Beyond the picture's edges its edge
// pixels repeat; callers keep dest inside the picture's part of the view.
// The rows are split over the machine's cores.
void DrawScaled(Surface& target, const Rect& dest, double scale, double u0, double v0, const ScaleSource& source,
                ScaleFilter filter);

// Reduces source by factor (2 or 4) in each direction into target (resized
// to the sides rounded up): each pixel the exact average of its factor x
// factor block (of the part inside the picture, at the right and bottom
// edges). The same pixels as DrawScaled's box filter at 1 / factor, over
// the rows side by side; written out because pixman's general convolution
// path is several times slower at it (bench/zoom measures both).
void ReduceByBox(const ScaleSource& source, int factor, Surface& target);

// The reduced copies of one picture. Level k is the picture at 1 / 2^k,
// area-averaged, 32 bits a pixel, top row first.
class ReducedCopies {
public:
    // Makes the levels of source down to a longer side of about 256
    // pixels. A picture over kHugePixels skips level 1 (a quarter of its
    // pixels at four bytes each would be as large as the picture itself)
    // and starts at level 2. False when memory ran out (nothing is kept).
    bool Build(const ScaleSource& source);
    void Clear();
    bool Empty() const { return levels_.empty(); }
    // Bytes the copies hold.
    size_t Bytes() const;
    // Draws the picture at scale (a quarter or less) from the smallest copy
    // at or above it, as DrawScaled would from the picture itself; false
    // (nothing drawn) when no copy suits (scales above a quarter).
    bool Draw(Surface& target, const Rect& dest, double scale, double u0, double v0) const;
    // The level a scale is drawn from: 0 (the picture) when no copy suits.
    int LevelFor(double scale) const;

    static constexpr int64_t kHugePixels = int64_t(100) * 1000 * 1000;

private:
    struct Level {
        int K = 0;
        Surface Pixels;
    };
    ScaleSource Describe(const Level& l) const;
    std::vector<Level> levels_;
};

}  // namespace plat

// Pictures for the colour commands' tests: a few known colours as the pixels
// of a 24-bit picture or as the table of an 8-bit one, and a snapshot of
// every byte a colour operation may touch.
#pragma once

#include <cstring>
#include <vector>

#include "support/viewer_fixture.h"

namespace orvik_test {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// depth 24: the colours are the pixels of rows of `width` pixels, top row
// first, with padding bytes of 0xA5. depth 8: they are the colour table and
// pixel i has index i modulo the colour count.
inline void PutColours(TViewerWindow& v, const std::vector<Rgb>& colours, int16_t depth, int32_t width = 0) {
    const int32_t n = int32_t(colours.size());
    if (width == 0) width = n;
    const int32_t height = (n + width - 1) / width;
    if (v.HasImage) v.FreeImageBits();
    v.HasImage = 0;
    v.SetImageGeometry(width, height, depth);
    InitImageHeader(&v.ImageHeader, width, height, depth, int16_t(depth == 8 ? n : 0));
    ASSERT_EQ(v.AllocateImageBits(), 1);
    std::memset(v.ImageBits, 0xA5, size_t(v.ImageBytes));
    if (depth == 8) {
        std::vector<plat::RGBQUAD> table;
        for (const Rgb& c : colours) table.push_back({c.b, c.g, c.r, 0});
        v.SetColorTable(table.data(), n);
        for (int32_t i = 0; i < width * height; ++i) v.ImageBits[(height - 1 - i / width) * v.RowBytes + i % width] = uint8_t(i % n);
    } else {
        v.SetColorTable(nullptr, 0);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* p = v.ImageBits + (height - 1 - i / width) * v.RowBytes + 3 * (i % width);
            p[0] = colours[size_t(i)].b, p[1] = colours[size_t(i)].g, p[2] = colours[size_t(i)].r;
        }
    }
    v.HasImage = 1;
    v.StartHistory();   // as a picture just read: nothing to undo, nothing unsaved
    v.RebuildPalette();
}

// The colours back, in the order PutColours took them.
inline std::vector<Rgb> Colours(const TViewerWindow& v, int32_t n) {
    std::vector<Rgb> out;
    for (int32_t i = 0; i < n; ++i) {
        if (v.HasColorTable) {
            const plat::RGBQUAD& q = v.ImageColors[i];
            out.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
        } else {
            const uint8_t* p =
                v.ImageBits + (v.ImageHeight - 1 - i / v.ImageWidth) * v.RowBytes + 3 * (i % v.ImageWidth);
            out.push_back({p[2], p[1], p[0]});
        }
    }
    return out;
}

// Every byte of the picture: its pixel block and its whole colour table.
struct Snapshot {
    std::vector<uint8_t> bits;
    std::vector<uint8_t> colours;
    int32_t numColors = 0;
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot Take(const TViewerWindow& v) {
    Snapshot s;
    s.bits.assign(v.ImageBits, v.ImageBits + v.ImageBytes);
    const uint8_t* c = reinterpret_cast<const uint8_t*>(v.ImageColors);
    s.colours.assign(c, c + sizeof(v.ImageColors));
    s.numColors = v.NumColors;
    return s;
}

}  // namespace orvik_test

// Just enough PNG to read the corpus's reference renderings: palette, grey
// and RGB(A) pictures of 8 bits or fewer per sample, or 16 bits (brought to
// 8 by v * 255 / 65535, rounded), not interlaced, with their alpha (from an
// alpha channel, or a tRNS chunk of palette or 8-bit RGB pictures). Only for
// comparing pixels in tests; it needs zlib.
#pragma once

#ifdef ORVIK_HAVE_ZLIB

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/viewer_fixture.h"

namespace orvik_test {

// Turns a PNG file into one colour and one alpha value per pixel, so tests can compare a decoded
// picture with it exactly. DecodePng walks the chunks, collecting header, palette, transparency
// and compressed data, then inflates the data in one go, undoes the row filters and converts each
// row's samples. Chunk checksums are not compared. Both vectors grow in step, so index y * width +
// x finds the same pixel in either.
struct PngPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0xRRGGBB, top row first; alpha dropped
    std::vector<uint8_t> alpha;     // beside them: 255 where the picture has none
};

inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Picks whichever of left, above and upper-left lies nearest to a + b - c. Ties must go to a, then
// b, as the encoder did. With a=10, b=20, c=12 the estimate is 18, the distances 8, 2 and 6, so b
// wins.
inline int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// Pixels are appended to `out`, so pass a fresh picture; after false it may be partly filled.
inline bool DecodePng(const std::filesystem::path& path, PngPicture& out) {
    std::vector<uint8_t> d = orvik_test::ReadFile(path);
    if (d.size() < 8) return false;
    int depth = 0, type = -1;
    std::vector<uint8_t> palette, transparent, data;
    for (size_t i = 8; i + 12 <= d.size();) {
        uint32_t n = Be32(&d[i]);
        // The 12 bytes are length, tag and checksum. The loop condition keeps this subtraction
        // from wrapping, and the test keeps c + n inside the file.
        if (n > d.size() - i - 12) return false;
        std::string tag(reinterpret_cast<const char*>(&d[i + 4]), 4);
        const uint8_t* c = &d[i + 8];
        if (tag == "IHDR" && n >= 13) {
            out.width = Be32(c);
            out.height = Be32(c + 4);
            depth = c[8];
            type = c[9];
            if (c[12] != 0) return false;
        } else if (tag == "PLTE") {
            palette.assign(c, c + n);
        } else if (tag == "tRNS") {
            transparent.assign(c, c + n);
        } else if (tag == "IDAT") {
            // The IDAT chunks form a single zlib stream, so they are joined before inflating.
            data.insert(data.end(), c, c + n);
        }
        i += 12 + n;
    }
    int channels = type == 0 || type == 3 ? 1 : type == 2 ? 3 : type == 6 ? 4 : 0;
    // A file without a usable IHDR still has type -1, hence no channels, and stops here.
    if (!channels || depth < 1 || (depth > 8 && depth != 16) || out.width > 65536 || out.height > 65536) return false;
    // Rows are padded to whole bytes: 10 one-bit pixels take 2.
    size_t stride = (size_t(out.width) * channels * depth + 7) / 8;
    size_t bpp = std::max<size_t>(1, size_t(channels) * depth / 8);
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, data.data(), uLong(data.size())) != Z_OK || rawSize != raw.size()) return false;
    std::vector<uint8_t> prev(stride, 0), line(stride);
    for (uint32_t y = 0; y < out.height; ++y) {
        // Each inflated row starts with its filter number.
        const uint8_t* src = &raw[y * (stride + 1)];
        for (size_t x = 0; x < stride; ++x) {
            int a = x >= bpp ? line[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
            int pred = src[0] == 1 ? a : src[0] == 2 ? b : src[0] == 3 ? (a + b) / 2 : src[0] == 4 ? Paeth(a, b, c) : 0;
            // `a` reads bytes already restored in this row, so x must run left to right.
            line[x] = uint8_t(src[1 + x] + pred);
        }
        for (uint32_t x = 0; x < out.width; ++x) {
            unsigned sample = depth == 16 ? unsigned(line[2 * x] << 8 | line[2 * x + 1]) : line[x * depth / 8];
            // Leftmost pixels sit in the high bits: at depth 2, x=2 shifts 0x1B by 2 and masks to
            // 2.
            if (depth < 8) sample = (sample >> (8 - depth - (x * depth) % 8)) & ((1u << depth) - 1);
            if (type == 3) {
                if (3 * sample + 2 >= palette.size()) return false;
                const uint8_t* p = &palette[3 * sample];
                out.pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                // tRNS may be shorter than the palette; the remaining entries are opaque.
                out.alpha.push_back(sample < transparent.size() ? transparent[sample] : 255);
                continue;
            } else if (type == 2 && depth == 8 && transparent.size() == 6) {
                // The one colour the tRNS chunk makes transparent.
                const uint8_t* p = &line[x * 3];
                out.pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                // tRNS holds 16-bit samples, so the low bytes are at 1, 3 and 5.
                bool clear = p[0] == transparent[1] && p[1] == transparent[3] && p[2] == transparent[5];
                out.alpha.push_back(clear ? 0 : 255);
                continue;
            } else if (type == 0) {
                unsigned v = sample * 255 / ((1u << depth) - 1);
                out.pixels.push_back(v << 16 | v << 8 | v);
            } else if (depth == 16) {
                const uint8_t* p = &line[x * size_t(channels) * 2];
                // Adding half the divisor rounds to nearest: 0x8000 becomes 128, not 127.
                auto eight = [](const uint8_t* s) { return (uint32_t(s[0] << 8 | s[1]) * 255 + 32767) / 65535; };
                out.pixels.push_back(eight(p) << 16 | eight(p + 2) << 8 | eight(p + 4));
                out.alpha.push_back(channels == 4 ? uint8_t(eight(p + 6)) : 255);
                continue;
            } else {
                const uint8_t* p = &line[x * size_t(channels)];
                out.pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                out.alpha.push_back(channels == 4 ? p[3] : 255);
                continue;
            }
            // Only grey pixels get here; the other branches have pushed their own alpha.
            out.alpha.push_back(255);
        }
        prev = line;
    }
    return true;
}

}  // namespace orvik_test

#endif

// Rows that a format library has decoded, on their way into the picture.
// The readers built on libraries (WebP, TIFF, HEIF, JPEG XL) all get whole
// rows of 8-bit samples from them, top row first, in one of a few layouts;
// this turns such a row into a row of the picture the way the other readers
// would have: transparency composited over white, and true colour kept at 24
// bits or, with `Read8Bit`, brought to 8 bits through the colour cube.
#pragma once

#include <cstdint>

#include <cstddef>
#include <string>

#include "core/bytes.h"
#include "platform/types.h"

// The whole of a file in memory, for the libraries that decode from memory.
enum class WholeFile { Read, CantOpen, OutOfMemory, ShortRead };
WholeFile ReadWholeFile(const std::string& path, RowBuffer& bytes, size_t& size);

enum class LibraryLayout {
    Bgr,
    Rgb,
    Bgra,
    Rgba,
    // Red, green, blue and alpha with the colours already multiplied by
    // the alpha (libtiff's raster).
    RgbaPremultiplied,
};

// c composited over white with alpha a, rounded: 255 - round(a * (255 - c) / 255).
inline uint8_t OverWhite(unsigned c, unsigned a) {
    unsigned t = a * (255 - c) + 128;
    return uint8_t(255 - ((t + (t >> 8)) >> 8));
}

class LibraryRows {
public:
    // Makes the empty picture of width x height: 24 bits, or 8 bits through
    // the colour cube when `Read8Bit` is on. The header is checked against
    // the largest-picture limit before anything is allocated. False (and
    // nothing held) when the picture cannot be had; the caller reports it.
    bool BeginTrueColor(int32_t width, int32_t height);
    // Makes an 8-bit picture with the count colours given, whatever
    // `Read8Bit` says: it loses nothing.
    bool BeginIndexed(int32_t width, int32_t height, const plat::RGBQUAD* colors, int32_t count);

    // Row y, counted from the top, as the library gave it.
    void PutRow(int32_t y, const uint8_t* in, LibraryLayout layout);
    // Row y of an indexed picture: one colour index per pixel.
    void PutIndexRow(int32_t y, const uint8_t* indexes);
    // Where row y (from the top) of a 24-bit picture lies, for a library
    // that writes blue, green, red itself; null when the rows go through
    // the cube.
    uint8_t* DirectRow(int32_t y) const;

    // Finishes the cube and frees the row buffer; on every way out.
    void Release();

private:
    bool reducing_ = false;
    RowBuffer cubeRow_;
};

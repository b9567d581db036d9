// Packed device-independent bitmaps, the clipboard's form of a picture: a
// BITMAPINFOHEADER, the colour table, then the rows, bottom row first, each
// padded to 4 bytes. The picture in memory is already such a DIB, so packing
// is a copy; unpacking takes a block from another program and trusts none of
// its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image_state.h"

// A rectangle of the picture, its rows counted from the top.
struct DibRegion {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// Packs the whole picture, or the region of it (which must lie inside it),
// into block: header, NumColors table entries for an 8-bit picture, rows.
// The header states the table and the rows that follow it. False when the
// block cannot be had.
bool PackDib(const ImageState& image, const DibRegion* region, std::vector<uint8_t>& block);

enum class DibResult {
    Ok,
    NotEightOr24,   // a depth other than 8 or 24 bits per pixel
    Compressed,     // run-length or bit-field data
    Damaged,        // a header, table or rows that the block does not hold
    OutOfMemory,    // the picture is larger than a block may be, or none can be had
};

// Makes the block the picture: 8 bits with the block's colour table (at most
// 256 entries, 256 when the header says 0) or 24 bits, the rows copied and a
// top-down block turned the right way up. A header longer than 40 bytes and
// a table in front of 24-bit rows are skipped; the header the picture keeps
// is a plain 40-byte one with the block's resolutions. The old picture is
// discarded first; after a failure the picture holds nothing.
DibResult UnpackDib(const uint8_t* data, size_t size, ImageState& image);

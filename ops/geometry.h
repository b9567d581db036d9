// Geometric operations: mirror, turn, cut out and resize the picture. Flips
// change the rows in place; the others take a view of the picture and make
// a new block, complete before it replaces the old one, so that a failed
// allocation changes nothing. All of them treat a pixel as 1 or 3 bytes and
// never look at the colour table: an 8-bit picture keeps its colours.
//
// Rows are as the picture stores them, bottom row first in memory; "picture
// rows" are counted from the top.
#pragma once

#include <cstdint>

#include "core/image_state.h"

// Mirrors the picture top to bottom in place, swapping rows through a
// one-row buffer; the middle row of an odd height stays. False (and the
// picture unchanged) when the buffer cannot be had.
bool FlipRowsVertical(uint8_t* bits, int32_t height, int64_t rowBytes);

// Mirrors every row left to right in place (depth 8 or 24); the middle
// column of an odd width stays. Needs no memory.
void FlipRowsHorizontal(uint8_t* bits, int32_t width, int32_t height, int64_t rowBytes, int16_t depth);

// Turns the picture by 90 degrees into a new block of height x width. In
// picture coordinates, clockwise: new(r, c) = old(oldHeight - 1 - c, r);
// counter-clockwise: new(r, c) = old(c, oldWidth - 1 - r). False when the
// block cannot be had.
bool RotateBlock(const ImageView& source, bool clockwise, PixelBlock& out);

// The width x height rectangle whose top-left pixel is (left, top), top
// counted in picture rows from the top, as a new block. The rectangle must
// lie inside the picture; false when it does not or the block cannot be had.
bool CropBlock(const ImageView& source, int32_t left, int32_t top, int32_t width, int32_t height, PixelBlock& out);

// Nearest neighbour with truncating arithmetic: pixels are picked, never
// blended, so an 8-bit picture keeps its colours exactly. False when the
// block cannot be had.
bool ResizeBlock(const ImageView& source, int32_t width, int32_t height, PixelBlock& out);

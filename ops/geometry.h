// Geometric operations: each takes a view of the picture and makes a new
// block, complete before it replaces the old one, so that a failed
// allocation changes nothing.
#pragma once

#include <cstdint>

#include "core/image_state.h"

// Nearest neighbour with truncating arithmetic: pixels are picked, never
// blended, so an 8-bit picture keeps its colours exactly. False when the
// block cannot be had.
bool ResizeBlock(const ImageView& source, int32_t width, int32_t height, PixelBlock& out);

// Turning a camera's photo upright: the eight orientations of the Exif
// standard (1 as stored; 2 to 4 mirrored or turned half round; 5 to 8 with
// rows and columns exchanged, including the quarter turns 6 and 8 of a
// phone held upright). Kept apart from the Edit menu's flips and rotations:
// one mapping covers all eight, and the loading command is its only user.
#pragma once

#include <cstdint>

#include "core/image_state.h"

// The width and height the picture has once turned upright.
int32_t OrientedWidth(const ImageView& source, int16_t orientation);
int32_t OrientedHeight(const ImageView& source, int16_t orientation);

// A new block with the picture as the camera held it: for orientation o the
// stored picture's pixel that the Exif standard puts at each place, rows
// counted from the top. Pixels are moved, never blended, so an 8-bit
// picture keeps its colour table. False (and no block) for an orientation
// outside 2 to 8, or when the block cannot be had.
bool OrientBlock(const ImageView& source, int16_t orientation, PixelBlock& out);

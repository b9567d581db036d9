// The two one-step colour commands' operations, both through the YCbCr
// tables (ops/ycbcr.h): grayscale keeps the luminance, the negative inverts
// it and keeps the colour differences, so it is not the per-channel
// complement (pure red becomes (255, 103, 102)).
#pragma once

#include <cstdint>

#include "ops/driver.h"

// R = G = B = (19595 R + 38470 G + 7471 B + 32768) >> 16. Needs the forward table.
void GrayColors(const ImageView& from, const ColorTarget& to);
// Y becomes 255 - Y, Cb and Cr stay. Needs both tables and the range limit.
void NegativeColors(const ImageView& from, const ColorTarget& to, const uint8_t* rangeLimit);

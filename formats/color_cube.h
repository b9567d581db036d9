// The fixed 8 x 8 x 4 colour cube with serpentine Floyd-Steinberg error
// diffusion, used to bring 24-bit rows down to 256 colours.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Builds the map into colorTable (256 entries), sets count to 256 and
// prepares for rows of width pixels. 0 on success, 1 on failure (everything
// allocated is released again; the caller reports it).
int16_t StartColorCube(int32_t width, plat::RGBQUAD* colorTable, int32_t& count);
// Maps one row: inRow has 3 bytes per pixel (blue, green, red), outRow gets
// one colour-map index per pixel.
void QuantizeRow(uint8_t* outRow, const uint8_t* inRow);
void FinishColorCube();

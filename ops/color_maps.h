// Per-channel colour operations: each channel value goes through a table of
// 256 entries. The three shared maps are what contrast, gamma and the RGB
// curves write and what "apply the colour maps" reads; colour balance is the
// same kind of operation with its tables made from three offsets.
//
// Every operation here reads a view (the adjustment dialogs' backup, or the
// picture itself) and writes a ColorTarget of the same layout, so repeated
// previews from one backup never accumulate.
#pragma once

#include <cstdint>

#include "ops/driver.h"

// Entry v is the new value of a channel whose old value is v; only the low
// 8 bits of an entry count.
extern uint16_t RedMap[256];
extern uint16_t GreenMap[256];
extern uint16_t BlueMap[256];

// Each channel of each entry or pixel through its map (low 8 bits).
void MapThroughTables(const ImageView& from, const ColorTarget& to, const uint16_t* red, const uint16_t* green,
                      const uint16_t* blue);

// Each channel plus its offset, clamped to 0..255.
void BalanceColors(const ImageView& from, const ColorTarget& to, int16_t red, int16_t green, int16_t blue);

// The contrast curve of a level from -64 (everything 128) through 0 (no
// change) to 64 (a threshold at 128), in 32-bit arithmetic with truncating
// division. Levels outside -64..64 are taken as the nearest end.
void BuildContrastCurve(int16_t level, uint16_t curve[256]);

// The exponent base of a gamma scroll position: (position + 100) / 100 in
// single precision; positions are taken within -99..300 (0.01 to 4.00).
float GammaOf(int16_t position);
// One value of an 8-bit picture's colour table: pow(v / 255, 1 / gamma)
// scaled to 0..255 and rounded, in double precision.
uint8_t GammaValue(uint8_t v, float gamma);
// The map of a 24-bit picture: the same formula with i / 255 and 1 / gamma
// rounded to single precision first, at most 255.
void BuildGammaMap(float gamma, uint16_t map[256]);
// The colour-table form of gamma correction: each channel by GammaValue
// with its own gamma. Only for 8-bit pictures; true colour goes through
// BuildGammaMap and MapThroughTables.
void GammaColorTable(const ImageView& from, const ColorTarget& to, float red, float green, float blue);

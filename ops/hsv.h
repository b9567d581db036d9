// The integer hexcone model: hue in degrees 0..359, saturation and value
// 0..255, computed in 8- and 16-bit integer arithmetic with the rounding the
// adjustment has always had, and the HSV adjustment built on it.
//
// The model loses a little on the way back: pure red (0, 255, 255) returns
// as (255, 1, 1), so even an adjustment with every offset 0 changes some
// colours.
#pragma once

#include <cstdint>

#include "ops/driver.h"

// R = G = B gives (0, 0, that level). Otherwise value = max, saturation =
// 256 delta / max rounded (256 becomes 255), hue from the channel that is
// largest (red, then green, then blue) and the difference of the other two.
void RGBToHSV(uint8_t red, uint8_t green, uint8_t blue, int16_t& hue, uint8_t& saturation, uint8_t& value);
// hue in 0..359 (others are taken modulo 360).
void HSVToRGB(uint8_t value, uint8_t saturation, int16_t hue, uint8_t& red, uint8_t& green, uint8_t& blue);

// The adjustment of one triple: the hue offset wraps by 359 (not 360) when it
// leaves 0..359; saturation and value either move by their offsets or, when
// proportional, by the offset's share (in 256ths) of the room below
// (negative offsets) or above (positive ones); both are clamped to 0..255.
// Offsets of 0 leave their component alone; a hue offset beyond -359..359
// (the dialog's range) is taken as the nearest end.
int16_t ShiftHue(int16_t hue, int16_t dh);
uint8_t ShiftLevel(uint8_t level, int16_t delta, bool proportional);

// Each entry or pixel to HSV, shifted, and back. Black pixels of a 24-bit
// picture are copied unchanged; the entries of a colour table are always
// converted, so a black entry does change.
void AdjustHSV(const ImageView& from, const ColorTarget& to, int16_t dh, int16_t ds, int16_t dv, bool proportSat,
               bool proportVal);

// The image model's free helpers and the one limit on pixel blocks.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The largest pixel block the program allocates; larger pictures are refused
// as out of memory. Builds for fuzzing lower it.
#ifndef ORVIK_MAX_BLOCK_BYTES
#define ORVIK_MAX_BLOCK_BYTES (int64_t(8) << 30)
#endif
constexpr int64_t kMaxBlockBytes = ORVIK_MAX_BLOCK_BYTES;
// Returned by size computations that overflow or exceed the limit.
constexpr int64_t kBlockTooLarge = INT64_MAX;

// The largest picture a reader builds, in pixels, for a limit of megapixels
// millions (the MaxMegapixels option; 0 or less means the default 1000): never
// more than a 24-bit picture that fits in half the machine's memory or in
// the block limit. A picture declared larger is refused from its header,
// before its block or anything sized by it exists, as out of memory.
constexpr int16_t kDefaultMaxMegapixels = 1000;
int64_t LargestPicturePixels(int16_t megapixels);
// True when a picture of width x height is within the limit the options
// set now.
bool PictureWithinLimit(int64_t width, int64_t height);

// Bytes per row padded to 4: ((width * bits + 31) / 32) * 4, computed in 64
// bits; kBlockTooLarge for negative or absurd inputs.
int64_t RowBytesFor(int32_t width, int16_t bits);
void InitImageHeader(plat::BITMAPINFOHEADER* header, int32_t width, int32_t height, int16_t bits, int16_t colorsUsed = 0);
void* CopyBytes(void* destination, const void* source, int64_t count);

// A zero-filled block of bytes for pixels, released with std::free; nullptr
// when it cannot be had. Large blocks are backed by large pages where the
// system offers them, which saves most of the cost of first touching them.
uint8_t* AllocatePixelBlock(int64_t bytes);
// Run first by every AllocatePixelBlock on any thread, with the size wanted:
// the viewer gives back the pictures it decoded ahead of the user there
// (batch/preload.h), so that a picture read or an edit gets their memory.
// Null by default.
extern void (*BeforePictureBlock)(int64_t bytes);
struct FreePixelBlock {
    void operator()(uint8_t* block) const;
};

// Overflow-checked size arithmetic: kBlockTooLarge when the result would not
// fit or an input is negative or already too large.
int64_t CheckedMul(int64_t a, int64_t b);
int64_t CheckedAdd(int64_t a, int64_t b);

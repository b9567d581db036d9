// The fixed colour cube: 8 levels of red, 8 of green and 4 of blue, 256
// colours that do not depend on the picture, so a true-colour picture is
// mapped in one pass, row by row, while it is read. Floyd-Steinberg error
// diffusion runs in serpentine order (even rows left to right, odd rows right
// to left, counting the calls), with one row of errors per channel and
// direction. Also the range-limit table that clamps -256..511 to 0..255.
//
// One use at a time: the state is this file's own. The error arrays come
// from calloc, so a very wide picture costs address space, not touched
// memory, until its rows actually arrive.
#include "formats/color_cube.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/viewer_host.h"

namespace {

struct Channel {
    int levels;       // 8, 8, 4
    int blockSize;    // distance between entries of neighbouring levels: 32, 4, 1
    int pixelByte;    // where the channel sits in a blue, green, red pixel
};
constexpr Channel kChannels[3] = {{8, 32, 2}, {8, 4, 1}, {4, 1, 0}};   // red, green, blue

// What the diffusion needs of one input value plus its carried error, in
// one look-up: the channel's part of the colour-map index, the error left
// after mapping, and the 7/16 share's numerator. One look-up where there
// were three is what makes the walk fast: each pixel waits on the last.
struct Mapping {
    int16_t carry;   // 7 * error
    int8_t error;    // within +-43: half a level's spacing
    uint8_t code;    // level * block size
};
// Indexes -256..511, as the range-limit table's: the carried error of a
// pixel never exceeds the spacing of its channel's levels.
constexpr int kMappingOffset = 256;
constexpr int kMappingEntries = 768;

struct CubeState {
    bool started = false;
    plat::RGBQUAD* map = nullptr;
    int32_t width = 0;
    uint8_t* index[3] = {};       // value -> level * block size
    uint8_t value[3][256] = {};   // value -> the output value of its level
    Mapping mapping[3][kMappingEntries] = {};   // value + error -> what the diffusion needs
    int16_t* evenErrors[3] = {};  // width + 2 entries each
    int16_t* oddErrors[3] = {};
    bool oddRow = false;
};
// The cube of the read under way on this thread: made by StartColorCube,
// gone with FinishColorCube.
thread_local std::unique_ptr<CubeState> Cube;

int OutputValue(int level, int levels) {
    int m = levels - 1;
    return (level * 255 + m / 2) / m;
}

int LargestInput(int level, int levels) {
    int m = levels - 1;
    return ((2 * level + 1) * 255 + m) / (2 * m);
}

uint8_t& ChannelOf(plat::RGBQUAD& entry, int c) {
    return c == 0 ? entry.rgbRed : (c == 1 ? entry.rgbGreen : entry.rgbBlue);
}

void BuildMapAndIndexes() {
    for (int c = 0; c < 3; ++c) {
        const Channel& ch = kChannels[c];
        int span = ch.blockSize * ch.levels;   // the entries one cycle of levels covers
        for (int e = 0; e < 256; ++e)
            ChannelOf(Cube->map[e], c) = uint8_t(OutputValue((e % span) / ch.blockSize, ch.levels));
        int level = 0;
        for (int v = 0; v < 256; ++v) {
            while (v > LargestInput(level, ch.levels)) ++level;
            Cube->index[c][v] = uint8_t(level * ch.blockSize);
            Cube->value[c][v] = uint8_t(OutputValue(level, ch.levels));
        }
    }
}

// Composes the range limit, the index table and the error of the level's
// output value into one table per channel.
void BuildMappings(const uint8_t* limit) {
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < kMappingEntries; ++i) {
            int v = limit[i - kMappingOffset];
            int err = v - Cube->value[c][v];
            Cube->mapping[c][i] = Mapping{int16_t(7 * err), int8_t(err), Cube->index[c][v]};
        }
    }
}

int16_t* AllocateErrors(int32_t width) {
    // width + 2 entries; calloc checks the product itself.
    return static_cast<int16_t*>(std::calloc(size_t(width) + 2, sizeof(int16_t)));
}

// The diffusion of one channel along a row. Each channel's error depends on
// its own level only (the colour-map entry's channel c is the output value of
// the level of c, whatever the other channels' levels), so the three
// channels run side by side in one walk over the row, and the error sums
// travel in registers: the next-row entry under a pixel is complete once
// its right-hand neighbour (in walking order) is done, and is stored then.
//
// this-row errors are read upwards from entry 1; next-row errors are written
// downwards from entry width, in the order in which the next row, running
// the other way, reads them.
struct Diffusion {
    const int16_t* thisErr;   // entry for the pixel at hand
    int16_t* nextErr;         // next-row entry under the pixel at hand
    const Mapping* mapping;   // at value 0
    int carry = 0;            // 7/16 of the last error, for the pixel at hand
    int below = 0;            // the entry under the last pixel, without its right neighbour's share
    int last = 0;             // the last error, for the entry under the pixel at hand

    // The level part of the code for input byte in, and the error spread on.
    inline int Step(int in) {
        int e = (*thisErr++ + carry + 8) >> 4;   // arithmetic: rounds toward minus infinity
        const Mapping m = mapping[in + e];
        int err = m.error;
        nextErr[1] = int16_t(below + 3 * err);
        below = last + 5 * err;
        last = err;
        carry = m.carry;
        --nextErr;
        return m.code;
    }
    void Finish() {
        nextErr[1] = int16_t(below);
        nextErr[0] = int16_t(last);
    }
};

void QuantizeRowIn(uint8_t* outRow, const uint8_t* inRow, bool odd) {
    const int32_t width = Cube->width;
    if (width <= 0) return;
    Diffusion ch[3];
    for (int c = 0; c < 3; ++c) {
        ch[c].thisErr = (odd ? Cube->oddErrors[c] : Cube->evenErrors[c]) + 1;
        ch[c].nextErr = (odd ? Cube->evenErrors[c] : Cube->oddErrors[c]) + width;
        ch[c].mapping = Cube->mapping[c] + kMappingOffset;
    }
    Diffusion r = ch[0], g = ch[1], b = ch[2];
    if (!odd) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* px = inRow + 3 * int64_t(x);
            outRow[x] = uint8_t(r.Step(px[2]) + g.Step(px[1]) + b.Step(px[0]));
        }
    } else {
        for (int32_t x = width - 1; x >= 0; --x) {
            const uint8_t* px = inRow + 3 * int64_t(x);
            outRow[x] = uint8_t(r.Step(px[2]) + g.Step(px[1]) + b.Step(px[0]));
        }
    }
    r.Finish();
    g.Finish();
    b.Finish();
}

}  // namespace

int16_t StartColorCube(int32_t width, plat::RGBQUAD* colorTable, int32_t& count) {
    FinishColorCube();   // a start never leaks a previous, unfinished use
    Cube = std::make_unique<CubeState>();
    Cube->started = true;
    if (width < 0) {
        FinishColorCube();
        return 1;
    }
    for (uint8_t*& table : Cube->index) {
        table = static_cast<uint8_t*>(std::malloc(256));
        if (!table) {
            FinishColorCube();
            return 1;
        }
    }
    Cube->map = colorTable;
    count = 256;
    BuildMapAndIndexes();
    Cube->width = width;
    for (int c = 0; c < 3; ++c) {
        Cube->evenErrors[c] = AllocateErrors(width);
        Cube->oddErrors[c] = AllocateErrors(width);
        if (!Cube->evenErrors[c] || !Cube->oddErrors[c]) {
            FinishColorCube();
            return 1;
        }
    }
    Cube->oddRow = false;
    if (!Viewer->PrepareRangeLimit()) {
        FinishColorCube();
        return 1;
    }
    BuildMappings(Viewer->RangeLimit);
    return 0;
}

void QuantizeRow(uint8_t* outRow, const uint8_t* inRow) {
    if (!Cube || !Cube->started) return;
    QuantizeRowIn(outRow, inRow, Cube->oddRow);
    Cube->oddRow = !Cube->oddRow;
}

void FinishColorCube() {
    if (!Cube || !Cube->started) return;
    for (int c = 0; c < 3; ++c) {
        std::free(Cube->index[c]);
        std::free(Cube->evenErrors[c]);
        std::free(Cube->oddErrors[c]);
    }
    Viewer->FreeRangeLimit();
    Cube.reset();
}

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

#include "shell/viewer_window.h"

namespace {

struct Channel {
    int levels;       // 8, 8, 4
    int blockSize;    // distance between entries of neighbouring levels: 32, 4, 1
    int pixelByte;    // where the channel sits in a blue, green, red pixel
};
constexpr Channel kChannels[3] = {{8, 32, 2}, {8, 4, 1}, {4, 1, 0}};   // red, green, blue

struct CubeState {
    bool started = false;
    plat::RGBQUAD* map = nullptr;
    int32_t width = 0;
    uint8_t* index[3] = {};       // value -> level * block size
    int16_t* evenErrors[3] = {};  // width + 2 entries each
    int16_t* oddErrors[3] = {};
    bool oddRow = false;
};
CubeState Cube;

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
            ChannelOf(Cube.map[e], c) = uint8_t(OutputValue((e % span) / ch.blockSize, ch.levels));
        int level = 0;
        for (int v = 0; v < 256; ++v) {
            while (v > LargestInput(level, ch.levels)) ++level;
            Cube.index[c][v] = uint8_t(level * ch.blockSize);
        }
    }
}

int16_t* AllocateErrors(int32_t width) {
    // width + 2 entries; calloc checks the product itself.
    return static_cast<int16_t*>(std::calloc(size_t(width) + 2, sizeof(int16_t)));
}

// One channel of one row. this-row errors are read upwards from entry 1;
// next-row errors are written downwards from entry width, in the order in
// which the next row, running the other way, reads them.
void DiffuseChannel(int c, uint8_t* outRow, const uint8_t* inRow) {
    const int32_t width = Cube.width;
    const uint8_t* limit = Viewer->RangeLimit;
    const uint8_t* index = Cube.index[c];
    int16_t* thisErr = (Cube.oddRow ? Cube.oddErrors[c] : Cube.evenErrors[c]) + 1;
    int16_t* nextErr = (Cube.oddRow ? Cube.evenErrors[c] : Cube.oddErrors[c]) + width;
    const uint8_t* in = inRow + kChannels[c].pixelByte;
    uint8_t* out = outRow;
    int inStep = 3, outStep = 1;
    if (Cube.oddRow) {
        in += int64_t(width - 1) * 3;
        out += width - 1;
        inStep = -3;
        outStep = -1;
    }
    nextErr[0] = 0;
    for (int32_t x = 0; x < width; ++x) {
        int e = (thisErr[0] + 8) >> 4;   // arithmetic: rounds toward minus infinity
        int v = limit[*in + e];
        int code = *out + index[v];
        *out = uint8_t(code);
        int err = v - ChannelOf(Cube.map[code], c);
        nextErr[-1] = int16_t(err);
        nextErr[1] = int16_t(nextErr[1] + 3 * err);
        nextErr[0] = int16_t(nextErr[0] + 5 * err);
        thisErr[1] = int16_t(thisErr[1] + 7 * err);
        in += inStep;
        out += outStep;
        ++thisErr;
        --nextErr;
    }
}

}  // namespace

int16_t StartColorCube(int32_t width, plat::RGBQUAD* colorTable, int32_t& count) {
    FinishColorCube();   // a start never leaks a previous, unfinished use
    Cube = CubeState{};
    Cube.started = true;
    if (width < 0) {
        FinishColorCube();
        return 1;
    }
    for (uint8_t*& table : Cube.index) {
        table = static_cast<uint8_t*>(std::malloc(256));
        if (!table) {
            FinishColorCube();
            return 1;
        }
    }
    Cube.map = colorTable;
    count = 256;
    BuildMapAndIndexes();
    Cube.width = width;
    for (int c = 0; c < 3; ++c) {
        Cube.evenErrors[c] = AllocateErrors(width);
        Cube.oddErrors[c] = AllocateErrors(width);
        if (!Cube.evenErrors[c] || !Cube.oddErrors[c]) {
            FinishColorCube();
            return 1;
        }
    }
    Cube.oddRow = false;
    if (!Viewer->PrepareRangeLimit()) {
        FinishColorCube();
        return 1;
    }
    return 0;
}

void QuantizeRow(uint8_t* outRow, const uint8_t* inRow) {
    if (!Cube.started) return;
    std::memset(outRow, 0, size_t(Cube.width));
    for (int c = 0; c < 3; ++c) DiffuseChannel(c, outRow, inRow);
    Cube.oddRow = !Cube.oddRow;
}

void FinishColorCube() {
    if (!Cube.started) return;
    for (int c = 0; c < 3; ++c) {
        std::free(Cube.index[c]);
        std::free(Cube.evenErrors[c]);
        std::free(Cube.oddErrors[c]);
    }
    Viewer->FreeRangeLimit();
    Cube = CubeState{};
}

int16_t TViewerWindow::PrepareRangeLimit() {
    // A second preparation refills the block it already has rather than
    // losing it.
    if (!RangeLimitTable) RangeLimitTable = static_cast<uint8_t*>(std::malloc(768));
    if (!RangeLimitTable) return 0;
    std::memset(RangeLimitTable, 0, 256);
    for (int i = 0; i < 256; ++i) RangeLimitTable[256 + i] = uint8_t(i);
    std::memset(RangeLimitTable + 512, 255, 256);
    RangeLimit = RangeLimitTable + 256;
    return 1;
}

void TViewerWindow::FreeRangeLimit() {
    std::free(RangeLimitTable);
    RangeLimitTable = nullptr;
    RangeLimit = nullptr;
}

// The frame sequence's walk through the frames and the canvas it draws on.
#include "formats/frames.h"

#include <algorithm>
#include <cstring>

#include "core/image.h"
#include "formats/registry.h"

// Steps forward through the frames, as each is drawn over what the earlier ones left. next_ is the
// number already drawn, so after frame 4 it is 5: asking for 5 draws one more, while asking for 4
// again rewinds and replays all five.
bool FrameSequence::Decode(int32_t index, Frame& out, std::string& why) {
    if (index < 0 || index >= count_) {
        why = "no such frame";
        return false;
    }
    if (index < next_) {
        if (!Rewind(why)) return false;
        next_ = 0;
    }
    // The loop runs at least once, since next_ is at most index here, and each pass overwrites
    // delay, leaving the requested frame's own.
    int32_t delay = 0;
    while (next_ <= index) {
        if (!Advance(delay, why)) return false;
        ++next_;
    }
    out.DelayMs = ShownDelay(delay);
    if (!Compose(out.Block)) {
        why = "out of memory";
        return false;
    }
    return true;
}

namespace {

// c over white at opacity a, rounded, as the PNG reader composites.
inline uint8_t OverWhite(unsigned c, unsigned a) {
    // Divides by 255 with rounding, using shifts alone. Black at opacity 128: t = 32768, the
    // shifts give 128, and the result is 127.
    unsigned t = a * (255 - c) + 128;
    return uint8_t(255 - ((t + (t >> 8)) >> 8));
}

}  // namespace

bool RgbaCanvas::Allocate(int32_t width, int32_t height) {
    // The limit is checked before the byte count is multiplied out.
    if (width <= 0 || height <= 0 || !PictureWithinLimit(width, height)) return false;
    size_t bytes = size_t(width) * size_t(height) * 4;
    Pixels.reset(new (std::nothrow) uint8_t[bytes]);
    if (!Pixels) return false;
    std::memset(Pixels.get(), 0, bytes);
    Width = width;
    Height = height;
    return true;
}

void RgbaCanvas::Fill(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* rgba) {
    // The far edge is summed in 64 bits because x + w can pass the int32_t range. On a canvas 100
    // wide, x = -10 and w = 30 fill columns 0 to 19.
    int32_t x0 = std::clamp(x, 0, Width), x1 = int32_t(std::clamp(int64_t(x) + w, int64_t(0), int64_t(Width)));
    int32_t y0 = std::clamp(y, 0, Height), y1 = int32_t(std::clamp(int64_t(y) + h, int64_t(0), int64_t(Height)));
    for (int32_t r = y0; r < y1; ++r)
        for (int32_t c = x0; c < x1; ++c) std::memcpy(At(c, r), rgba, 4);
}

bool RgbaToBlock(const uint8_t* rgba, int32_t width, int32_t height, PixelBlock& out) {
    if (!out.Allocate(width, height, 24)) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = rgba + int64_t(y) * width * 4;
        // The top input row lands in the block's last row, as blocks are stored bottom row first.
        uint8_t* row = out.Row(int64_t(height) - 1 - y);
        for (int32_t x = 0; x < width; ++x, in += 4, row += 3) {
            row[0] = OverWhite(in[2], in[3]);
            row[1] = OverWhite(in[1], in[3]);
            row[2] = OverWhite(in[0], in[3]);
        }
    }
    return true;
}

std::unique_ptr<FrameSequence> OpenFrameSequence(int16_t format, const std::string& path) {
    const FormatRow* row = FormatRowOf(format);
    return row && row->OpenFrames ? row->OpenFrames(path) : nullptr;
}

void PutFrameInPlace(ImageState& image, Frame&& frame) {
    // A frame is always 24 bits; a still load of the same file may have
    // been 8 (a GIF's first image with its table).
    image.SetImageGeometry(frame.Block.Width, frame.Block.Height, 24);
    image.SetColorTable(nullptr, 0);
    // Moved last, because the geometry above is read from the same block.
    image.TakeBlock(std::move(frame.Block));
}

// The frames of an animation, decoded one at a time onto its canvas.
//
// A still load reads a file's first image, as it always has; an animated
// GIF, WebP or PNG (APNG) is also a sequence of frames, each drawn over
// what the ones before it left (their disposal and blending rules applied)
// on a canvas of the file's own size. A sequence decodes the frames in
// order and keeps only the canvas (and, for GIF's "restore previous", one
// copy of it), so that memory is bounded by the canvas however many frames
// there are; the largest-picture limit counts the canvas. Each frame is
// handed over as a 24-bit picture block, its transparency composited over
// white as every reader composites alpha.
//
// A sequence owns its file and its library state: it runs on whichever
// thread holds it and needs no host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/image_state.h"

// One frame as shown: the composited canvas and how long it stays.
struct Frame {
    PixelBlock Block;
    int32_t DelayMs = 0;
};

class FrameSequence {
public:
    virtual ~FrameSequence() = default;
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // How many frames the file holds (at least 2: a still file has no sequence).
    int32_t Count() const { return count_; }
    // How many times the animation plays; 0 for ever.
    int32_t Loops() const { return loops_; }
    // Decodes frame index (0 to Count() - 1). The next frame after the last
    // one decoded is cheap; any other restarts from the first. False, with
    // a reason, when the frame cannot be had (the frames before it stay
    // valid).
    bool Decode(int32_t index, Frame& out, std::string& why);

protected:
    // Back to before the first frame.
    virtual bool Rewind(std::string& why) = 0;
    // Draws the next frame onto the canvas and gives its delay; false at
    // a damaged or missing frame.
    virtual bool Advance(int32_t& delayMs, std::string& why) = 0;
    // The canvas as a 24-bit block over white.
    virtual bool Compose(PixelBlock& out) = 0;

    int32_t width_ = 0, height_ = 0, count_ = 0, loops_ = 0;

private:
    int32_t next_ = 0;   // the frame Advance draws next
};

// The file's frames, or null for a file of one frame, a format without
// animation, or a file that cannot be read as one (its still load stands).
std::unique_ptr<FrameSequence> OpenFrameSequence(int16_t format, const std::string& path);

// Puts the frame in place of the picture, as a 24-bit picture.
void PutFrameInPlace(ImageState& image, Frame&& frame);

// The browsers' rule for a GIF delay: 0 to 10 ms show for 100 ms in most
// and 20 ms in some; we take the shortest a browser honours, 20 ms.
constexpr int32_t kShortestFrameMs = 20;
inline int32_t ShownDelay(int32_t ms) { return ms <= 10 ? kShortestFrameMs : ms; }

// Rows of RGBA pixels (top row first, stride width * 4) composited over
// white into a 24-bit block (bottom row first, BGR).
bool RgbaToBlock(const uint8_t* rgba, int32_t width, int32_t height, PixelBlock& out);

// Canvas helpers the sequences share: an RGBA canvas, top row first.
struct RgbaCanvas {
    int32_t Width = 0, Height = 0;
    std::unique_ptr<uint8_t[]> Pixels;   // Width * Height * 4, RGBA
    bool Allocate(int32_t width, int32_t height);
    // The rectangle, clipped to the canvas, set to rgba (4 bytes).
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* rgba);
    void Clear(int32_t x, int32_t y, int32_t w, int32_t h) {   // to transparent
        static const uint8_t kClear[4] = {};
        Fill(x, y, w, h, kClear);
    }
    uint8_t* At(int32_t x, int32_t y) { return Pixels.get() + (int64_t(y) * Width + x) * 4; }
    bool ToBlock(PixelBlock& out) const { return RgbaToBlock(Pixels.get(), Width, Height, out); }
};

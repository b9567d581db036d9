// Animated PNG files built chunk by chunk, their frames composited as the
// extension says; the expected canvases are worked out by hand.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/frames.h"
#include "formats/registry.h"
#include "support/viewer_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rgba {
    uint8_t r, g, b, a;
};

// PNG stores its integers with the high byte first, so 3 becomes 0, 0, 0, 3.
void Be32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length. The type and data are therefore gathered in body first. The type needs at least four
// characters.
void Chunk(Bytes& out, const char* type, const Bytes& data) {
    Be32(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Be32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// Unfiltered RGBA rows of w x h pixels, deflated.
Bytes ImageData(int w, int h, const std::vector<Rgba>& pixels) {
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        // Each row starts with its filter type, 0 for none, so a row of 3 pixels takes 1 + 3 * 4 =
        // 13 bytes.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const Rgba& p = pixels[size_t(y * w + x)];
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    // The buffer starts at zlib's upper bound; compress then sets size to the bytes really used,
    // and the rest is cut off so that no stray bytes enter the chunk.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes z(size);
    compress(z.data(), &size, raw.data(), uLong(raw.size()));
    z.resize(size);
    return z;
}

// The delay is a fraction of a second, 1/10 by default. Dispose 0 leaves the canvas as it is, 1
// clears the frame's area to transparent, 2 puts back what was there before; blend 0 replaces
// pixels, 1 composites over them. Tests fill this by position, so the order of the fields matters.
struct ApngFrame {
    int x, y, w, h;
    std::vector<Rgba> pixels;
    uint8_t dispose = 0, blend = 0;
    uint16_t delayNum = 1, delayDen = 10;
};

// A 3 x 1 RGBA canvas; the first frame is the default image unless
// hiddenDefault, which puts an image before the first control chunk.
Bytes Apng(const std::vector<ApngFrame>& frames, uint32_t plays = 0, bool hiddenDefault = false) {
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Be32(ihdr, 3);
    Be32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(f, "IHDR", ihdr);
    Bytes actl;
    // The count is of control chunks, so a hidden default image is not included.
    Be32(actl, uint32_t(frames.size()));
    Be32(actl, plays);
    Chunk(f, "acTL", actl);
    // No frame in these tests uses the grey 9, so a decoder that took this image for a frame would
    // be noticed.
    if (hiddenDefault) Chunk(f, "IDAT", ImageData(3, 1, {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}}));
    // One sequence runs through fcTL and fdAT chunks together, while IDAT has no number. Two
    // frames give fcTL 0, IDAT, fcTL 1, fdAT 2; with a hidden default image they give 0 to 3.
    uint32_t seq = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ApngFrame& a = frames[i];
        Bytes fctl;
        Be32(fctl, seq++);
        // The chunk wants the size before the offset, the reverse of the order in ApngFrame.
        for (int v : {a.w, a.h, a.x, a.y}) Be32(fctl, uint32_t(v));
        fctl.insert(fctl.end(), {uint8_t(a.delayNum >> 8), uint8_t(a.delayNum), uint8_t(a.delayDen >> 8),
                                 uint8_t(a.delayDen), a.dispose, a.blend});
        Chunk(f, "fcTL", fctl);
        Bytes data = ImageData(a.w, a.h, a.pixels);
        if (i == 0 && !hiddenDefault) {
            Chunk(f, "IDAT", data);
        } else {
            Bytes fdat;
            Be32(fdat, seq++);
            fdat.insert(fdat.end(), data.begin(), data.end());
            Chunk(f, "fdAT", fdat);
        }
    }
    Chunk(f, "IEND", {});
    return f;
}

class ApngTest : public orvik_test::ViewerTest {
protected:
    // Successive calls overwrite the same file. Null is a valid outcome that tests check for, so
    // nothing is asserted here.
    std::unique_ptr<FrameSequence> Open(const Bytes& file) {
        orvik_test::WriteFile(dir / "a.png", file);
        return OpenFrameSequence(FormatPng, Path("a.png"));
    }
    // The frame over white, left to right, as red, green, blue.
    static std::vector<std::vector<int>> Row(const Frame& f) {
        std::vector<std::vector<int>> row;
        // The one row is enough because the canvas is 1 pixel high. Its bytes lie as blue, green,
        // red and are turned round for the expected values.
        const uint8_t* p = f.Block.Row(0);
        for (int32_t x = 0; x < f.Block.Width; ++x) row.push_back({p[3 * x + 2], p[3 * x + 1], p[3 * x]});
        return row;
    }
};

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kHalfBlue{0, 0, 255, 128}, kClear{0, 0, 0, 0};
const ApngFrame kRedCanvas{0, 0, 3, 1, {kRed, kRed, kRed}};
using V = std::vector<std::vector<int>>;

TEST_F(ApngTest, FramesAreBlendedAndDisposedAsTheExtensionSays) {
    struct Case {
        const char* what;
        std::vector<ApngFrame> frames;
        V last;
    } cases[] = {
        {"source replaces, transparency included",
         {kRedCanvas, {1, 0, 1, 1, {kClear}, 0, 0}},
         {{255, 0, 0}, {255, 255, 255}, {255, 0, 0}}},
        // Half blue over opaque red stays opaque: 127 of red, 128 of blue.
        {"over composites", {kRedCanvas, {1, 0, 1, 1, {kHalfBlue}, 0, 1}}, {{255, 0, 0}, {127, 0, 128}, {255, 0, 0}}},
        {"disposed to transparent", {kRedCanvas, {0, 0, 1, 1, {kBlue}, 1}, {2, 0, 1, 1, {kBlue}}},
         {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}}},
        {"disposed to what was there", {kRedCanvas, {0, 0, 2, 1, {kBlue, kBlue}, 2}, {2, 0, 1, 1, {kBlue}}},
         {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}}},
        {"the first frame disposed to the background", {{0, 0, 3, 1, {kRed, kRed, kRed}, 1}, {2, 0, 1, 1, {kBlue}}},
         {{255, 255, 255}, {255, 255, 255}, {0, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto frames = Open(Apng(c.frames));
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(frames->Count(), int32_t(c.frames.size()));
        Frame f;
        std::string why;
        // The last frame is asked for directly, so the sequence has to work through the earlier
        // ones itself. In "disposed to what was there", blue covers the first two pixels, they
        // return to red, and then the third turns blue.
        ASSERT_TRUE(frames->Decode(frames->Count() - 1, f, why)) << why;
        EXPECT_EQ(Row(f), c.last);
    }
}

TEST_F(ApngTest, PlaysDelaysAndAHiddenDefaultImage) {
    ApngFrame first = kRedCanvas, second{1, 0, 1, 1, {kBlue}};
    first.delayNum = 1, first.delayDen = 0;     // hundredths: 10 ms, shown for 20
    second.delayNum = 3, second.delayDen = 4;   // 750 ms
    auto frames = Open(Apng({first, second}, 3, true));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->Count(), 2);
    EXPECT_EQ(frames->Loops(), 3);
    Frame f;
    std::string why;
    ASSERT_TRUE(frames->Decode(0, f, why)) << why;
    EXPECT_EQ(f.DelayMs, 20);
    EXPECT_EQ(Row(f), (V{{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}));   // the default image is no frame
    // The same Frame is decoded into again, so its pixels and delay must be replaced.
    ASSERT_TRUE(frames->Decode(1, f, why)) << why;
    EXPECT_EQ(f.DelayMs, 750);
    // A still PNG, and one whose frames lie outside the canvas, have no sequence.
    Bytes still = Apng({kRedCanvas});
    // With one frame there is nothing to play, even though the file has an acTL chunk.
    EXPECT_EQ(Open(still), nullptr);
    // The second frame starts at column 2 and is 2 wide, so it ends at 4 on a canvas of 3. The
    // whole sequence is refused, not just that frame.
    EXPECT_EQ(Open(Apng({kRedCanvas, {2, 0, 2, 1, {kBlue, kBlue}}})), nullptr);
}

}  // namespace

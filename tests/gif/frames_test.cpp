// An animated GIF's frames as they play: each drawn at its place on the
// logical screen, its transparent index leaving the canvas, its disposal
// deciding what the next one starts from; delays and the loop count. The
// files are built byte by byte; the expected canvases are worked out by
// hand from the frames' rectangles.
#include <gtest/gtest.h>

#include "formats/frames.h"
#include "formats/registry.h"
#include "resources/command_ids.h"
#include "shell/viewer_window.h"
#include "gif/gif_builder.h"
#include "gif/gif_fixture.h"

namespace {

using gif_test::Bytes;
using gif_test::GifBuilder;
using gif_test::Rgb;

// Red, blue, green and a fourth entry that frames use as transparent.
const std::vector<Rgb> kTable = {{255, 0, 0}, {0, 0, 255}, {0, 160, 0}, {9, 9, 9}};
constexpr Rgb R{255, 0, 0}, B{0, 0, 255}, G{0, 160, 0}, W{255, 255, 255};

struct FrameSpec {
    int x, y, w, h;
    Bytes pixels;
    int disposal = 1;
    int transparent = -1;
    int delay = 10;   // hundredths of a second
};

// A 4 x 2 screen with kTable, the frames given, and a NETSCAPE2.0 block
// with `repeats` unless it is negative. A frame cut at `cutFrame` ends the file.
Bytes Animation(const std::vector<FrameSpec>& frames, int repeats = 0, int cutFrame = -1) {
    GifBuilder b;
    b.Signature("89a").Screen(4, 2, kTable);
    if (repeats >= 0) {
        std::string id = "NETSCAPE2.0";
        b.Raw({0x21, 0xFF, 11}).Raw(Bytes(id.begin(), id.end())).Raw({3, 1, uint8_t(repeats), uint8_t(repeats >> 8), 0});
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameSpec& f = frames[i];
        uint8_t flags = uint8_t(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0));
        b.Extension(0xF9, {flags, uint8_t(f.delay), uint8_t(f.delay >> 8), uint8_t(f.transparent >= 0 ? f.transparent : 0)});
        b.Raw({0x2C}).Le16(f.x).Le16(f.y).Le16(f.w).Le16(f.h).Raw({0, 2});
        Bytes data = gif_test::SubBlocks(gif_test::LzwCodes(f.pixels, 2));
        if (int(i) == cutFrame) {
            data.resize(2);
            b.Raw(data);
            return b.bytes;
        }
        b.Raw(data);
    }
    b.Trailer();
    return b.bytes;
}

class GifFramesTest : public gif_test::GifTest {
protected:
    std::unique_ptr<FrameSequence> Open(const Bytes& file) {
        orvik_test::WriteFile(dir / "anim.gif", file);
        return OpenFrameSequence(FormatGif, Path("anim.gif"));
    }
    // The frame's pixels, top row first.
    static std::vector<Rgb> Pixels(const Frame& f) {
        std::vector<Rgb> p;
        for (int32_t y = 0; y < f.Block.Height; ++y) {
            const uint8_t* row = f.Block.Row(int64_t(f.Block.Height) - 1 - y);
            for (int32_t x = 0; x < f.Block.Width; ++x) p.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        }
        return p;
    }
};

const FrameSpec kAllRed{0, 0, 4, 2, {0, 0, 0, 0, 0, 0, 0, 0}};

TEST_F(GifFramesTest, EachFrameIsDrawnOverWhatItsPredecessorLeft) {
    struct Case {
        const char* what;
        std::vector<FrameSpec> frames;
        std::vector<Rgb> last;   // the last frame's canvas, 4 x 2
    } cases[] = {
        {"kept, with a transparent pixel showing what was there",
         {kAllRed, {1, 0, 2, 1, {1, 3}, 1, 3}, {3, 1, 1, 1, {2}}},
         {R, B, R, R, R, R, R, G}},
        {"disposed to the background: transparent where the frame had a transparent index",
         {kAllRed, {1, 0, 2, 1, {1, 1}, 2, 3}, {0, 1, 1, 1, {2}}},
         {R, W, W, R, G, R, R, R}},
        {"disposed to the background colour where it had none",
         {{0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}}, {1, 0, 2, 1, {2, 2}, 2}, {0, 1, 1, 1, {2}}},
         {B, R, R, B, G, B, B, B}},
        {"restored to what was there before it",
         {kAllRed, {1, 0, 2, 1, {1, 1}, 3}, {3, 1, 1, 1, {2}}},
         {R, R, R, R, R, R, R, G}},
        {"a first image smaller than the screen, with no transparency, over the background colour",
         {{1, 1, 1, 1, {1}}, {3, 0, 1, 1, {2}}},
         {R, R, R, G, R, B, R, R}},
        {"a frame reaching past the screen, clipped to it",
         {kAllRed, {3, 1, 2, 2, {1, 1, 1, 1}}},
         {R, R, R, R, R, R, R, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto frames = Open(Animation(c.frames));
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(frames->Count(), int32_t(c.frames.size()));
        EXPECT_EQ(frames->Width(), 4);
        EXPECT_EQ(frames->Height(), 2);
        Frame f;
        std::string why;
        ASSERT_TRUE(frames->Decode(int32_t(c.frames.size()) - 1, f, why)) << why;
        EXPECT_EQ(Pixels(f), c.last);
        // Going back to the first frame starts again: it is the first frame alone.
        ASSERT_TRUE(frames->Decode(0, f, why)) << why;
        ASSERT_TRUE(frames->Decode(int32_t(c.frames.size()) - 1, f, why)) << why;
        EXPECT_EQ(Pixels(f), c.last);
    }
}

TEST_F(GifFramesTest, DelaysAndLoopsAsBrowsersPlayThem) {
    FrameSpec quick = kAllRed, slow = kAllRed;
    quick.delay = 0;
    slow.delay = 7;
    struct Case {
        int repeats;
        int32_t loops;
    } cases[] = {{0, 0}, {-1, 1}, {2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeats);
        auto frames = Open(Animation({quick, slow}, c.repeats));
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(frames->Loops(), c.loops);
        Frame f;
        std::string why;
        ASSERT_TRUE(frames->Decode(0, f, why));
        EXPECT_EQ(f.DelayMs, 20);
        ASSERT_TRUE(frames->Decode(1, f, why));
        EXPECT_EQ(f.DelayMs, 70);
    }
}

TEST_F(GifFramesTest, AStillFileHasNoSequenceAndADamagedFrameEndsIt) {
    EXPECT_EQ(Open(Animation({kAllRed})), nullptr);
    auto frames = Open(Animation({kAllRed, {0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}}, 0, 2));
    ASSERT_NE(frames, nullptr);
    Frame f;
    std::string why;
    EXPECT_TRUE(frames->Decode(1, f, why));
    EXPECT_FALSE(frames->Decode(2, f, why));
    EXPECT_FALSE(why.empty());
    // The frames before the damage still play.
    EXPECT_TRUE(frames->Decode(0, f, why));
}

// The viewer's play, on the headless clock: each frame after its delay,
// the loop count kept, and an edit stopping the play on the frame shown.
TEST_F(GifFramesTest, TheViewerPlaysTheFramesInTimeAndAnEditStopsThem) {
    viewer->PlaysAnimations = true;
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = viewer->ImageBits + (int64_t(viewer->ImageHeight) - 1 - y) * viewer->RowBytes + x * 3;
        return Rgb{p[2], p[1], p[0]};
    };
    auto tick = [&] {
        backend->Advance(100);
        Pump();
    };
    // All red; then blue at the top left; then green at the bottom right; played twice.
    orvik_test::WriteFile(dir / "anim.gif", Animation({kAllRed, {0, 0, 1, 1, {1}}, {3, 1, 1, 1, {2}}}, 1));
    ASSERT_EQ(viewer->LoadFile(Path("anim.gif")), 1);
    ASSERT_EQ(viewer->HasColorTable, 0);
    ASSERT_EQ(viewer->ImageWidth, 4);
    const std::vector<std::pair<Rgb, Rgb>> expected = {{R, R}, {B, R}, {B, G}};
    for (int play = 0; play < 2; ++play)
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(testing::Message() << "play " << play << " frame " << frame);
            if (play + frame > 0) tick();
            EXPECT_EQ(at(0, 0), expected[size_t(frame)].first);
            EXPECT_EQ(at(3, 1), expected[size_t(frame)].second);
        }
    // Played twice: the last frame stays.
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(at(0, 0), B);
    EXPECT_EQ(at(3, 1), G);

    ASSERT_EQ(viewer->LoadFile(Path("anim.gif")), 1);
    tick();
    EXPECT_EQ(at(0, 0), B);
    Command(CmFlipHorizontal);
    EXPECT_EQ(viewer->Animation, nullptr);
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(at(3, 0), B);
    EXPECT_EQ(at(0, 0), R);
}

// The still load keeps its 8-bit picture with the file's table, but the
// first image's transparent index shows white, as alpha does in every
// other reader.
TEST_F(GifFramesTest, TheStillLoadShowsTheTransparentIndexWhite) {
    ASSERT_EQ(Load(Animation({{0, 0, 4, 2, {0, 3, 3, 1, 0, 0, 0, 0}, 1, 3}, kAllRed})), 1);
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_EQ(viewer->ImageColors[3], (plat::RGBQUAD{255, 255, 255, 0}));
    EXPECT_EQ(viewer->ImageColors[1], (plat::RGBQUAD{255, 0, 0, 0}));
}

}  // namespace

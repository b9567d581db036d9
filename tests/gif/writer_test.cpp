// The GIF writer: the header bytes, the LZW stream as an independent
// decoder reads it, round trips through our reader, the 24-bit path through
// the colour cube, and the failures that must leave the target untouched.
#include <filesystem>
#include <map>
#include <random>

#include "formats/color_cube.h"
#include "gif/gif_fixture.h"

using namespace gif_test;
using plat::IDNO;
using plat::IDYES;

namespace {

Bytes Noise(size_t n, int colors, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes p(n);
    for (uint8_t& v : p) v = uint8_t(rng() % uint32_t(colors));
    return p;
}

// Flat runs and noise in turn.
Bytes Mixed(size_t n, int colors, uint32_t seed = 3) {
    // Noise is made for the full length, but only odd stretches of 300 take it. Even ones hold
    // runs of 25 equal indexes, so pixel 60 is 2 with 16 colours. The same arguments give the same
    // pixels again, so a test can call this twice to compare.
    Bytes noise = Noise(n, colors, seed);
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) p[i] = (i / 300) % 2 ? noise[i] : uint8_t((i / 25) % size_t(colors));
    return p;
}

// The codes of the greedy LZW coding of pixels, from a plain dictionary:
// each code stands for the longest string known at its place. Any fast
// search in the writer must give the same codes.
std::vector<int> ReferenceCodes(const Bytes& pixels, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    // The key is the code of a known string and the pixel that follows it, and the value is the
    // code of the longer string. A raw pixel serves as its own code.
    std::map<std::pair<int, int>, int> strings;
    int next = clear + 2;
    std::vector<int> codes = {clear};
    // pixels must not be empty. For 0 1 1 with code size 2 the result is 4, 0, 1, 1, 5: the 0
    // defines 6, the first 1 defines 7, and the last 1 is flushed after the loop.
    int waiting = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        auto found = strings.find({waiting, pixels[i]});
        if (found != strings.end()) {
            waiting = found->second;
            // The string is known, so no code goes out yet. The match only grows by this pixel.
            continue;
        }
        codes.push_back(waiting);
        if (next < 4096) {
            strings[{waiting, pixels[i]}] = next++;
        } else {
            // The table is full, so the new string is dropped and everything is forgotten. The
            // waiting code went out before the clear code, because it still refers to the old
            // table.
            strings.clear();
            next = clear + 2;
            codes.push_back(clear);
        }
        waiting = pixels[i];
    }
    codes.push_back(waiting);
    codes.push_back(clear + 1);
    return codes;
}

}  // namespace

class GifWriterTest : public GifTest {
protected:
    ParsedGif SaveAndParse(const std::string& name = "out.gif") {
        // EXPECT is used and not ASSERT, because ASSERT needs a function that returns nothing. A
        // failed save is therefore reported and parsing is tried all the same.
        EXPECT_EQ(Save(Path(name)), 1);
        EXPECT_TRUE(backend->Prompts.empty()) << backend->Prompts[0].Text;
        return ParseGif(orvik_test::ReadFile(dir / name));
    }
    // No temporary file may be left beside the targets.
    void ExpectOnlyFiles(const std::vector<std::string>& names) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) found.push_back(e.path().filename().string());
        // Directory order is not specified, so both lists are sorted before they are compared.
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
};

TEST_F(GifWriterTest, HeaderFieldsFollowTheColourCount) {
    // The low three bits n of flags stand for 2 << n table entries, the next four bits up hold n
    // again, and the top bit announces the table. Seventeen colours need n = 4: 1 100 0 100 is
    // 0xC4, with 32 entries. The code size is n + 1 but at least 2, which is why one or two
    // colours still give 2.
    struct Case {
        int colors;
        uint8_t flags;
        size_t tableEntries;
        int minCodeSize;
    };
    for (Case c : {Case{256, 0xF7, 256, 8}, Case{2, 0x80, 2, 2}, Case{17, 0xC4, 32, 5}, Case{1, 0x80, 2, 2},
                   Case{4, 0x91, 4, 2}, Case{5, 0xA2, 8, 3}, Case{129, 0xF7, 256, 8}}) {
        SCOPED_TRACE(std::to_string(c.colors) + " colours");
        Bytes pixels = Mixed(40 * 30, c.colors);
        std::vector<Rgb> table = Palette(c.colors);
        SetPicture8(40, 30, pixels, table);
        ParsedGif g = SaveAndParse();
        ASSERT_EQ(g.error, "");
        EXPECT_EQ(g.signature, "GIF87a");
        EXPECT_EQ(g.screenWidth, 40);
        EXPECT_EQ(g.screenHeight, 30);
        EXPECT_EQ(g.flags, c.flags);
        // This guards the loop below, which indexes the parsed table. Entries past the picture's
        // own colours must be zero.
        ASSERT_EQ(g.table.size(), c.tableEntries);
        for (size_t i = 0; i < c.tableEntries; ++i)
            EXPECT_EQ(g.table[i], i < table.size() ? table[i] : Rgb{}) << "entry " << i;
        EXPECT_EQ(g.width, 40);
        EXPECT_EQ(g.height, 30);
        EXPECT_EQ(g.imageFlags, 0);
        EXPECT_EQ(g.minCodeSize, c.minCodeSize);
        ASSERT_FALSE(g.codes.empty());
        EXPECT_EQ(g.codes[0], 1 << c.minCodeSize) << "a clear code first";
        EXPECT_EQ(g.codeWidths[0], c.minCodeSize + 1);
        EXPECT_TRUE(g.endCodeSeen);
        EXPECT_TRUE(g.trailerSeen);
        EXPECT_EQ(g.bytesAfterTrailer, 0u);
        EXPECT_EQ(g.pixels, pixels);
    }
}

TEST_F(GifWriterTest, TheExactBytesOfATinyFile) {
    SetPicture8(3, 1, {0, 1, 1}, {{255, 0, 0}, {0, 0, 255}});
    ASSERT_EQ(Save(Path("tiny.gif")), 1);
    // Codes of 3 bits: clear 4, 0 (defines 6), 1 (defines 7), the waiting
    // 1 (after which the codes widen), then the end code 5 in 4 bits:
    // 0x44 = 01 000 100, 0x52 = 0101 001 0, lowest bit first.
    const Bytes expected = {'G', 'I', 'F', '8', '7', 'a', 3, 0, 1, 0, 0x80, 0, 0,
                            255, 0, 0, 0, 0, 255,
                            0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0, 2,
                            2, 0x44, 0x52, 0, 0x3B};
    // Four codes of three bits and one of four make 16 bits, so the data fills its two bytes
    // exactly and needs no padding. The sub-block length is therefore 2.
    EXPECT_EQ(orvik_test::ReadFile(dir / "tiny.gif"), expected);
}

TEST_F(GifWriterTest, RoundTripsKeepIndexesAndColours) {
    struct Case {
        int w, h, colors;
    };
    // Many of the widths are not multiples of four, so the padding at the end of a row must not
    // reach the file. The sizes also range from a single pixel to rows of 2999 and columns of 600.
    for (Case c : {Case{1, 1, 1}, Case{1, 7, 2}, Case{3, 1, 2}, Case{13, 11, 17}, Case{255, 3, 256},
                   Case{256, 4, 256}, Case{1021, 17, 200}, Case{2999, 5, 256}, Case{7, 600, 3}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.colors) + " colours");
        Bytes pixels = Mixed(size_t(c.w) * size_t(c.h), c.colors, uint32_t(c.w));
        std::vector<Rgb> table = Palette(c.colors, 5);
        SetPicture8(c.w, c.h, pixels, table);
        ParsedGif g = SaveAndParse();
        ASSERT_EQ(g.error, "");
        // The independent decoder judges first. If only the check on our reader fails further
        // down, the writer is not to blame.
        EXPECT_EQ(g.pixels, pixels) << "the reference decoder";
        ASSERT_EQ(LoadPath(Path("out.gif")), 1);
        EXPECT_TRUE(backend->Prompts.empty());
        EXPECT_EQ(viewer->ImageWidth, c.w);
        EXPECT_EQ(viewer->ImageHeight, c.h);
        EXPECT_EQ(Pixels(), pixels) << "our reader";
        std::vector<Rgb> colors = Colors();
        // The file's table is rounded up to a power of two, so 17 colours come back as 32. The
        // filling is cut off before comparing.
        colors.resize(table.size());
        EXPECT_EQ(colors, table);
    }
}

TEST_F(GifWriterTest, ALongPictureClearsTheTableEachTimeItFills) {
    const int w = 400, h = 300;
    Bytes pixels = Noise(size_t(w * h), 256, 11);
    SetPicture8(w, h, pixels, Palette(256));
    ParsedGif g = SaveAndParse();
    ASSERT_EQ(g.error, "");
    EXPECT_EQ(g.pixels, pixels);
    // Between two clear codes the table grows from clear + 2 to 4096: that
    // many data codes define new entries, and one more fills it.
    const int clear = 256;
    std::vector<int> clears;
    for (size_t i = 0; i < g.codes.size(); ++i)
        if (g.codes[i] == clear) clears.push_back(int(i));
    // The checks below use clears[1], and the spacing loop needs at least two clears to test
    // anything.
    ASSERT_GE(clears.size(), 4u);
    // With 256 colours that makes 4096 - 258 + 1 = 3839 codes between one clear code and the next.
    for (size_t k = 1; k < clears.size(); ++k) EXPECT_EQ(clears[k] - clears[k - 1] - 1, 4096 - (clear + 2) + 1);
    // Code widths run 9 to 12 after every clear and never beyond.
    for (size_t i = 0; i < g.codeWidths.size(); ++i) ASSERT_LE(g.codeWidths[i], 12);
    EXPECT_EQ(g.codeWidths[size_t(clears[1]) + 1], 9);
    EXPECT_EQ(g.codeWidths[size_t(clears[1]) - 1], 12);
    for (int n : g.subBlockSizes) EXPECT_TRUE(n >= 1 && n <= 255);
    // Only the last sub-block may be short. The others must use the full 255 bytes.
    for (size_t i = 0; i + 1 < g.subBlockSizes.size(); ++i) EXPECT_EQ(g.subBlockSizes[i], 255);

    ASSERT_EQ(LoadPath(Path("out.gif")), 1);
    EXPECT_EQ(Pixels(), pixels);
}

TEST_F(GifWriterTest, EveryCodeIsTheLongestKnownString) {
    struct Case {
        int w, h, colors;
        Bytes pixels;
    };
    // Noise in 256 colours fills the table quickly, the mixed picture has long matches, and two
    // colours of noise stay on the smallest code size.
    for (Case c : {Case{400, 300, 256, Noise(400 * 300, 256, 5)}, Case{640, 480, 7, Mixed(640 * 480, 7)},
                   Case{997, 3, 2, Noise(997 * 3, 2, 9)}}) {
        SCOPED_TRACE(std::to_string(c.colors) + " colours");
        SetPicture8(c.w, c.h, c.pixels, Palette(c.colors));
        ParsedGif g = SaveAndParse();
        // The reference list has the leading clear code and the final end code too, so the whole
        // lists are compared.
        ASSERT_EQ(g.error, "");
        // The writer takes the rows top first; the reference sees them so too.
        EXPECT_EQ(g.codes, ReferenceCodes(c.pixels, g.minCodeSize));
    }
}

TEST_F(GifWriterTest, ASingleColourCompressesToAShortRunOfGrowingCodes) {
    const int w = 1000, h = 100;
    SetPicture8(w, h, Bytes(size_t(w * h), 1), Palette(2));
    ParsedGif g = SaveAndParse();
    ASSERT_EQ(g.error, "");
    EXPECT_EQ(g.pixels, Bytes(size_t(w * h), 1));
    // Each code covers one pixel more than the last: about sqrt(2 * 100000) codes.
    EXPECT_LT(g.codes.size(), 460u);
    // Index 0 is the clear code and index 1 the raw pixel, so index 2 uses 6, the string just
    // defined, index 3 uses 7, and so on. The last data code only covers what is left over, so it
    // is excluded along with the end code.
    for (size_t i = 2; i + 2 < g.codes.size(); ++i) EXPECT_EQ(g.codes[i], 6 + int(i) - 2) << i;
}

TEST_F(GifWriterTest, IndexesBeyondTheColourCountWidenTheTable) {
    // A table of 2 colours, but pixels that use index 200 (such pictures
    // come from files whose data uses more indexes than their table has).
    Bytes pixels = Mixed(50 * 4, 2);
    // A single pixel is enough to widen the file: 200 needs eight bits, so the table grows to 256
    // entries and those past the picture's two colours are black.
    pixels[77] = 200;
    SetPicture8(50, 4, pixels, Palette(2));
    ParsedGif g = SaveAndParse();
    ASSERT_EQ(g.error, "");
    EXPECT_EQ(g.minCodeSize, 8);
    EXPECT_EQ(g.table.size(), 256u);
    EXPECT_EQ(g.table[200], Rgb{});
    EXPECT_EQ(g.pixels, pixels);
}

TEST_F(GifWriterTest, ATrueColourPictureGoesThroughTheCubeAndStaysAsItWas) {
    const int w = 61, h = 40;
    Bytes bgr(size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[size_t((y * w + x) * 3)];
            // The bytes of a pixel run blue, green, red.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 6);
            p[2] = uint8_t((x * y) % 256);
        }
    SetPicture24(w, h, bgr);
    // A mark in the viewer's own colour table. The writer needs a table for the cube and must not
    // build it in this one. The fields are set in the order blue, green, red, so the red read back
    // later is 7.
    viewer->ImageColors[5] = {9, 8, 7, 0};
    std::vector<uint8_t> before(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    backend->Captions.clear();
    ParsedGif g = SaveAndParse();
    ASSERT_EQ(g.error, "");

    // The image is unchanged.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), viewer->ImageBits));
    EXPECT_EQ(viewer->NumColors, 0);
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_EQ(viewer->ImageColors[5].rgbRed, 7);

    // The table is the cube, the pixels its mapping of the rows top first.
    plat::RGBQUAD cube[256];
    int32_t count = 0;
    // The cube must be started before any row is mapped and finished afterwards. The test runs it
    // a second time on its own, after the save, to get the table and indexes to expect.
    ASSERT_EQ(StartColorCube(w, cube, count), 0);
    Bytes expected(size_t(w * h));
    for (int y = 0; y < h; ++y) QuantizeRow(&expected[size_t(y * w)], &bgr[size_t(y * w * 3)]);
    FinishColorCube();
    EXPECT_EQ(g.flags, 0xF7);
    EXPECT_EQ(g.minCodeSize, 8);
    ASSERT_EQ(g.table.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(g.table[size_t(i)], (Rgb{cube[i].rgbRed, cube[i].rgbGreen, cube[i].rgbBlue}));
    // One entry is checked against a literal value, since the loop above compares the cube only
    // with itself.
    EXPECT_EQ(g.table[224], (Rgb{255, 0, 0}));
    EXPECT_EQ(g.pixels, expected);

    // Pass 1 maps onto the cube, pass 2 compresses.
    ASSERT_FALSE(backend->Captions.empty());
    EXPECT_EQ(backend->Captions.front(), "Orvik 2.0 - picture.gif: 1/2   0%");
    EXPECT_NE(std::find(backend->Captions.begin(), backend->Captions.end(), "Orvik 2.0 - picture.gif: 2/2   0%"),
              backend->Captions.end());
    // The last of 40 rows stands at 39 * 100 / 40 = 97 percent.
    EXPECT_EQ(backend->Captions.back(), "Orvik 2.0 - picture.gif: 2/2  97%");

    // Our reader gives back the cube's indexes and colours.
    ASSERT_EQ(LoadPath(Path("out.gif")), 1);
    EXPECT_EQ(Pixels(), expected);
    ASSERT_EQ(viewer->NumColors, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Colors()[size_t(i)], g.table[size_t(i)]);
}

TEST_F(GifWriterTest, AFileThatCannotBeCreatedIsReported) {
    SetPicture8(4, 4, Bytes(16, 0), Palette(2));
    // The directory does not exist, so the file cannot be created. Unlike the reader's message,
    // this one puts no quotes around the path.
    std::string target = Path("no-such-dir/out.gif");
    EXPECT_EQ(Save(target), 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Can't open " + target});
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
}

TEST_F(GifWriterTest, APictureTooWideForTheFieldsIsRefusedAndTheTargetKept) {
    orvik_test::WriteFile(dir / "old.gif", {'o', 'l', 'd'});
    // 70000 does not fit the 16-bit width fields, whose limit is 65535. A file already at the
    // target shows that the refusal comes without damage to it.
    SetPicture8(70000, 1, Bytes(70000, 1), Palette(2));
    EXPECT_EQ(Save(Path("old.gif")), 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Output file write error"});
    EXPECT_EQ(orvik_test::ReadFile(dir / "old.gif"), (Bytes{'o', 'l', 'd'}));
    ExpectOnlyFiles({"old.gif"});
}

TEST_F(GifWriterTest, CancelInEitherPassKeepsTheOldTargetAndTheImage) {
    for (bool trueColour : {false, true}) {
        for (size_t cancelAt : {size_t(3), size_t(60), size_t(140)}) {
            // An 8-bit picture is saved in a single pass and shows no more than 100 titles, so
            // title 140 would never come and nothing would be cancelled. For 24 bits it falls in
            // the second pass.
            if (!trueColour && cancelAt > 100) continue;
            SCOPED_TRACE(std::string(trueColour ? "24-bit" : "8-bit") + ", cancel at title " + std::to_string(cancelAt));
            const int w = 30, h = 300;
            if (trueColour)
                SetPicture24(w, h, Noise(size_t(w * h * 3), 256, 4));
            else
                SetPicture8(w, h, Mixed(size_t(w * h), 16), Palette(16));
            std::vector<uint8_t> before(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
            orvik_test::WriteFile(dir / "old.gif", {'o', 'l', 'd'});
            backend->Prompts.clear();
            backend->Captions.clear();
            // The command is posted once, when the chosen title has appeared. The count stays the
            // same over several rows, so the flag is needed to avoid a second post.
            backend->OnProcessEvents = [this, cancelAt, posted = false]() mutable {
                if (!posted && backend->Captions.size() == cancelAt) {
                    posted = true;
                    plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
                }
            };
            backend->Answers = {IDYES};
            EXPECT_EQ(Save(Path("old.gif")), 0);
            // The hook is removed at once, so the next save does not meet a leftover cancel.
            backend->OnProcessEvents = nullptr;
            EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel ?"});
            EXPECT_EQ(orvik_test::ReadFile(dir / "old.gif"), (Bytes{'o', 'l', 'd'}));
            ExpectOnlyFiles({"old.gif"});
            EXPECT_TRUE(std::equal(before.begin(), before.end(), viewer->ImageBits));
        }
    }
    // The writer is whole again afterwards.
    backend->Prompts.clear();
    // A good save over the same target must now go through, with nothing left behind by the
    // cancelled ones: no cancel state and no half-filled tables.
    SetPicture8(9, 9, Mixed(81, 4), Palette(4));
    ParsedGif g = SaveAndParse("old.gif");
    EXPECT_EQ(g.pixels, Mixed(81, 4));
}

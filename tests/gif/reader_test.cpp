// The GIF reader on files built here from the format's description: the
// blocks it skips, the first image of many, interlaced rows, colour tables,
// the LZW stream's edge cases, and every message and question.
#include <numeric>
#include <random>

#include "gif/gif_fixture.h"

using namespace gif_test;
using plat::IDNO;
using plat::IDYES;

namespace {

// Each step adds 7, and one more at every thirteenth pixel, so that rows do not simply repeat.
// With modulo 16, pixel 12 is 84 % 16 = 4 and pixel 13 is 92 % 16 = 12. A value depends only on
// its position, so a shorter ramp is the beginning of a longer one.
Bytes Ramp(size_t n, int modulo) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t((i * 7 + i / 13) % size_t(modulo));
    return p;
}

// Pixels that compress well and badly in turn, so that codes of every
// width and several clear codes occur.
Bytes Mixed(size_t n, int colors, uint32_t seed = 5) {
    std::mt19937 rng(seed);
    Bytes p(n);
    // Stretches of 500 pixels alternate. Even ones hold runs of 40 equal indexes, so pixel 479 is
    // 11 with 16 colours, and odd ones hold noise. The generator is drawn from only in the odd
    // stretches.
    for (size_t i = 0; i < n; ++i) p[i] = (i / 500) % 2 ? uint8_t(rng() % uint32_t(colors)) : uint8_t((i / 40) % size_t(colors));
    return p;
}

}  // namespace

class GifReaderTest : public GifTest {};

TEST_F(GifReaderTest, ExtensionsAroundTheImageAreSkippedAndNothingAfterItIsRead) {
    Bytes pixels = Ramp(12 * 5, 4);
    GifBuilder b;
    b.Signature("89a").Screen(12, 5, Palette(4)).GraphicControl().Comment("made by hand");
    b.Image(12, 5, pixels, 2).Application();
    // Whatever follows the first image is never looked at.
    b.Raw({0x21, 0xFF, 200, 1, 2});
    // The bytes at the end break off inside a sub-block of 200, so a reader that went on after the
    // image would run into the end of the file and raise a message.
    ASSERT_EQ(Load(b.bytes), 1);
    // The streamed text is evaluated only when the check fails, so PromptTexts()[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(backend->Prompts.empty()) << PromptTexts()[0];
    EXPECT_EQ(viewer->ImageWidth, 12);
    EXPECT_EQ(viewer->ImageHeight, 5);
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_EQ(viewer->ImageHeader.biBitCount, 8);
    EXPECT_EQ(Pixels(), pixels);
    EXPECT_EQ(Colors(), Palette(4));
}

TEST_F(GifReaderTest, AnAnimatedFileLoadsItsFirstFrameAtItsOwnSize) {
    Bytes first = Ramp(7 * 3, 16), second = Ramp(20 * 20, 16);
    // Without the reversal the second frame would begin with the same pixels as the first, since a
    // ramp depends only on position.
    std::reverse(second.begin(), second.end());
    GifBuilder b;
    b.Signature("89a").Screen(20, 20, Palette(16)).Application().GraphicControl();
    b.Image(7, 3, first, 4).GraphicControl().Image(20, 20, second, 4).Trailer();
    ASSERT_EQ(Load(b.bytes), 1);
    EXPECT_EQ(viewer->ImageWidth, 7);
    EXPECT_EQ(viewer->ImageHeight, 3);
    EXPECT_EQ(Pixels(), first);
}

TEST_F(GifReaderTest, InterlacedRowsLandInTheirPlace) {
    // File row i holds the value i; the ten rows go to picture rows
    // 0, 8 (pass 1), 4 (pass 2), 2, 6 (pass 3), 1, 3, 5, 7, 9 (pass 4).
    const int expectedFromTop[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9};
    // The table above reads the other way round, from picture row to file row: file row 2 goes to
    // picture row 4, so expectedFromTop[4] is 2.
    const int w = 3;
    Bytes pixels;
    for (int i = 0; i < 10; ++i) pixels.insert(pixels.end(), w, uint8_t(i));
    ASSERT_EQ(Load(GifBuilder().Signature().Screen(w, 10, Palette(16)).Image(w, 10, pixels, 4, true).Trailer().bytes), 1);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(Row(y)[0], expectedFromTop[y]) << "picture row " << y;

    // Every height places each file row once.
    for (int h = 1; h <= 19; ++h) {
        SCOPED_TRACE("height " + std::to_string(h));
        Bytes rows;
        // Values start at 1, so a row left blank at 0 cannot pass for the first file row. Nineteen
        // rows still fit the 32 colours of a five-bit image. The small heights matter because some
        // passes are then empty: with one row only pass 1 has anything to place.
        for (int i = 0; i < h; ++i) rows.insert(rows.end(), w, uint8_t(i + 1));
        ASSERT_EQ(Load(GifBuilder().Signature().Screen(w, h, Palette(32)).Image(w, h, rows, 5, true).Trailer().bytes), 1);
        std::vector<int> seen;
        for (int y = 0; y < h; ++y) seen.push_back(Row(y)[0]);
        // Sorted, the rows must be exactly 1 to h. A row written twice leaves another one missing,
        // and either would show here.
        std::vector<int> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all(static_cast<size_t>(h));
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(sorted, all);
        // Pass 1 always starts at the top.
        EXPECT_EQ(seen[0], 1);
    }
}

TEST_F(GifReaderTest, ALocalTableReplacesTheGlobalOne) {
    std::vector<Rgb> local = Palette(16, 9);
    Bytes pixels = Ramp(9 * 9, 16);
    GifBuilder b;
    b.Signature("87a").Screen(9, 9, Palette(256)).Image(9, 9, pixels, 4, false, local).Trailer();
    ASSERT_EQ(Load(b.bytes), 1);
    EXPECT_EQ(viewer->NumColors, 16);
    // Sixteen entries of four bytes in memory, although the file stores three per colour. The
    // global table would have given 1024.
    EXPECT_EQ(viewer->ColorTableBytes, 64);
    EXPECT_EQ(viewer->ImageHeader.biClrUsed, 16u);
    EXPECT_EQ(viewer->ImageHeader.biClrImportant, 16u);
    EXPECT_EQ(Colors(), local);
    EXPECT_EQ(Pixels(), pixels);
}

TEST_F(GifReaderTest, WithoutAnyTableTheSizeFieldGivesAGreyRamp) {
    Bytes pixels = Ramp(4 * 4, 8);
    GifBuilder b;
    b.Signature().Screen(4, 4, {}, 2).Image(4, 4, pixels, 3).Trailer();   // size field 2: 8 colours
    // A colour that is not grey is planted first, so the ramp must really be written over what the
    // viewer held before.
    viewer->ImageColors[3] = {1, 2, 3, 0};
    ASSERT_EQ(Load(b.bytes), 1);
    EXPECT_EQ(viewer->NumColors, 8);
    std::vector<Rgb> grey;
    // Integer division spreads 0 to 255 over eight steps: entry 3 is 765 / 7 = 109, and entry 7 is
    // exactly 255.
    for (int i = 0; i < 8; ++i) grey.push_back({uint8_t(i * 255 / 7), uint8_t(i * 255 / 7), uint8_t(i * 255 / 7)});
    EXPECT_EQ(Colors(), grey);
    EXPECT_EQ(Pixels(), pixels);
}

TEST_F(GifReaderTest, AOneByOneImageHasPaddedRows) {
    ASSERT_EQ(Load(SimpleGif(1, 1, {1}, 2)), 1);
    // Rows are padded to a multiple of four bytes, so a single pixel takes four. The pixel itself
    // is the first of them.
    EXPECT_EQ(viewer->RowBytes, 4);
    EXPECT_EQ(viewer->ImageBytes, 4);
    EXPECT_EQ(viewer->NumColors, 2);
    EXPECT_EQ(viewer->ImageBits[0], 1);
}

TEST_F(GifReaderTest, GifsAlwaysLoadAsEightBit) {
    // The setting is tried both ways, and the result must not depend on it.
    viewer->Read8Bit = 0;
    ASSERT_EQ(Load(SimpleGif(5, 2, Ramp(10, 2), 2)), 1);
    EXPECT_EQ(viewer->HasColorTable, 1);
    viewer->Read8Bit = 1;
    ASSERT_EQ(Load(SimpleGif(5, 2, Ramp(10, 2), 2)), 1);
    EXPECT_EQ(viewer->HasColorTable, 1);
}

// The code stream: widths growing from min + 1 to 12 bits, a full table
// kept without a clear code, clear codes in the middle, the first code not
// being a clear code, tiny sub-blocks, raw codes above 255.
TEST_F(GifReaderTest, CodeStreamsOfEveryShapeDecode) {
    // colors bounds the pixel values and sizes the table, while codeSize is given separately,
    // because two colours still need code size 2 and the last case uses 11 for 256 colours.
    struct Case {
        const char* name;
        int w, h, colors, codeSize;
        LzwOptions o;
    };
    const Case cases[] = {
        {"8-bit codes growing to 12 with clears", 300, 200, 256, 8, {}},
        {"full table kept without a clear", 300, 200, 256, 8, {.clearWhenFull = false}},
        {"two colours, 3-bit codes upward", 640, 100, 2, 2, {}},
        {"no leading clear code", 100, 30, 16, 4, {.leadingClear = false}},
        {"no end code", 100, 30, 16, 4, {.endCode = false}},
        {"one-byte sub-blocks", 211, 37, 256, 8, {.subBlockBytes = 1}},
        {"two-byte sub-blocks, no clear", 211, 97, 256, 8, {.clearWhenFull = false, .subBlockBytes = 2}},
        {"code size 11: raw codes beyond a byte", 50, 20, 256, 11, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels = Mixed(size_t(c.w) * size_t(c.h), c.colors);
        // Prompts add up across loads, so they are cleared to let the check below speak for this
        // case alone.
        backend->Prompts.clear();
        ASSERT_EQ(Load(GifBuilder().Signature().Screen(c.w, c.h, Palette(c.colors)).Image(c.w, c.h, pixels, c.codeSize, false, {}, c.o).Trailer().bytes), 1);
        EXPECT_TRUE(backend->Prompts.empty()) << PromptTexts()[0];
        EXPECT_EQ(Pixels(), pixels);
    }
}

TEST_F(GifReaderTest, RawCodesAboveAByteKeepTheirLowByte) {
    // Code size 9: raw codes 0 to 511; 300 becomes pixel 44.
    BitWriter w;
    // The clear code is 1 << 9 = 512 and the end code 513, so codes start 10 bits wide. Only one
    // string is defined here, so the width stays at 10 throughout.
    w.Put(512, 10);
    w.Put(300, 10);
    w.Put(5, 10);
    w.Put(513, 10);
    GifBuilder b;
    b.Signature().Screen(2, 1, Palette(2)).Descriptor(2, 1).Raw({9}).Raw(SubBlocks(w.Finish())).Trailer();
    ASSERT_EQ(Load(b.bytes), 1);
    // 300 - 256 = 44. The table has just two colours, so this also shows that an index past the
    // table is stored as it is.
    EXPECT_EQ(Row(0)[0], 44);
    EXPECT_EQ(Row(0)[1], 5);
}

TEST_F(GifReaderTest, ACodeAboveTheClearCodeRightAfterItReadsAsZero) {
    // Clear 4, then 6 where a raw byte must come: it counts as 0.
    BitWriter w;
    // Right after a clear code nothing is defined yet, so 6 has no string of its own. Taken as 0,
    // it makes the following 1 define code 6 as 0 1, and the last code then expands to that pair.
    w.Put(4, 3);
    w.Put(6, 3);
    w.Put(1, 3);
    w.Put(6, 3);   // defined by the 1 before it: 0 1
    GifBuilder b;
    b.Signature().Screen(4, 1, Palette(2)).Descriptor(4, 1).Raw({2}).Raw(SubBlocks(w.Finish())).Trailer();
    ASSERT_EQ(Load(b.bytes), 1);
    // There is no end code, but the fourth pixel fills the picture, so nothing is missing and
    // nothing is asked.
    EXPECT_TRUE(backend->Prompts.empty());
    EXPECT_EQ(Pixels(), (Bytes{0, 1, 0, 1}));
}

TEST_F(GifReaderTest, ZeroSizedImagesArePassedOver) {
    Bytes pixels = Ramp(6 * 2, 4);
    GifBuilder b;
    b.Signature().Screen(6, 2, Palette(4));
    // The first empty image brings its own table of eight colours. To reach the third image the
    // reader must get past that table and the data blocks of both empty ones.
    b.Image(0, 5, {}, 2, false, Palette(8, 3)).Image(6, 0, {}, 2).Image(6, 2, pixels, 2).Trailer();
    ASSERT_EQ(Load(b.bytes), 1);
    EXPECT_EQ(viewer->ImageWidth, 6);
    EXPECT_EQ(viewer->NumColors, 4) << "the table of an image passed over does not count";
    EXPECT_EQ(Pixels(), pixels);

    backend->Prompts.clear();
    EXPECT_EQ(Load(GifBuilder().Signature().Screen(6, 2, Palette(4)).Image(0, 0, {}, 2).Trailer().bytes), 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Too few images in GIF file"});
    // The load before this one left a picture, so a null pointer shows that the failed load let it
    // go.
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

// ---- Messages and questions ----------------------------------------------------------

TEST_F(GifReaderTest, HeaderErrorsEndWithNoPicture) {
    Bytes good = SimpleGif(4, 4, Ramp(16, 4), 4);
    // The signature and screen descriptor make 13 bytes, and four colours add 12.
    const size_t screenEnd = 13, tableEnd = 13 + 12;
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // n is not clamped here, so it must not exceed the size of good.
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    auto withCodeSize = [&](uint8_t c) {
        Bytes b = good;
        // The image separator and nine descriptor bytes come before the code size, hence the 10.
        b[tableEnd + 10] = c;
        return b;
    };
    // The cuts stop one byte short of a part, inside it, or just where the next one should begin.
    // The code sizes lie on both sides of the accepted 2 to 11, with 0 and 255 as the extremes of
    // a byte.
    const Case cases[] = {
        {"empty", {}, "Not a GIF file"},
        {"five bytes", cut(5), "Not a GIF file"},
        {"another format", {'B', 'M', '8', '9', 'a', 0, 0, 0}, "Not a GIF file"},
        {"inside the screen descriptor", cut(screenEnd - 1), "Premature EOF in GIF file"},
        {"inside the global table", cut(tableEnd - 1), "Premature EOF in GIF file"},
        {"before any block", cut(tableEnd), "Premature EOF in GIF file"},
        {"inside the image descriptor", cut(tableEnd + 5), "Premature EOF in GIF file"},
        {"before the code size", cut(tableEnd + 10), "Premature EOF in GIF file"},
        {"trailer first", GifBuilder().Signature().Screen(4, 4, Palette(4)).Comment("x").Trailer().bytes, "Too few images in GIF file"},
        {"code size 1", withCodeSize(1), "Bogus codesize 1"},
        {"code size 0", withCodeSize(0), "Bogus codesize 0"},
        {"code size 12", withCodeSize(12), "Bogus codesize 12"},
        {"code size 255", withCodeSize(255), "Bogus codesize 255"},
        {"extension without its end", GifBuilder().Signature().Screen(4, 4, Palette(4)).Raw({0x21, 0xFE, 5, 'a', 'b'}).bytes, "Premature EOF in GIF file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->Prompts.clear();
        EXPECT_EQ(Load(c.bytes), 0);
        // This has to be an ASSERT, since the next lines index the first prompt.
        ASSERT_EQ(backend->Prompts.size(), 1u);
        EXPECT_EQ(backend->Prompts[0].Text, c.message);
        EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
        EXPECT_EQ(backend->Prompts[0].Style, plat::MB_OK | plat::MB_ICONEXCLAMATION);
        EXPECT_EQ(viewer->ImageBits, nullptr);
    }
}

TEST_F(GifReaderTest, AFileThatCannotBeOpenedKeepsTheCurrentPicture) {
    ASSERT_EQ(Load(SimpleGif(3, 3, Ramp(9, 2), 2)), 1);
    // The address is kept, not the contents: the old pixel block itself must survive. Opening
    // comes before the old picture is dropped, unlike the header errors above, which leave none.
    uint8_t* before = viewer->ImageBits;
    std::string missing = Path("missing.gif");
    EXPECT_EQ(LoadPath(missing), 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Can't open '" + missing + "'"});
    EXPECT_EQ(viewer->ImageBits, before);
    EXPECT_EQ(viewer->HasImage, 1);
}

TEST_F(GifReaderTest, UnknownVersionAsksAndYesLoads) {
    Bytes file = SimpleGif(3, 2, Ramp(6, 4), 4);
    // Only the two digits change, so the signature still starts with GIF and the reader asks
    // instead of refusing outright.
    file[3] = '9';
    file[4] = '0';
    backend->Answers = {IDYES};
    ASSERT_EQ(Load(file), 1);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, Question("Unexpected GIF version number '90a'"));
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
    EXPECT_EQ(backend->Prompts[0].Style, plat::MB_YESNO | plat::MB_ICONQUESTION);
    EXPECT_EQ(Pixels(), Ramp(6, 4));

    backend->Prompts.clear();
    backend->Answers = {IDNO};
    EXPECT_EQ(Load(file), 0);
    // One prompt in all: after No the reader gives up without adding a message of its own.
    EXPECT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

TEST_F(GifReaderTest, StrayBytesBetweenBlocksAskEachTime) {
    GifBuilder b;
    // One stray byte stands before the comment and one after it. The question shows the value as
    // two lower-case hex digits.
    b.Signature().Screen(3, 2, Palette(4)).Raw({0x00}).Comment("c").Raw({0xA7}).Image(3, 2, Ramp(6, 4), 2).Trailer();
    backend->Answers = {IDYES, IDYES};
    ASSERT_EQ(Load(b.bytes), 1);
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{Question("Bogus input char 0x00, ignoring"),
                                                        Question("Bogus input char 0xa7, ignoring")}));
    EXPECT_EQ(Pixels(), Ramp(6, 4));

    backend->Prompts.clear();
    // Yes to the first stray byte does not cover the second, so a No there still ends the load
    // without a picture.
    backend->Answers = {IDYES, IDNO};
    EXPECT_EQ(Load(b.bytes), 0);
    EXPECT_EQ(backend->Prompts.size(), 2u);
}

// Data that ends properly but early: an end code, or the 0-length block.
TEST_F(GifReaderTest, DataEndingEarlyAsksOnceAndKeepsWhatWasDecoded) {
    const int w = 10, h = 6;
    Bytes pixels = Ramp(w * 4, 4);   // four of the six rows
    // Both ways of ending are combined with both answers, and all four must give the same result:
    // the answer decides nothing once the pixel block exists.
    for (bool endCode : {true, false}) {
        for (int answer : {IDYES, IDNO}) {
            SCOPED_TRACE(std::string(endCode ? "end code" : "0-length block") + (answer == IDYES ? ", Yes" : ", No"));
            LzwOptions o;
            o.endCode = endCode;
            GifBuilder b;
            b.Signature().Screen(w, h, Palette(4)).Image(w, h, pixels, 2, false, {}, o).Trailer();
            backend->Prompts.clear();
            backend->Answers = {answer};
            ASSERT_EQ(Load(b.bytes), 1) << "the pixel block exists, so the picture stays";
            EXPECT_EQ(PromptTexts(), std::vector<std::string>{Question("Premature end of GIF image")});
            Bytes expected = pixels;
            // The file supplies 40 of the 60 pixels. The two rows that never came must read as 0.
            expected.resize(size_t(w * h), 0);
            EXPECT_EQ(Pixels(), expected);
        }
    }
}

TEST_F(GifReaderTest, CodesAboveTheNextFreeCodeAskEachTime) {
    // Minimum code size 2: clear 4, end 5; the table's next code is 6.
    BitWriter bits;
    bits.Put(4, 3);
    bits.Put(1, 3);    // 1; nothing defined yet
    bits.Put(7, 3);    // above 6: corrupt; the previous expansion and its first byte: 1 1; defines 6
    bits.Put(2, 3);    // 2; defines 7, so codes grow to 4 bits
    bits.Put(15, 4);   // above 8: corrupt; 2 2; defines 8
    bits.Put(3, 4);    // 3
    GifBuilder b;
    b.Signature().Screen(7, 1, Palette(4)).Descriptor(7, 1).Raw({2}).Raw(SubBlocks(bits.Finish())).Trailer();
    // Two codes are too high, so two answers are needed.
    backend->Answers = {IDYES, IDYES};
    ASSERT_EQ(Load(b.bytes), 1);
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{Question("Corrupt data in GIF file"), Question("Corrupt data in GIF file")}));
    // Code by code this is 1, then 1 1, then 2, then 2 2, then 3. The seventh pixel fills the row,
    // so no end code is needed.
    EXPECT_EQ(Pixels(), (Bytes{1, 1, 1, 2, 2, 2, 3}));
}

TEST_F(GifReaderTest, NoToACorruptCodeKeepsTheRowsDecoded) {
    const int w = 16, h = 8;
    Bytes pixels = Ramp(w * 3, 4);
    // After three rows, in the end code's place: a clear code, one raw
    // pixel, then 7 while the next code is 6.
    std::vector<Code> codes = LzwCodeList(pixels, 2);
    // Only the value changes. The width stays the one the end code was packed with, which is the
    // width the decoder reads at this point. The clear code then takes it back to three bits for
    // the two codes added below.
    codes.back().value = 4;
    codes.push_back({1, 3});
    codes.push_back({7, 3});
    GifBuilder b;
    b.Signature().Screen(w, h, Palette(4)).Descriptor(w, h).Raw({2}).Raw(SubBlocks(Pack(codes))).Trailer();
    backend->Answers = {IDNO};
    ASSERT_EQ(Load(b.bytes), 1);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{Question("Corrupt data in GIF file")});
    Bytes expected = pixels;
    // The raw pixel after the clear code still counts: 48 pixels from three rows, this one, and
    // zeros up to 128.
    expected.push_back(1);
    expected.resize(size_t(w * h), 0);
    EXPECT_EQ(Pixels(), expected);
}

// A file cut at every length: a message or a question, a picture exactly
// when the pixel block was made, and never a read outside a buffer.
TEST_F(GifReaderTest, TruncatedAtEveryOffset) {
    const int w = 37, h = 23;
    GifBuilder b;
    // An extension, an interlaced descriptor and a local table are put in so that the cuts pass
    // through those parts as well. Raw({8}) is the code size, the last byte before the data.
    b.Signature().Screen(w, h, Palette(4)).GraphicControl().Descriptor(w, h, true, Palette(32, 4)).Raw({8});
    const size_t dataStart = b.bytes.size();   // the pixel block exists from here on
    b.Raw(SubBlocks(LzwCodes(Mixed(size_t(w * h), 32), 8))).Trailer();
    const Bytes full = b.bytes;
    const size_t dataEnd = full.size() - 2;   // the terminator and the trailer are never needed
    backend->DefaultAnswer = IDYES;
    // The loop includes n = 0, the empty file, and the full size, which must load without a word.
    for (size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        backend->Prompts.clear();
        int16_t ok = Load(Bytes(full.begin(), full.begin() + std::ptrdiff_t(n)));
        // From dataStart on, a cut costs only pixels and the load succeeds. One byte earlier the
        // code size is missing and there is no picture.
        EXPECT_EQ(ok, n >= dataStart ? 1 : 0);
        EXPECT_EQ(viewer->ImageBits != nullptr, ok == 1);
        if (n >= dataEnd) {
            EXPECT_TRUE(backend->Prompts.empty());
            EXPECT_EQ(Pixels().size(), size_t(w * h));
            continue;
        }
        ASSERT_EQ(backend->Prompts.size(), 1u);
        // Below six bytes the signature itself is incomplete. From there on the same message
        // serves for the header and for the data, and only the return value tells whether a
        // picture was kept.
        EXPECT_EQ(backend->Prompts[0].Text, n < 6 ? "Not a GIF file" : "Premature EOF in GIF file");
        if (ok) {
            EXPECT_EQ(viewer->ImageWidth, w);
            EXPECT_EQ(viewer->ImageHeight, h);
        }
    }
}

// Garbage in the code stream: questions answered Yes all the way, and the
// decoder must stay inside its tables, its stack and the picture.
TEST_F(GifReaderTest, RandomCodeStreamsStayInsideEveryBuffer) {
    std::mt19937 rng(77);
    backend->DefaultAnswer = IDYES;
    for (int round = 0; round < 60; ++round) {
        int w = 1 + int(rng() % 90), h = 1 + int(rng() % 40);
        // Sizes 2 to 11, the ones the reader accepts, so that each round gets as far as the code
        // stream.
        int codeSize = 2 + int(rng() % 10);
        // The length may be 0, which tests a stream without a single code.
        Bytes data(rng() % 3000);
        // About one byte in four is forced to 0xFF. Runs of one bits make the highest codes of a
        // given width, which are the likeliest to lie above the next free code.
        for (uint8_t& d : data) d = uint8_t(rng() % 4 ? rng() : 0xFF);
        GifBuilder b;
        b.Signature().Screen(w, h, Palette(256)).Descriptor(w, h, rng() % 2 == 0).Raw({uint8_t(codeSize)});
        b.Raw(SubBlocks(data, 1 + int(rng() % 255), rng() % 4 != 0));
        backend->Prompts.clear();
        // The headers are valid, so the pixel block is made and the load succeeds whatever the
        // codes say. What the pixels hold is not checked.
        EXPECT_EQ(Load(b.bytes), 1);
        EXPECT_EQ(viewer->ImageWidth, w);
    }
}

TEST_F(GifReaderTest, AHugeDescriptorEndsInAMessageNotACrash) {
    GifBuilder b;
    // With padded rows the picture needs 65536 x 65535 = 4294901760 bytes, beyond a signed 32-bit
    // count and just short of 2^32. The data supplies only four pixels.
    b.Signature().Screen(65535, 65535, Palette(2)).Descriptor(65535, 65535).Raw({2}).Raw(SubBlocks(LzwCodes({1, 1, 1, 0}, 2))).Trailer();
    backend->Answers = {IDNO};
    int16_t ok = Load(b.bytes);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    const std::string& text = backend->Prompts[0].Text;
    // Whether such a block can be had depends on the machine, so both outcomes are accepted, each
    // with a single prompt.
    if (text == "Not enough memory") {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(viewer->ImageBits, nullptr);
    } else {
        EXPECT_EQ(text, Question("Premature end of GIF image"));
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(viewer->ImageWidth, 65535);
        // 65535 rounded up to a multiple of four.
        EXPECT_EQ(viewer->RowBytes, 65536);
        EXPECT_EQ(Row(0)[2], 1);
        EXPECT_EQ(Row(0)[3], 0);
    }
}

TEST_F(GifReaderTest, ProgressShowsOnePassAndCancelKeepsTheRowsRead) {
    const int w = 20, h = 200;
    Bytes pixels = Ramp(size_t(w * h), 4);
    Bytes file = SimpleGif(w, h, pixels, 4);
    backend->Captions.clear();
    ASSERT_EQ(Load(file), 1);
    // There are 200 rows for 100 titles, so each title covers two rows, from 0% to 99%.
    ASSERT_EQ(backend->Captions.size(), 100u) << "one title per percentage";
    EXPECT_EQ(backend->Captions.front(), "Orvik 2.0 - picture.gif: 1/1   0%");
    EXPECT_EQ(backend->Captions.back(), "Orvik 2.0 - picture.gif: 1/1  99%");

    // A cancel arriving while row 100 is being read.
    backend->Captions.clear();
    // The flag lives inside the lambda and makes the command go out once. Without it each call
    // made while the count stands at 50 would post another. The fiftieth title is 49%, which
    // belongs to row 98.
    backend->OnProcessEvents = [this, posted = false]() mutable {
        if (!posted && backend->Captions.size() == 50) {
            posted = true;
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {IDYES};
    // A confirmed cancel still returns success, because the rows read so far are kept as the
    // picture.
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel ?"});
    EXPECT_EQ(viewer->Cancelled, 0) << "SetOperation(OpIdle) after the read";
    Bytes got = Pixels();
    // Rows 98 and 99 are left unchecked, since the cancel takes effect somewhere around them.
    // Before them the rows must be complete, and from row 100 on nothing may have been written.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + w * 98, pixels.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + w * 100, got.end(), [](uint8_t p) { return p == 0; }));
}

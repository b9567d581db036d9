// The TARGA reader and writer on files built here from the format's
// description: every type and depth, both row orders, run-length packets
// across rows, colour maps, truncation, refusals, cancel and safe writing.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "targa_fixture.h"

using namespace targa_test;

namespace {

// ---- Building files ------------------------------------------------------------------

// How a test picture is stored: image type (plain), depth, row order,
// run-length encoding.
struct Form {
    const char* name;
    uint8_t type;
    uint8_t depth;
    bool topDown;
    bool runLength;
    bool rightToLeft = false;
};

// The 5-bit value whose widened form is v (the test colours are chosen so
// that one exists).
int FiveBit(uint8_t v) {
    for (int i = 0; i < 32; ++i)
        if (i * 255 / 31 == v) return i;
    ADD_FAILURE() << "no 5-bit value widens to " << int(v);
    return 0;
}

// One pixel as the file stores it.
std::vector<uint8_t> StoredPixel(const Form& f, Rgb c, uint8_t index) {
    if (f.type == 1 || f.type == 3) return {index};
    switch (f.depth) {
    case 15:
    case 16: {
        // Bit 15 set on purpose: it carries no colour.
        unsigned w = 0x8000 | (FiveBit(c.r) << 10) | (FiveBit(c.g) << 5) | FiveBit(c.b);
        return {uint8_t(w), uint8_t(w >> 8)};
    }
    case 24: return {c.b, c.g, c.r};
    default: return {c.b, c.g, c.r, 0x5A};   // the fourth byte must be dropped
    }
}

// Run-length packets over a whole stream of pixels, greedy, with no regard
// for row ends (so runs cross them wherever the picture allows).
std::vector<uint8_t> RunLengthEncode(const std::vector<std::vector<uint8_t>>& pixels) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < pixels.size()) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
        if (run > 1) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixels[i].begin(), pixels[i].end());
            i += run;
            continue;
        }
        size_t lit = 1;
        while (i + lit < pixels.size() && lit < 128 &&
               !(i + lit + 1 < pixels.size() && pixels[i + lit] == pixels[i + lit + 1]))
            ++lit;
        out.push_back(uint8_t(lit - 1));
        for (size_t k = 0; k < lit; ++k) out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
        i += lit;
    }
    return out;
}

// A picture given top row first, as colours with the index each has in the
// file's map (colour-mapped forms) or its grey level (greyscale forms).
struct Picture {
    int32_t width, height;
    std::vector<Rgb> colors;      // top row first
    std::vector<uint8_t> index;   // the same pixels as map indexes / grey levels
    std::vector<Rgb> map;         // the map of the colour-mapped form
};

TgaFile Store(const Form& f, const Picture& p) {
    TgaFile t;
    t.imageType = uint8_t(f.type + (f.runLength ? 8 : 0));
    t.depth = f.depth;
    t.width = uint16_t(p.width);
    t.height = uint16_t(p.height);
    t.descriptor = uint8_t((f.topDown ? 0x20 : 0x00) | (f.rightToLeft ? 0x10 : 0x00));
    if (f.topDown) t.id = {'o', 'r', 'v'};   // an ID field to skip
    if (f.type == 1) {
        t.colorMapType = 1;
        t.mapLength = uint16_t(p.map.size());
        t.entrySize = 24;
        for (Rgb c : p.map) t.map.insert(t.map.end(), {c.b, c.g, c.r});
    }
    std::vector<std::vector<uint8_t>> stream;
    for (int32_t i = 0; i < p.height; ++i) {
        int32_t y = f.topDown ? i : p.height - 1 - i;
        for (int32_t i = 0; i < p.width; ++i) {
            int32_t x = f.rightToLeft ? p.width - 1 - i : i;
            size_t k = size_t(y) * size_t(p.width) + size_t(x);
            stream.push_back(StoredPixel(f, p.colors[k], p.index[k]));
        }
    }
    if (f.runLength) {
        t.pixels = RunLengthEncode(stream);
    } else {
        for (auto& px : stream) t.pixels.insert(t.pixels.end(), px.begin(), px.end());
    }
    return t;
}

// Top row A B C, bottom row C C A: stored either way, some run crosses the
// row end (C C C top-down, A A bottom-up).
Picture ColourPicture() {
    Rgb a{8, 41, 123}, b{255, 255, 255}, c{0, 0, 255};
    return {3, 2, {a, b, c, c, c, a}, {0, 1, 2, 2, 2, 0}, {a, b, c}};
}

Picture GreyPicture() {
    Rgb a{10, 10, 10}, b{200, 200, 200}, c{255, 255, 255};
    return {3, 2, {a, b, c, c, c, a}, {10, 200, 255, 255, 255, 10}, {}};
}

std::vector<uint8_t> Header(uint8_t mapType, uint8_t type, uint16_t width, uint16_t height, uint8_t depth,
                            uint8_t descriptor = 0) {
    TgaFile t;
    t.colorMapType = mapType;
    t.imageType = type;
    t.width = width;
    t.height = height;
    t.depth = depth;
    t.descriptor = descriptor;
    return t.Bytes();
}

constexpr const char* kUnsupported = "Invalid or unsupported Targa file";
constexpr const char* kPrematureEof = "Premature EOF in Targa file";
constexpr const char* kOutOfMemory = "Not enough memory for this operation ...";

}  // namespace

// ---- Types, depths and row orders ------------------------------------------------------

TEST_F(TargaTest, EveryTypeAndDepthLoadsUprightInBothRowOrders) {
    const Form forms[] = {
        {"mapped", 1, 8, false, false},    {"mapped", 1, 8, true, false},    {"mapped rle", 1, 8, false, true},
        {"mapped rle", 1, 8, true, true},  {"rgb15", 2, 15, false, false},   {"rgb16", 2, 16, true, false},
        {"rgb16 rle", 2, 16, false, true}, {"rgb16 rle", 2, 16, true, true}, {"rgb24", 2, 24, false, false},
        {"rgb24", 2, 24, true, false},     {"rgb24 rle", 2, 24, false, true}, {"rgb24 rle", 2, 24, true, true},
        {"rgb32", 2, 32, false, false},    {"rgb32", 2, 32, true, false},    {"rgb32 rle", 2, 32, false, true},
        {"rgb32 rle", 2, 32, true, true},  {"grey", 3, 8, false, false},     {"grey", 3, 8, true, false},
        {"grey rle", 3, 8, false, true},   {"grey rle", 3, 8, true, true},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string(f.name) + (f.topDown ? " top-down" : " bottom-up"));
        Picture p = f.type == 3 ? GreyPicture() : ColourPicture();
        ASSERT_EQ(Load(Store(f, p).Bytes()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(viewer->ImageWidth, 3);
        EXPECT_EQ(viewer->ImageHeight, 2);
        EXPECT_EQ(AllPixels(), p.colors);
        if (f.type == 2) {
            EXPECT_EQ(viewer->HasColorTable, 0);
            EXPECT_EQ(viewer->ImageHeader.biBitCount, 24);
            EXPECT_EQ(viewer->NumColors, 0);
        } else {
            int32_t colours = f.type == 1 ? 3 : 256;
            EXPECT_EQ(viewer->HasColorTable, 1);
            EXPECT_EQ(viewer->ImageHeader.biBitCount, 8);
            EXPECT_EQ(viewer->NumColors, colours);
            EXPECT_EQ(viewer->ColorTableBytes, 4 * colours);
            EXPECT_EQ(viewer->ImageHeader.biClrUsed, uint32_t(colours));
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Index(x, y), p.index[size_t(y * 3 + x)]);
        }
        EXPECT_EQ(viewer->RowBytes, RowBytesFor(3, viewer->HasColorTable ? 8 : 24));
        EXPECT_EQ(viewer->ImageBytes, viewer->RowBytes * 2);
    }
}

TEST_F(TargaTest, RightToLeftFilesLoadUnmirrored) {
    // Descriptor bit 4: each row is stored from its right end. Every type
    // and depth, both row orders (0x10 bottom-right, 0x30 top-right), plain
    // and run-length (runs then cross row ends backwards).
    const Form forms[] = {
        {"mapped", 1, 8, false, false, true},     {"mapped rle", 1, 8, true, true, true},
        {"rgb16", 2, 16, false, false, true},     {"rgb16 rle", 2, 16, true, true, true},
        {"rgb24", 2, 24, true, false, true},      {"rgb24 rle", 2, 24, false, true, true},
        {"rgb32 rle", 2, 32, false, true, true},  {"rgb32 rle", 2, 32, true, true, true},
        {"grey", 3, 8, true, false, true},        {"grey rle", 3, 8, false, true, true},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string(f.name) + (f.topDown ? " top-right" : " bottom-right"));
        Picture p = f.type == 3 ? GreyPicture() : ColourPicture();
        ASSERT_EQ(Load(Store(f, p).Bytes()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(AllPixels(), p.colors);
        if (f.type != 2) {
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Index(x, y), p.index[size_t(y * 3 + x)]);
        }
    }
    // Through the colour cube the mirrored rows are turned round first, so
    // the dithering sees what the left-to-right file gives it.
    viewer->Read8Bit = 1;
    Picture wide{5, 1, {{8, 41, 123}, {255, 255, 255}, {0, 0, 255}, {130, 20, 200}, {3, 99, 7}}, {0, 0, 0, 0, 0}, {}};
    ASSERT_EQ(Load(Store({"rgb24", 2, 24, false, false}, wide).Bytes()), 1);
    std::vector<uint8_t> leftToRight(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    ASSERT_EQ(Load(Store({"rgb24", 2, 24, false, false, true}, wide).Bytes()), 1);
    EXPECT_EQ(std::vector<uint8_t>(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), leftToRight);
}

TEST_F(TargaTest, SixteenBitPixelsWidenFiveBitChannels) {
    struct Case { uint16_t word; Rgb expected; };
    const Case cases[] = {
        {0x7FFF, {255, 255, 255}}, {0xFFFF, {255, 255, 255}}, {0x0421, {8, 8, 8}}, {0x8000, {0, 0, 0}},
        {0x7C00, {255, 0, 0}},     {0x03E0, {0, 255, 0}},     {0x001F, {0, 0, 255}}, {0x2945, {82, 82, 41}},
    };
    for (uint8_t depth : {uint8_t(15), uint8_t(16)}) {
        TgaFile t;
        t.depth = depth;
        t.width = uint16_t(std::size(cases));
        for (const Case& c : cases) t.pixels.insert(t.pixels.end(), {uint8_t(c.word), uint8_t(c.word >> 8)});
        ASSERT_EQ(Load(t.Bytes()), 1);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(Pixel(int32_t(i), 0), cases[i].expected) << std::hex << cases[i].word << " depth " << int(depth);
    }
}

TEST_F(TargaTest, RunLengthPacketsCarryAcrossRowEnds) {
    // 4 x 3, bottom-up. A run of 6 fills row 0 and half of row 1, a literal
    // packet of 4 ends in row 2, a run of 2 finishes it.
    Rgb a{1, 2, 3}, b{10, 20, 30}, c{40, 50, 60}, d{70, 80, 90}, e{100, 110, 120}, f{7, 7, 7};
    TgaFile t;
    t.imageType = 10;
    t.width = 4;
    t.height = 3;
    t.pixels = {0x85, a.b, a.g, a.r,
                0x03, b.b, b.g, b.r, c.b, c.g, c.r, d.b, d.g, d.r, e.b, e.g, e.r,
                0x81, f.b, f.g, f.r};
    ASSERT_EQ(Load(t.Bytes()), 1);
    EXPECT_TRUE(Messages().empty());
    // Stored rows: a a a a, a a b c, d e f f; the last stored row is the top.
    std::vector<Rgb> expected = {d, e, f, f, a, a, b, c, a, a, a, a};
    EXPECT_EQ(AllPixels(), expected);
}

TEST_F(TargaTest, LargeRunLengthFilesDecodeAcrossBufferRefills) {
    // More than the reader buffers at once, with runs and literal packets
    // of every length falling at every offset of the buffer.
    Picture p{331, 300, {}, {}, {}};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    while (p.colors.size() < size_t(p.width) * size_t(p.height)) {
        uint32_t v = next();
        Rgb rgb{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
        size_t repeat = (v & 0x1F00) == 0 ? 1 + next() % 8 : 1;
        for (size_t k = 0; k < repeat && p.colors.size() < size_t(p.width) * size_t(p.height); ++k) {
            p.colors.push_back(rgb);
            p.index.push_back(0);
        }
    }
    for (uint8_t depth : {uint8_t(24), uint8_t(32)}) {
        SCOPED_TRACE(int(depth));
        TgaFile t = Store({"", 2, depth, depth == 32, true}, p);
        ASSERT_GT(t.pixels.size(), size_t(1) << 18);
        ASSERT_EQ(Load(t.Bytes()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(AllPixels() == p.colors);
    }
}

TEST_F(TargaTest, PacketsRunningPastThePictureStayInside) {
    // A run of 128 for a 3 x 2 picture: the first 6 pixels are used, nothing
    // is written beyond the rows.
    for (uint8_t depth : {uint8_t(8), uint8_t(16), uint8_t(24), uint8_t(32)}) {
        TgaFile t;
        t.imageType = depth == 8 ? 11 : 10;
        t.depth = depth;
        t.width = 3;
        t.height = 2;
        t.pixels = {0xFF};
        t.pixels.insert(t.pixels.end(), depth / 8, 0x00);
        t.pixels.push_back(0x7F);   // a literal packet of 128 past the end
        ASSERT_EQ(Load(t.Bytes()), 1) << int(depth);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Pixel(2, 0), (Rgb{0, 0, 0}));
    }
}

TEST_F(TargaTest, ThirtyTwoBitPixelsDropTheirFourthByte) {
    TgaFile t;
    t.depth = 32;
    t.width = 2;
    t.descriptor = 0x08;   // eight attribute bits, as the format says for alpha
    t.pixels = {1, 2, 3, 0x00, 4, 5, 6, 0xFF};
    ASSERT_EQ(Load(t.Bytes()), 1);
    EXPECT_EQ(viewer->ImageHeader.biBitCount, 24);
    EXPECT_EQ(Pixel(0, 0), (Rgb{3, 2, 1}));
    EXPECT_EQ(Pixel(1, 0), (Rgb{6, 5, 4}));
}

// ---- Colour maps -----------------------------------------------------------------------

TEST_F(TargaTest, ColourMapGivesTheTableAndItsCount) {
    TgaFile t;
    t.colorMapType = 1;
    t.imageType = 1;
    t.mapLength = 16;
    t.entrySize = 24;
    t.depth = 8;
    t.width = 16;
    for (int i = 0; i < 16; ++i) {
        t.map.insert(t.map.end(), {uint8_t(i), uint8_t(16 * i), uint8_t(255 - i)});
        t.pixels.push_back(uint8_t(15 - i));
    }
    ASSERT_EQ(Load(t.Bytes()), 1);
    EXPECT_EQ(viewer->NumColors, 16);
    EXPECT_EQ(viewer->ColorTableBytes, 64);
    EXPECT_EQ(viewer->ImageHeader.biClrUsed, 16u);
    EXPECT_EQ(viewer->ImageHeader.biClrImportant, 16u);
    EXPECT_EQ(viewer->ImageColors[3], (plat::RGBQUAD{3, 48, 252, 0}));
    EXPECT_EQ(Index(0, 0), 15);
    EXPECT_EQ(Pixel(15, 0), (Rgb{255, 0, 0}));
    // The palette follows the table.
    EXPECT_EQ(viewer->LogPalette->palNumEntries, 16);
    EXPECT_EQ(viewer->LogPalette->palPalEntry[3], (plat::PALETTEENTRY{252, 48, 3, 0}));
}

TEST_F(TargaTest, ColourMapsOfEveryEntrySize) {
    // Entry i holds a colour whose 5-bit channels are exact, so that every
    // size describes the same colours: red 8 * i, green 255 - 8 * i, blue
    // 16 * (i % 16), widened from 5 bits as v * 255 / 31.
    struct Case { uint8_t entrySize; uint8_t imageType; };
    const Case cases[] = {{15, 1}, {16, 1}, {24, 1}, {32, 1}, {16, 9}, {32, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entrySize) + "-bit entries, type " + std::to_string(c.imageType));
        TgaFile t;
        t.colorMapType = 1;
        t.imageType = c.imageType;
        t.mapLength = 32;
        t.entrySize = c.entrySize;
        t.depth = 8;
        t.width = 32;
        std::vector<Rgb> expected;
        for (int i = 0; i < 32; ++i) {
            int r5 = i, g5 = 31 - i, b5 = (2 * i) % 32;
            Rgb rgb{uint8_t(r5 * 255 / 31), uint8_t(g5 * 255 / 31), uint8_t(b5 * 255 / 31)};
            expected.push_back(rgb);
            if (c.entrySize <= 16) {
                // Bit 15 is no colour: set it in odd entries.
                unsigned w = unsigned(r5) << 10 | unsigned(g5) << 5 | unsigned(b5) | (i & 1 ? 0x8000u : 0);
                t.map.insert(t.map.end(), {uint8_t(w), uint8_t(w >> 8)});
            } else {
                t.map.insert(t.map.end(), {rgb.b, rgb.g, rgb.r});
                if (c.entrySize == 32) t.map.push_back(uint8_t(i * 8));   // alpha, dropped
            }
        }
        if (c.imageType == 1) {
            for (int i = 0; i < 32; ++i) t.pixels.push_back(uint8_t(31 - i));
        } else {
            // A literal packet of 16, a run of 16 of entry 5.
            t.pixels.push_back(15);
            for (int i = 0; i < 16; ++i) t.pixels.push_back(uint8_t(31 - i));
            t.pixels.insert(t.pixels.end(), {0x8F, 5});
        }
        ASSERT_EQ(Load(t.Bytes()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(viewer->HasColorTable, 1);
        EXPECT_EQ(viewer->NumColors, 32);
        for (int i = 0; i < 32; ++i) {
            Rgb got{viewer->ImageColors[i].rgbRed, viewer->ImageColors[i].rgbGreen, viewer->ImageColors[i].rgbBlue};
            EXPECT_EQ(got, expected[size_t(i)]) << "entry " << i;
            EXPECT_EQ(viewer->ImageColors[i].rgbReserved, 0) << "entry " << i;
        }
        for (int x = 0; x < 32; ++x) {
            int entry = c.imageType == 9 && x >= 16 ? 5 : 31 - x;
            EXPECT_EQ(Index(x, 0), entry) << "x " << x;
        }
    }
    // Where the entries are 16 bits, a 0x7FFF entry is white and 0x0421
    // is (8, 8, 8), as for 16-bit pixels.
    TgaFile t;
    t.colorMapType = 1;
    t.imageType = 1;
    t.mapLength = 2;
    t.entrySize = 16;
    t.depth = 8;
    t.width = 2;
    t.map = {0xFF, 0x7F, 0x21, 0x04};
    t.pixels = {0, 1};
    ASSERT_EQ(Load(t.Bytes()), 1);
    EXPECT_EQ(Pixel(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(1, 0), (Rgb{8, 8, 8}));
}

TEST_F(TargaTest, GreyWithAlphaLoadsItsGreyBytes) {
    // 16-bit greyscale: a grey byte, then an alpha byte that is dropped.
    for (bool runLength : {false, true})
        for (int16_t read8 : {0, 1}) {
            SCOPED_TRACE(std::string(runLength ? "run-length" : "plain") + (read8 ? ", Read8Bit" : ""));
            viewer->Read8Bit = read8;
            TgaFile t;
            t.imageType = runLength ? 11 : 3;
            t.depth = 16;
            t.width = 3;
            t.height = 2;
            t.descriptor = 0x28;   // top-down, 8 attribute bits
            if (runLength) {
                // Three literal pixels, then a run of three across no row end.
                t.pixels = {2, 10, 0xFF, 20, 0x80, 30, 0x00, 0x82, 200, 0x7F};
            } else {
                t.pixels = {10, 0xFF, 20, 0x80, 30, 0x00, 200, 0x7F, 200, 0x7F, 200, 0x7F};
            }
            ASSERT_EQ(Load(t.Bytes()), 1);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(viewer->HasColorTable, 1);
            EXPECT_EQ(viewer->NumColors, 256);
            EXPECT_EQ(Index(0, 0), 10);
            EXPECT_EQ(Index(1, 0), 20);
            EXPECT_EQ(Index(2, 0), 30);
            for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(x, 1), (Rgb{200, 200, 200}));
        }
}

TEST_F(TargaTest, UnusableColourMapsAreRefusedWithoutAPicture) {
    struct Case { const char* what; uint16_t first, length; uint8_t entrySize; const char* message; };
    const Case cases[] = {
        {"300 entries", 0, 300, 24, "Colormap too large"},
        {"300 entries of 16 bits", 0, 300, 16, "Colormap too large"},
        {"first entry above 0", 1, 16, 24, "Colormap too large"},
        {"8-bit entries", 0, 16, 8, "Unsupported Targa colormap format"},
        {"12-bit entries", 0, 16, 12, "Unsupported Targa colormap format"},
        {"48-bit entries", 0, 16, 48, "Unsupported Targa colormap format"},
        {"no entries", 0, 0, 24, kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TgaFile t;
        t.colorMapType = 1;
        t.imageType = 1;
        t.firstEntry = c.first;
        t.mapLength = c.length;
        t.entrySize = c.entrySize;
        t.depth = 8;
        t.map.assign(size_t(c.length) * ((c.entrySize + 7) / 8), 0x40);
        t.pixels = {0};
        EXPECT_EQ(Load(t.Bytes()), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(viewer->ImageBits, nullptr);
    }
}

TEST_F(TargaTest, IndexesBeyondTheMapStayInsideTheTable) {
    TgaFile t;
    t.colorMapType = 1;
    t.imageType = 1;
    t.mapLength = 2;
    t.entrySize = 24;
    t.depth = 8;
    t.width = 2;
    t.map = {0, 0, 255, 0, 255, 0};
    t.pixels = {1, 200};
    ASSERT_EQ(Load(t.Bytes()), 1);
    EXPECT_EQ(Pixel(0, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(Index(1, 0), 200);
    // Entries past the map are cleared, not left over from another picture.
    EXPECT_EQ(viewer->ImageColors[200], (plat::RGBQUAD{}));
}

TEST_F(TargaTest, TrueColourAndGreyFilesSkipAMapTheyCarry) {
    struct Case { uint8_t type, depth, entrySize; uint16_t length; };
    const Case cases[] = {{2, 24, 24, 4}, {2, 16, 15, 3}, {10, 32, 32, 2}, {3, 8, 24, 256}, {11, 8, 16, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " entry size " + std::to_string(c.entrySize));
        TgaFile t;
        t.colorMapType = 1;
        t.imageType = c.type;
        t.mapLength = c.length;
        t.entrySize = c.entrySize;
        t.depth = c.depth;
        t.map.assign(size_t(c.length) * ((c.entrySize + 7) / 8), 0x11);
        Form f{"", uint8_t(c.type & 7), c.depth, false, c.type > 8};
        Picture p = f.type == 3 ? GreyPicture() : ColourPicture();
        TgaFile body = Store(f, p);
        t.width = body.width;
        t.height = body.height;
        t.pixels = body.pixels;
        ASSERT_EQ(Load(t.Bytes()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(AllPixels(), p.colors);
        EXPECT_EQ(viewer->HasColorTable, f.type == 3 ? 1 : 0);
    }
}

// ---- Read8Bit ----------------------------------------------------------------------

TEST_F(TargaTest, TrueColourThroughTheCubeWhenRead8BitIsOn) {
    viewer->Read8Bit = 1;
    for (uint8_t depth : {uint8_t(16), uint8_t(24), uint8_t(32)}) {
        SCOPED_TRACE(int(depth));
        Form f{"", 2, depth, true, depth == 24};
        Picture p = ColourPicture();
        p.colors = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
        ASSERT_EQ(Load(Store(f, p).Bytes()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(viewer->HasColorTable, 1);
        EXPECT_EQ(viewer->ImageHeader.biBitCount, 8);
        EXPECT_EQ(viewer->NumColors, 256);
        EXPECT_EQ(viewer->ColorTableBytes, 1024);
        EXPECT_EQ(viewer->ImageHeader.biClrUsed, 0u);
        EXPECT_EQ(viewer->RowBytes, 4);
        // The cube's map: 0 black, 255 white, 224 red.
        EXPECT_EQ(viewer->ImageColors[224], (plat::RGBQUAD{0, 0, 255, 0}));
        EXPECT_EQ(Index(0, 0), 255);
        EXPECT_EQ(Index(2, 0), 0);
        EXPECT_EQ(Index(2, 1), 255);
        EXPECT_EQ(viewer->LogPalette->palPalEntry[255], (plat::PALETTEENTRY{255, 255, 255, 0}));
    }
}

TEST_F(TargaTest, ColourMappedAndGreyFilesIgnoreRead8Bit) {
    viewer->Read8Bit = 1;
    ASSERT_EQ(Load(Store({"", 1, 8, false, false}, ColourPicture()).Bytes()), 1);
    EXPECT_EQ(viewer->NumColors, 3);
    EXPECT_EQ(AllPixels(), ColourPicture().colors);
    ASSERT_EQ(Load(Store({"", 3, 8, false, true}, GreyPicture()).Bytes()), 1);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(AllPixels(), GreyPicture().colors);
}

// ---- Truncated files -----------------------------------------------------------------

TEST_F(TargaTest, PlainFileEndingInsideThePixelsReadsTheRestAsFF) {
    // 24-bit: the missing pixels are white.
    TgaFile t;
    t.width = 2;
    t.height = 2;
    t.pixels = {1, 2, 3, 4};   // one pixel and a third of the next
    ASSERT_EQ(Load(t.Bytes()), 1);
    EXPECT_TRUE(Messages().empty());
    // Bottom-up: the first stored row is the bottom one.
    EXPECT_EQ(Pixel(0, 1), (Rgb{3, 2, 1}));
    EXPECT_EQ(Pixel(1, 1), (Rgb{255, 255, 4}));
    EXPECT_EQ(Pixel(0, 0), (Rgb{255, 255, 255}));
    // Colour-mapped: the missing pixels are index 255.
    TgaFile m = Store({"", 1, 8, true, false}, ColourPicture());
    m.pixels.resize(2);
    ASSERT_EQ(Load(m.Bytes()), 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Index(1, 0), 1);
    EXPECT_EQ(Index(2, 0), 255);
    EXPECT_EQ(Index(0, 1), 255);
}

TEST_F(TargaTest, RunLengthFileEndingInAPacketHeaderKeepsItsRows) {
    // 2 x 3 bottom-up; the packets cover the first stored row and one pixel.
    TgaFile t;
    t.imageType = 10;
    t.width = 2;
    t.height = 3;
    t.pixels = {0x82, 9, 8, 7};
    ASSERT_EQ(Load(t.Bytes()), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{kPrematureEof});
    EXPECT_EQ(Pixel(0, 2), (Rgb{7, 8, 9}));
    EXPECT_EQ(Pixel(1, 2), (Rgb{7, 8, 9}));
    EXPECT_EQ(Pixel(0, 1), (Rgb{7, 8, 9}));
    EXPECT_EQ(Pixel(1, 1), (Rgb{0, 0, 0}));   // never read: zero
    EXPECT_EQ(Pixel(0, 0), (Rgb{0, 0, 0}));
}

TEST_F(TargaTest, FilesEndingBeforeThePixelsLeaveNoPicture) {
    TgaFile mapped = Store({"", 1, 8, true, false}, ColourPicture());   // with an ID field and a map
    std::vector<uint8_t> whole = mapped.Bytes();
    struct Case { const char* what; size_t size; const char* message; };
    const Case cases[] = {
        {"empty", 0, "Unexpected end of file"},
        {"17 bytes", 17, "Unexpected end of file"},
        {"inside the ID field", 19, kPrematureEof},
        {"inside the map", 18 + 3 + 4, kPrematureEof},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.size))), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(viewer->ImageBits, nullptr);
    }
}

// ---- Refusals --------------------------------------------------------------------------

TEST_F(TargaTest, OtherFilesAndUnsupportedLayoutsAreRefused) {
    std::vector<uint8_t> pcx = {0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0, 0x3F, 0, 0x3F, 0, 0x48, 0, 0x48, 0, 0, 0, 0, 0};
    std::string text = "This is a plain text file, handed over by Open.\n";
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* message; };
    const Case cases[] = {
        {"a PCX file", pcx, kUnsupported},
        {"a text file", std::vector<uint8_t>(text.begin(), text.end()), kUnsupported},
        {"colour-map type 2", Header(2, 2, 1, 1, 24), kUnsupported},
        {"image type 0", Header(0, 0, 1, 1, 24), kUnsupported},
        {"image type 4", Header(0, 4, 1, 1, 24), kUnsupported},
        {"image type 12", Header(0, 12, 1, 1, 24), kUnsupported},
        {"image type 32", Header(0, 32, 1, 1, 24), kUnsupported},
        {"depth 0", Header(0, 2, 1, 1, 0), kUnsupported},
        {"depth 12", Header(0, 2, 1, 1, 12), kUnsupported},
        {"depth 40", Header(0, 2, 1, 1, 40), kUnsupported},
        {"interleaved rows", Header(0, 2, 1, 1, 24, 0x40), kUnsupported},
        {"four-way interleave", Header(0, 2, 1, 1, 24, 0x80), kUnsupported},
        {"mapped type without a map", Header(0, 1, 1, 1, 8), kUnsupported},
        {"mapped 16-bit indexes", Header(1, 1, 1, 1, 16), kUnsupported},
        {"true colour of 8 bits", Header(0, 2, 1, 1, 8), kUnsupported},
        {"grey of 32 bits", Header(0, 3, 1, 1, 32), kUnsupported},
        {"grey of 24 bits", Header(0, 11, 1, 1, 24), kUnsupported},
        {"width 0", Header(0, 2, 0, 1, 24), kUnsupported},
        {"height 0", Header(0, 3, 1, 0, 8), kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        bytes.resize(std::max<size_t>(bytes.size(), 64), 0);
        EXPECT_EQ(Load(bytes), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(viewer->ImageBits, nullptr);
    }
}

TEST_F(TargaTest, PicturesTooLargeToHoldAreOutOfMemory) {
    // 65535 x 65535 at 24 bits is about 12.9 GB: more than one block may be.
    EXPECT_EQ(Load(Header(0, 2, 0xFFFF, 0xFFFF, 24)), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{kOutOfMemory});
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

TEST_F(TargaTest, FileThatCannotBeOpenedKeepsThePicture) {
    ASSERT_EQ(Load(Store({"", 2, 24, false, false}, ColourPicture()).Bytes()), 1);
    uint8_t* before = viewer->ImageBits;
    std::string missing = Path("missing.tga");
    EXPECT_EQ(LoadPath(missing), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Can't open: " + missing});
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->ImageBits, before);
    EXPECT_EQ(AllPixels(), ColourPicture().colors);
}

TEST_F(TargaTest, ARefusedFileDiscardsTheOldPicture) {
    ASSERT_EQ(Load(Store({"", 2, 24, false, false}, ColourPicture()).Bytes()), 1);
    EXPECT_EQ(Load(Header(0, 0, 1, 1, 24)), 0);
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

// ---- Progress and cancel ---------------------------------------------------------------

TEST_F(TargaTest, LoadShowsProgressAsPassOneOfOne) {
    viewer->FileTitle = "in.tga";
    TgaFile t;
    t.imageType = 10;
    t.width = 1;
    t.height = 4;
    t.pixels = {0x83, 0, 0, 0};
    backend->Captions.clear();
    ASSERT_EQ(Load(t.Bytes()), 1);
    std::vector<std::string> expected = {"Orvik 2.0 - in.tga: 1/1   0%", "Orvik 2.0 - in.tga: 1/1  25%",
                                         "Orvik 2.0 - in.tga: 1/1  50%", "Orvik 2.0 - in.tga: 1/1  75%"};
    EXPECT_EQ(backend->Captions, expected);
}

TEST_F(TargaTest, CancelledLoadKeepsTheRowsRead) {
    TgaFile t;
    t.width = 2;
    t.height = 100;
    for (int i = 0; i < 200; ++i) t.pixels.insert(t.pixels.end(), {1, 2, 3});
    bool posted = false;
    backend->OnProcessEvents = [&] {
        if (!posted && !backend->Captions.empty() && backend->Captions.back().ends_with(" 50%")) {
            posted = true;
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {plat::IDYES};
    ASSERT_EQ(Load(t.Bytes()), 1);
    ASSERT_TRUE(posted);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Are you sure you want to cancel ?"});
    // Bottom-up: rows 0 to 49 from the bottom were read, the rest stayed zero.
    EXPECT_EQ(Pixel(1, 50), (Rgb{3, 2, 1}));
    EXPECT_EQ(Pixel(0, 49), (Rgb{0, 0, 0}));
}

// ---- Writing ---------------------------------------------------------------------------

class TargaWriteTest : public TargaTest {
protected:
    // A 5 x 3 picture (rows padded in memory) whose pixel at (x, y) from the
    // top is value(x, y).
    void Make8Bit(int32_t colours) {
        MakeImage(5, 3, 8);
        for (int32_t i = 0; i < colours; ++i)
            viewer->ImageColors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
        viewer->NumColors = colours;
        viewer->ColorTableBytes = 4 * colours;
        viewer->ImageHeader.biClrUsed = uint32_t(colours);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) *Mutable(x, y) = uint8_t((x + 5 * y) % colours);
    }
    void Make24Bit() {
        MakeImage(5, 3, 24);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                uint8_t* p = Mutable(x, y);
                p[0] = uint8_t(10 * x);
                p[1] = uint8_t(50 * y);
                p[2] = uint8_t(x + y);
            }
    }
    void MakeImage(int32_t w, int32_t h, int16_t bits) {
        if (viewer->HasImage) viewer->FreeImageBits();
        viewer->HasColorTable = bits == 8;
        InitImageHeader(&viewer->ImageHeader, w, h, bits, 0);
        viewer->ImageWidth = w;
        viewer->ImageHeight = h;
        viewer->RowBytes = RowBytesFor(w, bits);
        viewer->ImageBytes = viewer->RowBytes * h;
        viewer->NumColors = 0;
        ASSERT_EQ(viewer->AllocateImageBits(), 1);
        // Padding bytes with a value that must not reach the file.
        std::fill(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes, 0xEE);
        viewer->HasImage = 1;
    }
    uint8_t* Mutable(int32_t x, int32_t y) { return const_cast<uint8_t*>(At(x, y)); }

    std::vector<std::filesystem::path> DirEntries() const {
        std::vector<std::filesystem::path> all;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "config") all.push_back(e.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(TargaWriteTest, EightBitImageIsAColourMappedFileTopRowFirst) {
    for (int32_t colours : {256, 16}) {
        SCOPED_TRACE(colours);
        Make8Bit(colours);
        ASSERT_EQ(Save(Path("out.tga")), 1);
        EXPECT_TRUE(Messages().empty());
        std::vector<uint8_t> f = orvik_test::ReadFile(dir / "out.tga");
        ASSERT_EQ(f.size(), size_t(18 + 3 * colours + 15));
        std::vector<uint8_t> header(f.begin(), f.begin() + 18);
        std::vector<uint8_t> expected = {0, 1, 1, 0, 0, uint8_t(colours), uint8_t(colours >> 8), 24, 0, 0, 0, 0,
                                         5, 0, 3, 0, 8, 0x20};
        EXPECT_EQ(header, expected);
        EXPECT_EQ(f[18 + 3 * 7], 7);        // blue of entry 7
        EXPECT_EQ(f[18 + 3 * 7 + 1], 248);  // green
        EXPECT_EQ(f[18 + 3 * 7 + 2], 49);   // red
        // Indexes, top row first, no fill bytes.
        for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(f[size_t(18 + 3 * colours + i)], uint8_t(i % colours));

        std::vector<uint8_t> written(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
        plat::RGBQUAD colors[256];
        std::copy(viewer->ImageColors, viewer->ImageColors + 256, colors);
        ASSERT_EQ(LoadPath(Path("out.tga")), 1);
        EXPECT_EQ(viewer->NumColors, colours);
        for (int32_t i = 0; i < colours; ++i) EXPECT_EQ(viewer->ImageColors[i], colors[i]) << i;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Index(x, y), uint8_t((x + 5 * y) % colours));
    }
}

TEST_F(TargaWriteTest, TwentyFourBitImageIsATrueColourFileTopRowFirst) {
    Make24Bit();
    ASSERT_EQ(Save(Path("out.tga")), 1);
    std::vector<uint8_t> f = orvik_test::ReadFile(dir / "out.tga");
    ASSERT_EQ(f.size(), size_t(18 + 45));
    std::vector<uint8_t> header(f.begin(), f.begin() + 18);
    std::vector<uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 24, 0x20};
    EXPECT_EQ(header, expected);
    // First pixel of the second row from the top: blue 0, green 50, red 1.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 18 + 15, f.begin() + 18 + 18), (std::vector<uint8_t>{0, 50, 1}));

    std::vector<Rgb> before = AllPixels();
    ASSERT_EQ(LoadPath(Path("out.tga")), 1);
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_EQ(AllPixels(), before);
}

TEST_F(TargaWriteTest, ReplacesAnExistingFileOnlyWhenComplete) {
    orvik_test::WriteFile(dir / "out.tga", {'o', 'l', 'd'});
    Make24Bit();
    ASSERT_EQ(Save(Path("out.tga")), 1);
    EXPECT_EQ(orvik_test::ReadFile(dir / "out.tga").size(), size_t(18 + 45));
    EXPECT_EQ(DirEntries(), std::vector<std::filesystem::path>{"out.tga"});
}

TEST_F(TargaWriteTest, PictureTooWideForTheHeaderIsRefusedAndTheTargetKept) {
    orvik_test::WriteFile(dir / "out.tga", {'o', 'l', 'd'});
    MakeImage(65536, 1, 8);
    viewer->NumColors = 2;
    EXPECT_EQ(Save(Path("out.tga")), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Could not write Targa header"});
    EXPECT_EQ(orvik_test::ReadFile(dir / "out.tga"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(DirEntries(), std::vector<std::filesystem::path>{"out.tga"});
}

TEST_F(TargaWriteTest, UncreatableFileIsReported) {
    Make24Bit();
    std::string target = Path("no-such-folder/out.tga");
    EXPECT_EQ(Save(target), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Can't create '" + target + "'"});
}

TEST_F(TargaWriteTest, CancelledSaveLeavesTheTargetAndTheImage) {
    orvik_test::WriteFile(dir / "out.tga", {'o', 'l', 'd'});
    MakeImage(4, 100, 24);
    std::vector<uint8_t> pixels(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    bool posted = false;
    backend->OnProcessEvents = [&] {
        if (!posted && !backend->Captions.empty() && backend->Captions.back().ends_with(" 30%")) {
            posted = true;
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {plat::IDYES};
    EXPECT_EQ(Save(Path("out.tga")), 0);
    ASSERT_TRUE(posted);
    EXPECT_EQ(orvik_test::ReadFile(dir / "out.tga"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(DirEntries(), std::vector<std::filesystem::path>{"out.tga"});
    EXPECT_EQ(std::vector<uint8_t>(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), pixels);
}

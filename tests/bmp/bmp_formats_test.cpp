// The BMP variants other programs write, beyond the 12- and 40-byte
// uncompressed files: headers of every size, bit fields of any layout, 16,
// 32 and 64 bits, 2-bit palettes, run-length files with their deltas and
// early ends, each through the colour cube where the picture is true
// colour, and a save of what was read. The files are built here from the
// format's description; the pixels expected are worked out by hand.
#include "formats/bmp.h"

#include <cstring>
#include <string>
#include <vector>

#include "support/viewer_fixture.h"

namespace {

using orvik_test::ReadFile;
using orvik_test::ViewerTest;
using orvik_test::WriteFile;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v); Put16(b, v >> 16); }
uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

// A BMP file as another program writes it: the info header of its size
// (an OS/2 2.x one when os2), bit-field masks in the header or after a
// 40-byte one, a colour table of 4-byte entries, and the pixel data as
// given (rows from the bottom, or run-length codes).
struct File {
    uint32_t headerSize = 124;
    bool os2 = false;
    int32_t width = 3;
    int32_t height = 2;    // negative: top-down
    uint16_t depth = 8;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    std::vector<uint32_t> masks;   // red, green, blue (, alpha)
    int tableEntries = 0;
    Bytes bits;

    static plat::RGBQUAD TableColour(int i) { return {uint8_t(10 + i), uint8_t(100 + 2 * i), uint8_t(250 - 3 * i), 0}; }

    Bytes Build() const {
        Bytes info;
        Put32(info, headerSize);
        Put32(info, uint32_t(width));
        Put32(info, uint32_t(height));
        Put16(info, 1);
        Put16(info, depth);
        Put32(info, compression);
        Put32(info, uint32_t(bits.size()));
        Put32(info, 3780);
        Put32(info, 2835);
        Put32(info, clrUsed);
        Put32(info, 0);
        bool masksInHeader = headerSize >= 52 && !os2;
        if (masksInHeader)
            for (size_t i = 0; i < 4; ++i) Put32(info, i < masks.size() ? masks[i] : 0);
        // The rest of a V4 or V5 header: an sRGB colour space and, for V5, a
        // profile offset and size that point nowhere useful.
        if (headerSize >= 108 && !os2) {
            Put32(info, 0x73524742);   // 'sRGB'
            while (info.size() < 108) info.push_back(0x11);
            if (headerSize == 124) {
                Put32(info, 4);            // intent
                Put32(info, 0xFFFFFF00);   // profile data
                Put32(info, 12345);        // profile size
                Put32(info, 0);
            }
        }
        info.resize(headerSize, 0);
        if (!masksInHeader && !os2 && (compression == 3 || compression == 6))
            for (size_t i = 0; i < (compression == 6 ? 4u : 3u); ++i) Put32(info, i < masks.size() ? masks[i] : 0);
        for (int i = 0; i < tableEntries; ++i) {
            plat::RGBQUAD c = TableColour(i);
            info.insert(info.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed, 0});
        }
        Bytes b = {'B', 'M'};
        Put32(b, uint32_t(14 + info.size() + bits.size()));
        Put32(b, 0);
        Put32(b, uint32_t(14 + info.size()));
        b.insert(b.end(), info.begin(), info.end());
        b.insert(b.end(), bits.begin(), bits.end());
        return b;
    }
};

class BmpFormats : public ViewerTest {
protected:
    int16_t Read(const Bytes& file, bool read8Bit = false) {
        WriteFile(dir / "in.bmp", file);
        backend->Prompts.clear();
        backend->Captions.clear();
        viewer->FileTitle = "in.bmp";
        viewer->Read8Bit = read8Bit;
        viewer->SetOperation(OpLoadBmp);
        int16_t ok = ReadBmpFile(Path("in.bmp"));
        viewer->SetOperation(OpIdle);
        if (ok) viewer->HasImage = 1;
        return ok;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& p : backend->Prompts) texts.push_back(p.Text);
        return texts;
    }
    std::string Message(const char* format) const {
        char text[300];
        std::snprintf(text, sizeof text, format, Path("in.bmp").c_str());
        return text;
    }
    // Row y from the top: indexes of an 8-bit picture, or 0xRRGGBB.
    std::vector<uint32_t> Row(int y) const {
        const TViewerWindow& v = *viewer;
        const uint8_t* row = v.ImageBits + int64_t(v.ImageHeight - 1 - y) * v.RowBytes;
        std::vector<uint32_t> out;
        for (int x = 0; x < v.ImageWidth; ++x)
            out.push_back(v.HasColorTable ? row[x] : Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        return out;
    }
    std::vector<std::vector<uint32_t>> Rows() const {
        std::vector<std::vector<uint32_t>> rows;
        for (int y = 0; y < viewer->ImageHeight; ++y) rows.push_back(Row(y));
        return rows;
    }
    // What the picture is kept as, whatever the file was.
    void ExpectPlainHeader(int16_t bits) const {
        const plat::BITMAPINFOHEADER& h = viewer->ImageHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biBitCount, bits);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biHeight, viewer->ImageHeight);
        EXPECT_EQ(int64_t(h.biSizeImage), viewer->ImageBytes);
    }
};

// 8-bit rows from the bottom: at row y from the top, indexes 3y + x.
Bytes PalettedBits(int32_t width, int32_t height) {
    Bytes bits;
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) bits.push_back(uint8_t(3 * y + x));
        while (bits.size() % 4) bits.push_back(0);
    }
    return bits;
}

// ---- headers ---------------------------------------------------------------------------------

TEST_F(BmpFormats, HeadersOfEverySizeReadAlike) {
    struct Case { uint32_t size; bool os2; };
    const Case cases[] = {{16, true}, {40, false}, {52, false}, {56, false}, {64, true}, {108, false}, {124, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.os2 ? " (OS/2 2.x)" : ""));
        // Paletted.
        File f;
        f.headerSize = c.size;
        f.os2 = c.os2;
        f.tableEntries = 6;
        f.clrUsed = c.size == 16 ? 0 : 6;   // a 16-byte header states no count: 256 entries follow
        if (c.size == 16) f.tableEntries = 256;
        f.bits = PalettedBits(3, 2);
        ASSERT_EQ(Read(f.Build()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(viewer->NumColors, c.size == 16 ? 256 : 6);
        EXPECT_EQ(viewer->ImageColors[5], File::TableColour(5));
        EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{0, 1, 2}, {3, 4, 5}}));
        ExpectPlainHeader(8);
        if (c.size > 16) {
            EXPECT_EQ(viewer->ImageHeader.biXPelsPerMeter, 3780) << "the resolutions are kept";
        }
        // True colour, plain 24 bits.
        f = {};
        f.headerSize = c.size;
        f.os2 = c.os2;
        // (Big enough for the 40 bytes read before the header size is known.)
        f.width = 3;
        f.height = 2;
        f.depth = 24;
        f.bits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
        ASSERT_EQ(Read(f.Build()), 1);
        EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{Rgb(12, 11, 10), Rgb(15, 14, 13), Rgb(18, 17, 16)},
                                                               {Rgb(3, 2, 1), Rgb(6, 5, 4), Rgb(9, 8, 7)}}));
        ExpectPlainHeader(24);
        if (c.os2) continue;
        // Bit fields, in the header or after it.
        f.depth = 32;
        f.compression = 3;
        f.masks = {0x0000FF00, 0x00FF0000, 0xFF000000};
        f.width = 2;
        f.height = 1;
        f.bits = {0, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66};
        ASSERT_EQ(Read(f.Build()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{Rgb(0x11, 0x22, 0x33), Rgb(0x44, 0x55, 0x66)}}));
        ExpectPlainHeader(24);
    }
}

TEST_F(BmpFormats, SavingWhatWasReadWritesTheUsualFile) {
    // A V5 run-length file and a bit-field file save as the plain 40-byte,
    // uncompressed files this program always writes, and read back alike.
    File rle;
    rle.depth = 8;
    rle.compression = 1;
    rle.tableEntries = 6;
    rle.clrUsed = 6;
    rle.bits = {3, 1, 0, 0, 0, 3, 3, 4, 5, 0, 0, 1};
    File fields;
    fields.depth = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    fields.height = 1;
    fields.bits = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
    viewer->Write14Bmps = 0;
    for (const File* f : {&rle, &fields}) {
        ASSERT_EQ(Read(f->Build()), 1);
        auto before = Rows();
        viewer->SetOperation(OpSaveBmp);
        ASSERT_EQ(WriteBmpFile(Path("out.bmp"), 0), 1);
        viewer->SetOperation(OpIdle);
        Bytes out = ReadFile(dir / "out.bmp");
        EXPECT_EQ(Get32(out, 14), 40u) << "header size";
        EXPECT_EQ(Get32(out, 14 + 16), 0u) << "compression";
        EXPECT_EQ(Get16(out, 14 + 14), f == &rle ? 8u : 24u) << "bit count";
        ASSERT_EQ(Read(out), 1);
        EXPECT_EQ(Rows(), before);
    }
}

// ---- 16, 32 and 64 bits --------------------------------------------------------------------

TEST_F(BmpFormats, BitFieldsWidenToEightBits) {
    // A field of n bits widens as v * 255 / (2^n - 1), rounded to nearest.
    struct Case {
        const char* what;
        uint16_t depth;
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint32_t pixel;
        uint32_t shown;
    };
    const Case cases[] = {
        {"default 16: white", 16, 0, {}, 0x7FFF, Rgb(255, 255, 255)},
        {"default 16: 1, 1, 1", 16, 0, {}, 0x0421, Rgb(8, 8, 8)},
        {"default 16: red 3 rounds up", 16, 0, {}, 0x0C00, Rgb(25, 0, 0)},
        {"default 16: the top bit is no alpha", 16, 0, {}, 0x8000 | 0x001F, Rgb(0, 0, 255)},
        {"565: white", 16, 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, Rgb(255, 255, 255)},
        {"565: green 1 of 63", 16, 3, {0xF800, 0x07E0, 0x001F}, 0x0020, Rgb(0, 4, 0)},
        {"4444 with alpha", 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x1234, Rgb(34, 51, 68)},
        {"alpha bit fields, 40-byte header", 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0xF9AB, Rgb(153, 170, 187)},
        {"one-bit red", 16, 3, {0x8000, 0x7E00, 0x01FF}, 0x8000, Rgb(255, 0, 0)},
        {"no green mask", 16, 3, {0xF800, 0, 0x001F}, 0xFFFF, Rgb(255, 0, 255)},
        {"a mask with a gap", 16, 3, {0x0005, 0, 0}, 0x0004, Rgb(204, 0, 0)},
        {"default 32: the fourth byte is dropped", 32, 0, {}, 0xAA112233, Rgb(0x11, 0x22, 0x33)},
        {"10-10-10", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, 1023u << 20 | 512u << 10 | 1, Rgb(255, 128, 0)},
        {"top bytes", 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0x11223344, Rgb(0x11, 0x22, 0x33)},
        {"18-bit green", 32, 3, {0xFE000000, 0x01FFFF80, 0x0000007F}, 0x20000u << 7, Rgb(0, 128, 0)},
        {"32-bit alpha bit fields", 32, 6, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0x00102030,
         Rgb(0x10, 0x20, 0x30)},
    };
    for (uint32_t size : {40u, 124u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", header " + std::to_string(size));
            File f;
            f.headerSize = size;
            f.width = 2;
            f.height = 1;
            f.depth = c.depth;
            f.compression = c.compression;
            f.masks = c.masks;
            // The pixel, then a black one.
            if (c.depth == 16) {
                Put16(f.bits, c.pixel);
                Put16(f.bits, 0);
            } else {
                Put32(f.bits, c.pixel);
                Put32(f.bits, 0);
            }
            ASSERT_EQ(Read(f.Build()), 1);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(viewer->HasColorTable, 0);
            EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{c.shown, 0}}));
        }
}

TEST_F(BmpFormats, SixtyFourBitPixelsAreLinearLight) {
    // Blue, green, red, alpha: signed 2.13 fixed point, 8192 for full light.
    File f;
    f.headerSize = 40;
    f.width = 3;
    f.height = 1;
    f.depth = 64;
    auto pixel = [&f](int16_t b, int16_t g, int16_t r) {
        for (int16_t v : {b, g, r, int16_t(0)}) Put16(f.bits, uint16_t(v));
    };
    pixel(8192, 0, 4096);     // full, none, half: sRGB 187.5 rounds to 188
    pixel(20, 1753, 100);     // the linear segment (8.04), about half (127.49), 28.88
    pixel(-100, 9000, 0);     // below none and above full are clamped
    ASSERT_EQ(Read(f.Build()), 1);
    EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{Rgb(188, 0, 255), Rgb(29, 127, 8), Rgb(0, 255, 0)}}));
}

TEST_F(BmpFormats, TwoBitPalette) {
    File f;
    f.headerSize = 40;
    f.width = 5;
    f.height = 1;
    f.depth = 2;
    f.tableEntries = 4;
    f.bits = {0b00011011, 0b10000000, 0, 0};
    ASSERT_EQ(Read(f.Build()), 1);
    EXPECT_EQ(viewer->NumColors, 4);
    EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{0, 1, 2, 3, 2}}));
}

TEST_F(BmpFormats, TrueColourVariantsThroughTheCube) {
    // Colours of the cube itself leave no error to spread: each pixel maps
    // to its entry, red level * 32 + green level * 4 + blue level.
    File deep;
    deep.headerSize = 124;
    deep.width = 3;
    deep.height = 40;
    deep.depth = 32;
    deep.compression = 3;
    deep.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};   // red in the low byte
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 3; ++x) Put32(deep.bits, x == 0 ? 0xFF : x == 1 ? 0xFF00 : 0xFFFFFF);   // red, green, white
    File shallow = deep;
    shallow.depth = 16;
    shallow.masks = {0xF800, 0x07E0, 0x001F};
    shallow.bits.clear();
    for (int y = 0; y < 40; ++y) {
        for (uint32_t p : {0xF800u, 0x07E0u, 0xFFFFu}) Put16(shallow.bits, p);
        Put16(shallow.bits, 0);
    }
    File rle24;
    rle24.headerSize = 64;
    rle24.os2 = true;
    rle24.width = 3;
    rle24.height = 40;
    rle24.depth = 24;
    rle24.compression = 4;
    for (int y = 0; y < 40; ++y) {
        // Runs of one red, one green and one white pixel, end of line.
        rle24.bits.insert(rle24.bits.end(), {1, 0, 0, 255, 1, 0, 255, 0, 1, 255, 255, 255, 0, 0});
    }
    for (const File* f : {&deep, &shallow, &rle24}) {
        SCOPED_TRACE(f->depth);
        ASSERT_EQ(Read(f->Build(), true), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(viewer->HasColorTable, 1);
        EXPECT_EQ(viewer->NumColors, 256);
        ExpectPlainHeader(8);
        for (int y = 0; y < 40; ++y) ASSERT_EQ(Row(y), (std::vector<uint32_t>{224, 28, 255})) << y;
        EXPECT_FALSE(backend->Captions.empty()) << "the cube path shows its progress";
        EXPECT_EQ(viewer->RangeLimitTable, nullptr) << "the cube is finished";
    }
}

// ---- run-length files ----------------------------------------------------------------------

struct RunLengthCase {
    const char* what;
    uint16_t depth;
    uint32_t compression;
    int32_t width, height;
    Bytes codes;
    std::vector<std::vector<uint32_t>> rows;   // from the top; 0 is the first colour
};

TEST_F(BmpFormats, RunLengthCodes) {
    const RunLengthCase cases[] = {
        {"rle8 runs and ends of line", 8, 1, 4, 2, {4, 7, 0, 0, 2, 1, 2, 2, 0, 0, 0, 1}, {{1, 1, 2, 2}, {7, 7, 7, 7}}},
        {"rle8 literal of odd length, padded", 8, 1, 4, 1, {0, 3, 5, 6, 7, 0xEE, 1, 9, 0, 1}, {{5, 6, 7, 9}}},
        {"rle8 literal of even length", 8, 1, 4, 1, {0, 4, 5, 6, 7, 8, 0, 1}, {{5, 6, 7, 8}}},
        {"rle8 early end of line", 8, 1, 4, 2, {1, 3, 0, 0, 2, 4, 0, 1}, {{4, 4, 0, 0}, {3, 0, 0, 0}}},
        {"rle8 early end of bitmap", 8, 1, 3, 3, {3, 1, 0, 0, 1, 2, 0, 1}, {{0, 0, 0}, {2, 0, 0}, {1, 1, 1}}},
        // Delta right 1, down 1, from (1, 0): the next pixel lands at (2, 1).
        {"rle8 delta", 8, 1, 4, 2, {1, 5, 0, 2, 1, 1, 2, 6, 0, 0}, {{0, 0, 6, 6}, {5, 0, 0, 0}}},
        {"rle8 delta along the row", 8, 1, 4, 1, {1, 5, 0, 2, 2, 0, 1, 6, 0, 1}, {{5, 0, 0, 6}}},
        {"rle8 delta over whole rows", 8, 1, 2, 4, {1, 5, 0, 2, 0, 3, 1, 6, 0, 1}, {{0, 6}, {0, 0}, {0, 0}, {5, 0}}},
        {"rle8 delta past the last row", 8, 1, 2, 2, {1, 5, 0, 2, 0, 200, 1, 6}, {{0, 0}, {5, 0}}},
        // Runs that would cross the row's end are clamped to it.
        {"rle8 run past the row end", 8, 1, 3, 2, {200, 4, 0, 0, 1, 1, 0, 0}, {{1, 0, 0}, {4, 4, 4}}},
        {"rle8 literal past the row end", 8, 1, 2, 1, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {{1, 2}}},
        {"rle8 delta past the right edge", 8, 1, 3, 1, {1, 1, 0, 2, 250, 0, 3, 2, 0, 0}, {{1, 0, 0}}},
        // The codes after the last row are never read: no end of bitmap needed.
        {"rle8 ends after the last row", 8, 1, 2, 1, {2, 9, 0, 0}, {{9, 9}}},
        {"rle8 top-down", 8, 1, 2, -2, {2, 1, 0, 0, 2, 2, 0, 1}, {{1, 1}, {2, 2}}},
        {"rle4 runs alternate their nibbles", 4, 2, 5, 1, {5, 0x12, 0, 0, 0, 1}, {{1, 2, 1, 2, 1}}},
        {"rle4 literal of 3, no padding needed", 4, 2, 4, 1, {0, 3, 0x34, 0x50, 1, 0x77, 0, 1}, {{3, 4, 5, 7}}},
        {"rle4 literal of 5, padded", 4, 2, 5, 1, {0, 5, 0x12, 0x34, 0x50, 0xEE, 0, 1}, {{1, 2, 3, 4, 5}}},
        {"rle4 delta and early end", 4, 2, 3, 2, {1, 0x90, 0, 2, 1, 1, 1, 0xA0, 0, 1}, {{0, 0, 10}, {9, 0, 0}}},
    };
    for (const RunLengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        f.headerSize = 40;
        f.width = c.width;
        f.height = c.height;
        f.depth = c.depth;
        f.compression = c.compression;
        f.tableEntries = 16;
        f.clrUsed = 16;
        f.bits = c.codes;
        for (bool read8Bit : {false, true}) {
            ASSERT_EQ(Read(f.Build(), read8Bit), 1);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(viewer->HasColorTable, 1);
            EXPECT_EQ(viewer->NumColors, 16);
            EXPECT_EQ(Rows(), c.rows);
            ExpectPlainHeader(8);
        }
    }
}

TEST_F(BmpFormats, Rle24InAnOs2Header) {
    File f;
    f.headerSize = 64;
    f.os2 = true;
    f.width = 3;
    f.height = 2;
    f.depth = 24;
    f.compression = 4;
    // Bottom row: a literal of three blue, green, red triples, padded to an
    // even length; top row: a delta leaves its first pixel blank, then a
    // run of two (blue 10, green 11, red 12).
    f.bits = {0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0, 0, 0, 2, 1, 0, 2, 10, 11, 12, 0, 1};
    for (bool read8Bit : {false, true}) {
        ASSERT_EQ(Read(f.Build(), read8Bit), 1);
        EXPECT_TRUE(Messages().empty());
        if (read8Bit) continue;   // the cube path has its own test
        ExpectPlainHeader(24);
        EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{0, Rgb(12, 11, 10), Rgb(12, 11, 10)},
                                                               {Rgb(3, 2, 1), Rgb(6, 5, 4), Rgb(9, 8, 7)}}));
    }
}

TEST_F(BmpFormats, RunLengthDataThatStopsKeepsTheRowsDecoded) {
    File f;
    f.headerSize = 40;
    f.width = 3;
    f.height = 3;
    f.depth = 8;
    f.compression = 1;
    f.tableEntries = 4;
    f.clrUsed = 4;
    f.bits = {3, 1, 0, 0, 2, 2};   // the second row stops after two pixels
    ASSERT_EQ(Read(f.Build()), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{Message("Short file: '%s'.")});
    EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{0, 0, 0}, {2, 2, 0}, {1, 1, 1}}));
    // Through the cube, an RLE24 file keeps its finished rows.
    File deep;
    deep.headerSize = 64;
    deep.os2 = true;
    deep.width = 2;
    deep.height = 3;
    deep.depth = 24;
    deep.compression = 4;
    deep.bits = {2, 255, 255, 255, 0, 0, 1, 0, 0};   // a white row, then a cut run
    ASSERT_EQ(Read(deep.Build(), true), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{Message("Short file: '%s'.")});
    EXPECT_EQ(Rows(), (std::vector<std::vector<uint32_t>>{{0, 0}, {0, 0}, {255, 255}}));
    EXPECT_EQ(viewer->RangeLimitTable, nullptr);
}

TEST_F(BmpFormats, TruncatedDeepRowsKeepTheRowsRead) {
    for (bool read8Bit : {false, true}) {
        SCOPED_TRACE(read8Bit ? "through the cube" : "24-bit");
        File f;
        f.headerSize = 108;
        f.width = 2;
        f.height = 3;
        f.depth = 32;
        f.compression = 3;
        f.masks = {0xFF0000, 0xFF00, 0xFF};
        for (int i = 0; i < 6; ++i) Put32(f.bits, 0xFFFFFF);
        Bytes file = f.Build();
        file.resize(file.size() - 8 - 3);   // the top row and a little of the middle one
        ASSERT_EQ(Read(file, read8Bit), 1);
        EXPECT_EQ(Messages(), std::vector<std::string>{Message("Short file: '%s'.")});
        uint32_t white = read8Bit ? 255 : 0xFFFFFF;
        EXPECT_EQ(Row(2), (std::vector<uint32_t>{white, white}));
        EXPECT_EQ(Row(0), (std::vector<uint32_t>{0, 0}));
        EXPECT_EQ(viewer->RangeLimitTable, nullptr);
    }
}

TEST_F(BmpFormats, AWideRle24FileTooSmallForTheCubeIsOutOfMemory) {
    // Through the cube, a run-length file's rows are only made for what
    // the file can pay for: a picture wider than a 16-bit field can say
    // needs 4 bytes of file per pixel of one row.
    File f;
    f.headerSize = 64;
    f.os2 = true;
    f.width = 100000;
    f.height = 1;
    f.depth = 24;
    f.compression = 4;
    f.bits = {0, 1};
    ASSERT_EQ(Read(f.Build(), true), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory for this operation ..."});
    EXPECT_EQ(viewer->ImageBits, nullptr);
    // Kept at 24 bits it needs no more than its block.
    ASSERT_EQ(Read(f.Build(), false), 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(viewer->ImageWidth, 100000);
}

}  // namespace

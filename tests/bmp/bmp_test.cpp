// The BMP reader and writer: files built here byte by byte from the format
// description (not by our writer), every failure message from a crafted
// file, partial pictures, the colour-cube path with its progress and cancel,
// and round trips through the writer in both variants.
#include "formats/bmp.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/viewer_fixture.h"

namespace {

using orvik_test::ReadFile;
using orvik_test::ViewerTest;
using orvik_test::WriteFile;
using Bytes = std::vector<uint8_t>;

// Stores the low byte first and drops whatever lies above 16 bits, so Put32 can hand over its
// whole value for the low half. 0x4D42 becomes 0x42, 0x4D, the letters "BM".
void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v); Put16(b, v >> 16); }
// Reads back little-endian values without a bounds check: the caller must already know the file
// reaches at + 1, or at + 3 for Get32. The round-trip test asserts the file size before its first
// read for that reason.
uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// Steps of 255/7 rounded to the nearest integer: level 2 is 72.86, stored as 73. Blue has four
// steps of 85, which makes 8 x 8 x 4 = 256 colours, exactly one 8-bit table.
constexpr uint8_t kRedGreenLevels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t kBlueLevels[4] = {0, 85, 170, 255};

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

// A picture as a BMP file describes it, written from the format's own
// description: file header, info header, colour table, an optional gap, the
// rows from the bottom (or, for a negative height, from the top).
struct BmpSpec {
    // Selects the 12-byte header with 16-bit dimensions and 3-byte table entries. Without it the
    // header has 40 bytes, 32-bit dimensions and 4-byte entries.
    bool os2 = false;
    int depth = 8;
    int32_t width = 5;
    int32_t height = 6;            // negative: stored top-down
    uint32_t clrUsed = 0;          // Windows only
    // Sets the number of entries written apart from the count the header states, as a 24-bit file
    // needs when it carries a table its pixels do not use.
    int tableEntries = -1;         // -1: what the header implies
    int gap = 0;                   // bytes between the table and the bits
    uint32_t compression = 0;
    uint16_t planes = 1;
    // Changes only the size the header states and, when that is larger, the zero padding after the
    // known fields. A stated 20 still gets all 40 bytes of fields.
    uint32_t headerSize = 0;       // 0: 12 or 40 by the variant
    // Needs 64 bits so that the offset 0xFFFFFFFF can be told from the -1 that means "not set".
    int64_t offBits = -1;          // -1: right after table and gap
    bool cubeColours = false;      // 24-bit pixels taken from the colour cube

    int Rows() const { return height < 0 ? -height : height; }
    // An explicit count wins, then depths above 8 have no table, then clrUsed counts for Windows
    // only. The result may exceed what the depth can index: 4 bits with clrUsed 20 gives 20
    // entries.
    int Entries() const {
        if (tableEntries >= 0) return tableEntries;
        if (depth > 8) return 0;
        return os2 || clrUsed == 0 ? 1 << depth : int(clrUsed);
    }
    // The pixel the user sees at column x, row y from the top: a colour
    // index below the table length, or 0xRRGGBB.
    uint32_t Pixel(int x, int y) const {
        if (depth == 24) {
            if (cubeColours) return Rgb(kRedGreenLevels[x % 8], kRedGreenLevels[y % 8], kBlueLevels[(x + y) % 4]);
            // Each channel follows a different formula, so swapped channels, rows or columns
            // change the value. The casts wrap: row 5 gives green 302, stored as 46.
            return Rgb(uint8_t(40 * x + 1), uint8_t(60 * y + 2), uint8_t(7 * x * y + 3));
        }
        if (depth > 8) return 0;
        // The index must fit both the pixel's bits and the table: 4 bits with 20 entries gives 16,
        // 8 bits with 20 entries gives 20. The lower limit of 1 keeps the modulo below defined for
        // an empty table.
        int mod = std::min(1 << depth, std::max(Entries(), 1));
        // With 20 entries, x 4 and y 5 give 12 + 25 = 37, so index 17.
        return uint32_t(x * 3 + y * 5) % uint32_t(mod);
    }
    // The cube entry a cube colour maps to.
    int CubeEntry(int x, int y) const { return (x % 8) * 32 + (y % 8) * 4 + (x + y) % 4; }
    // Members are in blue, green, red, reserved order. Blue and red wrap past 255, but green
    // differs for each index below 256, so no two entries of a full table are equal and a shifted
    // table is noticed.
    static plat::RGBQUAD TableColour(int i) { return {uint8_t(3 * i), uint8_t(255 - i), uint8_t(7 * i + 1), 0}; }
};

// Encodes one row as stored in the file: indexes packed from the high bits down, or three bytes
// per true-colour pixel, then zeros up to a multiple of four bytes. Five 24-bit pixels take 15
// bytes and one of padding.
Bytes PackRow(const BmpSpec& s, int y) {
    Bytes row;
    int bits = 0, acc = 0;
    for (int x = 0; x < s.width; ++x) {
        uint32_t p = s.Pixel(x, y);
        if (s.depth == 24) {
            // Pixel() returns 0xRRGGBB, so taking the low byte first gives the blue, green, red
            // order of the file.
            row.insert(row.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
            continue;
        }
        if (s.depth > 8) {   // depths we refuse: only the length matters
            row.insert(row.end(), size_t(s.depth / 8), 0);
            continue;
        }
        // Earlier pixels move up, which leaves the leftmost one in the highest bits: 4-bit indexes
        // 3 and 8 become 0x38. A byte is complete only at exactly 8 bits, so the depth must divide
        // 8; depth 3 is therefore patched into a finished file instead.
        acc = acc << s.depth | int(p);
        bits += s.depth;
        if (bits == 8) {
            row.push_back(uint8_t(acc));
            bits = acc = 0;
        }
    }
    // Moves a partly filled last byte up to its high bits. Five 1-bit pixels leave 5 bits, which
    // are shifted left by 3.
    if (bits) row.push_back(uint8_t(acc << (8 - bits)));
    while (row.size() % 4) row.push_back(0);
    return row;
}

// Produces the complete file for a spec without checking it, so that contradictory headers can be
// built too. The layout follows the spec's own counts even where the header fields state something
// else.
Bytes BuildBmp(const BmpSpec& s) {
    uint32_t header = s.headerSize ? s.headerSize : (s.os2 ? 12 : 40);
    int entrySize = s.os2 ? 3 : 4;
    // The position right after table and gap: 14 + 40 + 256 x 4 = 1078 for the default spec.
    uint32_t bits = 14 + header + uint32_t(s.Entries() * entrySize + s.gap);
    Bytes b;
    Put16(b, 0x4D42);
    Put32(b, 0);   // bfSize: readers ignore it
    Put32(b, 0);
    // An override changes this field alone; the pixels stay where they are, so an offset beyond
    // the file can be stated without writing that much data.
    Put32(b, s.offBits >= 0 ? uint32_t(s.offBits) : bits);
    Put32(b, header);
    if (s.os2) {
        Put16(b, uint32_t(s.width));
        Put16(b, uint32_t(s.height));
        Put16(b, s.planes);
        Put16(b, uint32_t(s.depth));
    } else {
        Put32(b, uint32_t(s.width));
        Put32(b, uint32_t(s.height));
        Put16(b, s.planes);
        Put16(b, uint32_t(s.depth));
        Put32(b, s.compression);
        // The image size is left at 0, so the biSizeImage that the read test checks has to be
        // computed by the reader from width, depth and height.
        Put32(b, 0);
        // The same value for both axes; the read test looks for it to see that the resolution
        // fields survive.
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, s.clrUsed);
        Put32(b, 0);
    }
    while (b.size() < 14 + header) b.push_back(0);
    for (int i = 0; i < s.Entries(); ++i) {
        plat::RGBQUAD c = BmpSpec::TableColour(i);
        b.insert(b.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed});
        if (!s.os2) b.push_back(0);
    }
    // Filler other than zero, so a reader that took the pixels straight after the table instead of
    // at the stated offset would get wrong values.
    b.insert(b.end(), size_t(s.gap), 0xAA);
    for (int i = 0; i < s.Rows(); ++i) {
        // For six rows stored bottom-up, i = 0 writes y = 5, the lowest row on screen. With a
        // negative height the file order is the screen order.
        int y = s.height < 0 ? i : s.Rows() - 1 - i;
        Bytes row = PackRow(s, y);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

class BmpTest : public ViewerTest {
protected:
    // Puts the bytes in a file and reads it under the load operation, returning to idle whatever
    // the outcome. A result of 1 can also mean a partial picture, after a short file or a cancel,
    // so tests that care look at Errors() and the rows as well.
    int16_t Read(const Bytes& file, const std::string& name = "in.bmp") {
        WriteFile(dir / name, file);
        viewer->SetOperation(OpLoadBmp);
        int16_t ok = ReadBmpFile(Path(name));
        viewer->SetOperation(OpIdle);
        // Marks the picture as present after a successful read, so that a later read starts with
        // an old picture to discard.
        if (ok) viewer->HasImage = 1;
        return ok;
    }
    // Saves the viewer's current picture under the save operation. It does not set Write14Bmps, so
    // a test that depends on the packing sets it beforehand or relies on the fixture's value.
    int16_t Write(const std::string& name, bool os2) {
        viewer->SetOperation(OpSaveBmp);
        int16_t ok = WriteBmpFile(Path(name), os2);
        viewer->SetOperation(OpIdle);
        return ok;
    }
    // The pixel at column x, row y from the top: an index or 0xRRGGBB.
    uint32_t PixelAt(int x, int y) const {
        // The picture is held bottom row first, whichever way the file stored it, so the top row
        // is the last one in memory. The 64-bit product keeps the offset from overflowing for
        // large pictures.
        const uint8_t* row = viewer->ImageBits + int64_t(viewer->ImageHeight - 1 - y) * viewer->RowBytes;
        if (viewer->HasColorTable) return row[x];
        return Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    // Returns the texts of all prompts since the list was last cleared and checks each caption on
    // the way. Loops over cases must clear backend->Prompts first, or messages of an earlier case
    // would be counted again.
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const auto& p : backend->Prompts) {
            EXPECT_EQ(p.Caption, "Orvik 2.0 Error");
            texts.push_back(p.Text);
        }
        return texts;
    }
    // The format must hold exactly one %s, which receives the full path of the file. Results
    // longer than 299 characters would be cut.
    std::string Message(const char* format, const std::string& name = "in.bmp") const {
        char text[300];
        std::snprintf(text, sizeof text, format, Path(name).c_str());
        return text;
    }
    // Checks the picture against the built file's rows y0 <= y < y1.
    void ExpectRows(const BmpSpec& s, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < s.width; ++x) {
                // A 24-bit file that ended up with a colour table went through the cube, so its
                // pixels are compared as cube entries rather than as 0xRRGGBB.
                bool cube = s.depth == 24 && viewer->HasColorTable;
                uint32_t expected = cube ? uint32_t(s.CubeEntry(x, y)) : s.Pixel(x, y);
                // ASSERT leaves only this helper at the first difference; the calling test carries
                // on with its next statement.
                ASSERT_EQ(PixelAt(x, y), expected) << "x " << x << " y " << y;
            }
    }
    void ExpectBlankRows(int y0, int y1) {
        // Blank means 0 in either format: index 0 in a picture with a colour table, black in a
        // 24-bit one.
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < viewer->ImageWidth; ++x) ASSERT_EQ(PixelAt(x, y), 0u) << "x " << x << " y " << y;
    }
    // The image the writer tests save: an 8-bit one of `colours` entries, or
    // a 24-bit one when colours is 0.
    void MakeImage(int32_t width, int32_t height, int colours) {
        // Fills in by hand the fields a read would set, so the writer can be tested without the
        // reader. ImageBytes is derived from RowBytes, and so has to come after it.
        TViewerWindow& v = *viewer;
        int16_t bits = colours ? 8 : 24;
        InitImageHeader(&v.ImageHeader, width, height, bits, int16_t(colours));
        // Differs from the 2835 of the built files, so a saved 3780 can only come from this
        // picture.
        v.ImageHeader.biXPelsPerMeter = 3780;
        v.ImageWidth = width;
        v.ImageHeight = height;
        v.HasColorTable = colours ? 1 : 0;
        v.NumColors = colours;
        v.ColorTableBytes = colours * 4;
        v.RowBytes = RowBytesFor(width, bits);
        v.ImageBytes = v.RowBytes * height;
        // Entries past the picture's own are a dark grey instead of black. If the writer copied
        // them into a filled-up table, the test that expects black there would fail.
        for (int i = 0; i < 256; ++i) v.ImageColors[i] = i < colours ? BmpSpec::TableColour(i) : plat::RGBQUAD{9, 9, 9, 0};
        ASSERT_TRUE(v.AllocateImageBits());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* row = v.ImageBits + int64_t(height - 1 - y) * v.RowBytes;
                if (colours) {
                    // The modulo keeps each index inside the table, so a round trip never depends
                    // on how out-of-range pixels are treated.
                    row[x] = uint8_t((x * 7 + y * 3) % colours);
                } else {
                    row[3 * x] = uint8_t(x * 11);
                    row[3 * x + 1] = uint8_t(y * 13);
                    row[3 * x + 2] = uint8_t(x + y);
                }
            }
        v.HasImage = 1;
    }
};

// ---- reading files we did not make -----------------------------------------------------

TEST_F(BmpTest, ReadsEveryDepthOfBothVariants) {
    // A colours value of 0 stands for a picture that stays 24-bit; otherwise it is the table
    // length expected after the read, which may exceed what the file's depth can index.
    struct Case { const char* name; BmpSpec spec; int colours; };
    auto spec = [](bool os2, int depth, uint32_t clrUsed = 0, int gap = 0) {
        BmpSpec s;
        s.os2 = os2;
        s.depth = depth;
        s.clrUsed = clrUsed;
        s.gap = gap;
        return s;
    };
    const Case cases[] = {
        {"windows 1", spec(false, 1), 2},          {"windows 4", spec(false, 4), 16},
        {"windows 8", spec(false, 8), 256},        {"windows 24", spec(false, 24), 0},
        {"windows 8 of 20", spec(false, 8, 20), 20}, {"windows 4 of 20", spec(false, 4, 20), 20},
        {"windows 1 of 20", spec(false, 1, 20), 20}, {"windows 8, gap", spec(false, 8, 20, 37), 20},
        {"windows 24, gap", spec(false, 24, 0, 5), 0},
        {"os2 1", spec(true, 1), 2},               {"os2 4", spec(true, 4), 16},
        {"os2 8", spec(true, 8), 256},             {"os2 24", spec(true, 24), 0},
        {"os2 8, gap", spec(true, 8, 0, 9), 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->Prompts.clear();
        ASSERT_EQ(Read(BuildBmp(c.spec)), 1);
        EXPECT_TRUE(Errors().empty());
        TViewerWindow& v = *viewer;
        EXPECT_EQ(v.ImageWidth, 5);
        EXPECT_EQ(v.ImageHeight, 6);
        EXPECT_EQ(v.ImageHeader.biWidth, 5);
        EXPECT_EQ(v.ImageHeader.biHeight, 6);
        EXPECT_EQ(v.HasColorTable, c.colours ? 1 : 0);
        // Depths of 1 and 4 are expanded on reading, so each picture with a table has one byte per
        // pixel in memory.
        EXPECT_EQ(v.ImageHeader.biBitCount, c.colours ? 8 : 24);
        EXPECT_EQ(v.NumColors, c.colours);
        EXPECT_EQ(v.ColorTableBytes, 4 * c.colours);
        EXPECT_EQ(int(v.ImageHeader.biClrUsed), c.colours);
        // Rows are padded to four bytes: 5 bytes of indexes become 8, and 15 bytes of true colour
        // become 16.
        EXPECT_EQ(v.RowBytes, c.colours ? 8 : 16);
        EXPECT_EQ(v.ImageBytes, v.RowBytes * 6);
        EXPECT_EQ(int64_t(v.ImageHeader.biSizeImage), v.ImageBytes);
        for (int i = 0; i < c.colours; ++i) EXPECT_EQ(v.ImageColors[i], BmpSpec::TableColour(i)) << i;
        ExpectRows(c.spec, 0, 6);
        if (c.colours) {
            EXPECT_EQ(v.LogPalette->palNumEntries, c.colours);
        }
        // The 12-byte header has no resolution fields, so there is nothing to compare for OS/2.
        if (!c.spec.os2) {
            EXPECT_EQ(v.ImageHeader.biXPelsPerMeter, 2835) << "a Windows read keeps the resolutions";
        }
    }
}

TEST_F(BmpTest, TopDownFileLandsRightSideUp) {
    // The file stores y = 0 first, yet PixelAt() expects the bottom row first in memory, so the
    // reader has to reverse the rows and turn the height positive.
    for (int depth : {4, 8, 24}) {
        SCOPED_TRACE(depth);
        BmpSpec s;
        s.depth = depth;
        s.height = -6;
        ASSERT_EQ(Read(BuildBmp(s)), 1);
        EXPECT_EQ(viewer->ImageHeight, 6);
        EXPECT_EQ(viewer->ImageHeader.biHeight, 6);
        ExpectRows(s, 0, 6);
    }
}

TEST_F(BmpTest, OversizedColourTableIsCutTo256Entries) {
    BmpSpec s;
    s.clrUsed = 300;   // the bits start after all 300 entries
    // The pixels begin at 14 + 40 + 300 x 4 = 1254. Cutting the table to 256 entries must not move
    // the start to 1078, which is why the rows are checked as well.
    ASSERT_EQ(Read(BuildBmp(s)), 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(viewer->ImageHeader.biClrUsed, 256u);
    EXPECT_EQ(viewer->ImageColors[255], BmpSpec::TableColour(255));
    ExpectRows(s, 0, 6);
}

TEST_F(BmpTest, NewReadDiscardsTheOldPictureEvenWhenItCannotOpen) {
    BmpSpec s;
    ASSERT_EQ(Read(BuildBmp(s)), 1);
    viewer->SetOperation(OpLoadBmp);
    // Calls the reader directly because Read() would create the file first.
    EXPECT_EQ(ReadBmpFile(Path("missing.bmp")), 0);
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{Message("Can't open: '%s'.", "missing.bmp")});
}

// ---- the colour cube path -----------------------------------------------------------------

TEST_F(BmpTest, TrueColourThroughTheCubeWhenRead8BitIsOn) {
    BmpSpec s;
    s.depth = 24;
    s.width = 11;
    s.height = 200;
    s.cubeColours = true;   // exact cube colours leave no error to diffuse
    viewer->Read8Bit = 1;
    viewer->FileTitle = "in.bmp";
    // Drops titles set during the setup, so that the count below covers this read alone.
    backend->Captions.clear();
    ASSERT_EQ(Read(BuildBmp(s)), 1);
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_EQ(viewer->ImageHeader.biBitCount, 8);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(viewer->ColorTableBytes, 1024);
    EXPECT_EQ(viewer->RowBytes, 12);
    // Entry 224 is 7 x 32: the highest red level with green and blue at 0. RGBQUAD lists blue
    // first, so the 255 is the third member.
    EXPECT_EQ(viewer->ImageColors[224], (plat::RGBQUAD{0, 0, 255, 0}));
    ExpectRows(s, 0, 200);
    EXPECT_EQ(viewer->RangeLimitTable, nullptr) << "the cube is finished";
    // One title per percentage, not per row, all pass 1 of 1.
    ASSERT_EQ(backend->Captions.size(), 100u);
    EXPECT_EQ(backend->Captions.front(), "Orvik 2.0 - in.bmp: 1/1   0%");
    EXPECT_EQ(backend->Captions[1], "Orvik 2.0 - in.bmp: 1/1   1%");
    EXPECT_EQ(backend->Captions.back(), "Orvik 2.0 - in.bmp: 1/1  99%");
}

TEST_F(BmpTest, NoProgressOffTheCubePath) {
    viewer->Read8Bit = 1;
    for (int depth : {1, 4, 8}) {
        BmpSpec s;
        s.depth = depth;
        // More than 100 rows, enough for every percentage to show up if progress were reported
        // here.
        s.height = 150;
        backend->Captions.clear();
        ASSERT_EQ(Read(BuildBmp(s)), 1);
        EXPECT_TRUE(backend->Captions.empty()) << depth;
    }
    viewer->Read8Bit = 0;
    BmpSpec s;
    s.depth = 24;
    s.height = 150;
    ASSERT_EQ(Read(BuildBmp(s)), 1);
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_TRUE(backend->Captions.empty());
}

TEST_F(BmpTest, CancelDuringTheCubeKeepsTheRowsRead) {
    BmpSpec s;
    s.depth = 24;
    s.width = 9;
    // With 100 rows the percentage equals the stored row number, so 40% can be tied to an exact
    // row.
    s.height = 100;
    s.cubeColours = true;
    viewer->Read8Bit = 1;
    // At 40 % the user picks the busy menu's item and confirms.
    bool posted = false;
    backend->OnProcessEvents = [&] {
        // The last title stays at 40% while further events are processed; the flag makes sure the
        // command is posted only once.
        if (!posted && !backend->Captions.empty() && backend->Captions.back().ends_with(" 40%")) {
            posted = true;
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {plat::IDYES};
    // A confirmed cancel still returns 1, because the rows read so far are kept as a picture.
    ASSERT_EQ(Read(BuildBmp(s)), 1);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to cancel ?");
    EXPECT_EQ(viewer->RangeLimitTable, nullptr) << "the abort finished the cube";
    // The cancel ran at the progress step of stored row 40: rows 0 to 39,
    // the bottom of the picture, were read; the rest is blank.
    ExpectRows(s, 60, 100);
    ExpectBlankRows(0, 60);
}

// ---- failures ----------------------------------------------------------------------------

struct Failure {
    const char* name;
    // Built when its case runs, so the table holds no file contents and each pass of the loop gets
    // fresh bytes.
    std::function<Bytes()> file;
    const char* message;   // nullptr: out of memory
};

// The base for most patched cases: 54 bytes of headers, 1024 of colour table and 6 rows of 8
// bytes, 1126 in all.
Bytes Windows8() { return BuildBmp(BmpSpec{}); }

// Overwrites bytes in place and keeps the length, so at plus the count must lie inside the file.
// In a Windows header the header size is at 14, the width at 18, the height at 22 and the depth at
// 28.
Bytes Patched(Bytes b, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
}

// Keeps the first size bytes. Cutting Windows8() to 54 + 100 ends the file 100 bytes into its
// 1024-byte table.
Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

BmpSpec With(std::function<void(BmpSpec&)> change) {
    BmpSpec s;
    change(s);
    return s;
}

TEST_F(BmpTest, EveryFailureHasItsMessageAndNoPicture) {
    const char* kShort = "Short file: '%s'.";
    const char* kDepth = "Only 1, 4, 8 and 24 bit bitmaps supported: '%s'.";
    const char* kCompressed = "Compressed BMPs not supported: '%s'.";
    const char* kNotBmp = "Not a Windows or OS/2 BMP file: '%s'.";
    // Huge dimensions are patched into small finished files, since building them from a spec would
    // mean writing all their rows. The bytes FF FF FF 7F are 2^31 - 1, and 0, 0, 1, 0 are 65536.
    const Failure cases[] = {
        {"empty file", [] { return Bytes{}; }, kShort},
        {"inside the file header", [] { return Cut(Windows8(), 10); }, kShort},
        {"inside the info header", [] { return Cut(Windows8(), 14 + 30); }, kShort},
        {"inside the colour table", [] { return Cut(Windows8(), 54 + 100); }, kShort},
        {"os2 inside the colour table", [] { return Cut(BuildBmp(With([](BmpSpec& s) { s.os2 = true; })), 26 + 700); }, kShort},
        // 14 + 12 + 2 x 3 + 4 bytes: a whole picture, but 40 bytes are read
        // before the header size is known.
        {"os2 shorter than 54 bytes",
         [] { return BuildBmp(With([](BmpSpec& s) { s.os2 = true, s.depth = 1, s.width = s.height = 1; })); }, kShort},
        {"wrong magic", [] { return Patched(Windows8(), 0, {'B', 'X'}); }, "Not a BITMAP file: '%s'."},
        // Compressions read only at their own depth, or not at all.
        {"rle8 at 4 bits", [] { return BuildBmp(With([](BmpSpec& s) { s.depth = 4, s.compression = 1; })); }, kCompressed},
        {"rle4 at 8 bits", [] { return BuildBmp(With([](BmpSpec& s) { s.compression = 2; })); }, kCompressed},
        {"bit fields at 24 bits", [] { return BuildBmp(With([](BmpSpec& s) { s.depth = 24, s.compression = 3; })); }, kCompressed},
        {"bit fields at 8 bits", [] { return BuildBmp(With([](BmpSpec& s) { s.compression = 3; })); }, kCompressed},
        {"jpeg", [] { return Patched(BuildBmp(With([](BmpSpec& s) { s.compression = 4; })), 28, {0, 0}); }, kCompressed},
        {"png", [] { return Patched(BuildBmp(With([](BmpSpec& s) { s.compression = 5; })), 28, {0, 0}); }, kCompressed},
        {"rle24 in a Windows header", [] { return BuildBmp(With([](BmpSpec& s) { s.depth = 24, s.compression = 4; })); },
         kCompressed},
        {"huffman in an OS/2 2.x header",
         [] { return BuildBmp(With([](BmpSpec& s) { s.depth = 1, s.compression = 3, s.headerSize = 64; })); }, kCompressed},
        {"compression 7", [] { return BuildBmp(With([](BmpSpec& s) { s.compression = 7; })); }, kCompressed},
        {"compression 11 (CMYK)", [] { return BuildBmp(With([](BmpSpec& s) { s.depth = 32, s.compression = 11; })); },
         kCompressed},
        {"depth 3", [] { return Patched(Windows8(), 28, {3, 0}); }, kDepth},
        {"depth 48", [] { return Patched(Windows8(), 28, {48, 0}); }, kDepth},
        {"depth 0", [] { return Patched(Windows8(), 28, {0, 0}); }, kDepth},
        {"depth 2 in a 12-byte header", [] { return BuildBmp(With([](BmpSpec& s) { s.os2 = true, s.depth = 2; })); }, kDepth},
        {"os2 depth 16", [] { return BuildBmp(With([](BmpSpec& s) { s.os2 = true, s.depth = 16; })); }, kDepth},
        {"os2 two planes", [] { return BuildBmp(With([](BmpSpec& s) { s.os2 = true, s.planes = 2; })); },
         "Number of planes not supported: '%s'."},
        {"header 20", [] { return BuildBmp(With([](BmpSpec& s) { s.headerSize = 20; })); }, kNotBmp},
        {"header 66", [] { return BuildBmp(With([](BmpSpec& s) { s.headerSize = 66; })); }, kNotBmp},
        {"header 128", [] { return BuildBmp(With([](BmpSpec& s) { s.headerSize = 128; })); }, kNotBmp},
        {"inside a 124-byte header", [] { return Cut(BuildBmp(With([](BmpSpec& s) { s.headerSize = 124; })), 14 + 100); },
         kShort},
        {"inside the masks after a 40-byte header",
         [] { return Cut(BuildBmp(With([](BmpSpec& s) { s.depth = 16, s.compression = 3; })), 14 + 40 + 6); }, kShort},
        {"header 0", [] { return Patched(Windows8(), 14, {0, 0, 0, 0}); }, kNotBmp},
        {"width 0", [] { return BuildBmp(With([](BmpSpec& s) { s.width = 0; })); }, kNotBmp},
        {"height 0", [] { return BuildBmp(With([](BmpSpec& s) { s.height = 0; })); }, kNotBmp},
        {"negative width", [] { return Patched(Windows8(), 18, {0xFB, 0xFF, 0xFF, 0xFF}); }, kNotBmp},
        {"os2 width 0", [] { return BuildBmp(With([](BmpSpec& s) { s.os2 = true, s.width = 0; })); }, kNotBmp},
        {"bits past the end", [] { return BuildBmp(With([](BmpSpec& s) { s.offBits = 100000; })); },
         "Can't seek to start of image: '%s'"},
        {"bits offset 2^32 - 1", [] { return BuildBmp(With([](BmpSpec& s) { s.offBits = 0xFFFFFFFF; })); },
         "Can't seek to start of image: '%s'"},
        // Sizes that cannot be held end as out of memory, never as a wrapped size.
        {"huge 8-bit", [] { return Patched(Windows8(), 18, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}); }, nullptr},
        {"huge 24-bit",
         [] { return Patched(BuildBmp(With([](BmpSpec& s) { s.depth = 24; })), 18, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 1, 0}); },
         nullptr},
        {"huge 1-bit", [] { return Patched(BuildBmp(With([](BmpSpec& s) { s.depth = 1; })), 18, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}); },
         nullptr},
        {"top-down height -2^31", [] { return Patched(Windows8(), 22, {0, 0, 0, 0x80}); }, nullptr},
        {"huge 32-bit",
         [] { return Patched(BuildBmp(With([](BmpSpec& s) { s.depth = 32; })), 18, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 1, 0}); },
         nullptr},
        {"huge rle8",
         [] { return Patched(BuildBmp(With([](BmpSpec& s) { s.compression = 1; })), 18, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}); },
         nullptr},
    };
    // Runs the whole table twice, because with Read8Bit on a 24-bit file takes the cube path and
    // must give the same message and leave no cube table behind.
    for (bool read8Bit : {false, true}) {
        viewer->Read8Bit = read8Bit;
        for (const Failure& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (read8Bit ? ", Read8Bit" : ""));
            backend->Prompts.clear();
            EXPECT_EQ(Read(c.file()), 0);
            EXPECT_EQ(viewer->ImageBits, nullptr);
            std::string expected = c.message ? Message(c.message) : "Not enough memory for this operation ...";
            // Comparing the whole list also proves that each failure prompts exactly once.
            EXPECT_EQ(Errors(), std::vector<std::string>{expected});
            EXPECT_EQ(viewer->RangeLimitTable, nullptr);
        }
    }
}

TEST_F(BmpTest, TruncatedPixelDataKeepsTheRowsRead) {
    struct Case { const char* name; BmpSpec spec; bool read8Bit; };
    auto spec = [](bool os2, int depth, int32_t height) {
        BmpSpec s;
        s.os2 = os2, s.depth = depth, s.width = 13, s.height = height, s.cubeColours = true;
        return s;
    };
    const Case cases[] = {
        {"windows 1", spec(false, 1, 6), false},   {"windows 4", spec(false, 4, 6), false},
        {"windows 8", spec(false, 8, 6), false},   {"windows 24", spec(false, 24, 6), false},
        {"windows 24 through the cube", spec(false, 24, 6), true},
        {"os2 4", spec(true, 4, 6), false},        {"top-down 8", spec(false, 8, -6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->Read8Bit = c.read8Bit;
        backend->Prompts.clear();
        Bytes file = BuildBmp(c.spec);
        // Taking off two rows and putting 3 bytes back leaves four rows and a piece of the fifth.
        // At 8 bits a row has 16 bytes, so 32 - 3 = 29 bytes go.
        size_t rowBytes = size_t(RowBytesFor(13, int16_t(c.spec.depth)));
        // Four whole rows and a few bytes of the fifth.
        file.resize(file.size() - 2 * rowBytes + 3);
        ASSERT_EQ(Read(file), 1);
        // The message appears although the read succeeds: a short file is reported, but what was
        // read stays.
        EXPECT_EQ(Errors(), std::vector<std::string>{Message("Short file: '%s'.")});
        EXPECT_EQ(viewer->ImageHeight, 6);
        if (c.spec.height < 0) {
            // A top-down file delivers y 0 to 3 first; a bottom-up one delivers y 5 to 2. The
            // fifth stored row, y 4 or y 1, is incomplete and is left unchecked.
            ExpectRows(c.spec, 0, 4);
            ExpectBlankRows(5, 6);
        } else {
            ExpectRows(c.spec, 2, 6);
            ExpectBlankRows(0, 1);
        }
        EXPECT_EQ(viewer->RangeLimitTable, nullptr);
    }
}

// ---- writing --------------------------------------------------------------------------------

TEST_F(BmpTest, RoundTripsEveryDepthInBothVariants) {
    // The depth is the one expected in the file. With write14 on, up to 2 colours take 1 bit and
    // up to 16 take 4; with it off, indexes stay at 8 bits. True colour is 24 bits either way.
    struct Case { int colours; int16_t write14; int depth; };
    const Case cases[] = {
        {2, 1, 1}, {1, 1, 1}, {5, 1, 4}, {16, 1, 4}, {17, 1, 8}, {256, 1, 8},
        {2, 0, 8}, {16, 0, 8}, {0, 1, 24}, {0, 0, 24},
    };
    for (bool os2 : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE((os2 ? "os2, " : "windows, ") + std::to_string(c.colours) + " colours, Write14Bmps " +
                         std::to_string(c.write14));
            backend->Prompts.clear();
            // Big enough that even the 1-bit OS/2 file has the 54 bytes
            // the reader asks for before it knows the variant.
            MakeImage(13, 6, c.colours);
            viewer->Write14Bmps = c.write14;
            // Pixels and colours are copied now because reading the file back replaces the
            // viewer's picture and its table.
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 13; ++x) pixels.push_back(PixelAt(x, y));
            plat::RGBQUAD colours[256];
            std::memcpy(colours, viewer->ImageColors, sizeof colours);
            ASSERT_EQ(Write("out.bmp", os2), 1);
            EXPECT_TRUE(Errors().empty());

            Bytes file = ReadFile(dir / "out.bmp");
            // Only an 8-bit Windows table is written at its own length, since biClrUsed can state
            // it. The others are filled to 1 << depth: 17 colours give 17 entries for Windows but
            // 256 for OS/2.
            int tableEntries = c.depth == 24 ? 0 : (c.depth == 8 && !os2 ? c.colours : 1 << c.depth);
            uint32_t offBits = 14 + (os2 ? 12 : 40) + tableEntries * (os2 ? 3 : 4);
            uint32_t pixelBytes = uint32_t(RowBytesFor(13, int16_t(c.depth)) * 6);
            ASSERT_EQ(file.size(), offBits + pixelBytes);
            EXPECT_EQ(Get16(file, 0), 0x4D42u);
            EXPECT_EQ(Get32(file, 2), file.size()) << "bfSize";
            EXPECT_EQ(Get32(file, 6), 0u) << "reserved";
            EXPECT_EQ(Get32(file, 10), offBits);
            // The bit count moves with the width of the dimension fields: two 16-bit ones put it
            // at 24, two 32-bit ones at 28.
            EXPECT_EQ(Get16(file, os2 ? 24 : 28), uint32_t(c.depth)) << "bit count";
            if (!os2) {
                EXPECT_EQ(Get32(file, 14 + 20), pixelBytes) << "biSizeImage";
                EXPECT_EQ(Get32(file, 14 + 24), 3780u) << "the resolution is kept";
                EXPECT_EQ(Get32(file, 14 + 32), uint32_t(tableEntries)) << "biClrUsed";
            }

            // With the cube on, a 24-bit file would come back as indexes and could not be compared
            // with the saved pixels.
            viewer->Read8Bit = 0;
            ASSERT_EQ(Read(file, "back.bmp"), 1);
            EXPECT_EQ(viewer->ImageWidth, 13);
            EXPECT_EQ(viewer->ImageHeight, 6);
            EXPECT_EQ(viewer->HasColorTable, c.colours ? 1 : 0);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 13; ++x) {
                    uint32_t p = pixels[size_t(y * 13 + x)];
                    ASSERT_EQ(PixelAt(x, y), p) << x << "," << y;
                    if (c.colours) {
                        // Compares just the entries that pixels use, since the table read back may
                        // be longer than the original.
                        ASSERT_EQ(viewer->ImageColors[p], colours[p]) << "entry " << p;
                    }
                }
            viewer->FreeImageBits();
            viewer->HasImage = 0;
        }
}

TEST_F(BmpTest, HeaderOffsetsOfTheUsualCases) {
    MakeImage(4, 4, 0);
    ASSERT_EQ(Write("os2.bmp", true), 1);
    // 14 + 12 with no table; the Windows case below is 14 + 40 + 256 x 4 = 1078.
    EXPECT_EQ(Get32(ReadFile(dir / "os2.bmp"), 10), 26u);
    viewer->FreeImageBits();
    MakeImage(4, 4, 256);
    ASSERT_EQ(Write("win.bmp", false), 1);
    EXPECT_EQ(Get32(ReadFile(dir / "win.bmp"), 10), 1078u);
}

TEST_F(BmpTest, HeaderCountsDescribeTheTableWritten) {
    // A 24-bit file may carry a colour table; the picture read keeps the
    // file's biClrUsed, but the file written has no table and says so.
    BmpSpec s;
    s.depth = 24;
    s.clrUsed = 256;
    // Needed beside clrUsed, because Entries() otherwise gives no table for depths above 8. The
    // pixels then start at 54 + 1024, not at 54.
    s.tableEntries = 256;
    ASSERT_EQ(Read(BuildBmp(s)), 1);
    ExpectRows(s, 0, 6);
    ASSERT_EQ(Write("out.bmp", false), 1);
    Bytes file = ReadFile(dir / "out.bmp");
    EXPECT_EQ(Get32(file, 10), 54u);
    EXPECT_EQ(Get32(file, 14 + 32), 0u);
    // Five colours packed to 4 bits: the table is filled up to 16 entries,
    // the ones past the picture's own black.
    viewer->FreeImageBits();
    // Write14Bmps is not set here, so the 16 entries expected below rely on the fixture's viewer
    // having the packing on.
    MakeImage(4, 4, 5);
    ASSERT_EQ(Write("out.bmp", false), 1);
    file = ReadFile(dir / "out.bmp");
    EXPECT_EQ(Get32(file, 10), 14u + 40 + 16 * 4);
    EXPECT_EQ(Get32(file, 14 + 32), 16u);
    EXPECT_EQ(Get32(file, 14 + 36), 16u) << "biClrImportant";
    for (int i = 5; i < 16; ++i) EXPECT_EQ(Get32(file, 54 + 4 * size_t(i)), 0u) << i;
}

TEST_F(BmpTest, PackingMasksIndexesTheTableCannotHold) {
    // Two colours in the table but a pixel of 3: it must not spill into
    // its neighbours' bits.
    MakeImage(8, 1, 2);
    uint8_t* row = viewer->ImageBits;
    const uint8_t values[8] = {0, 1, 3, 0, 1, 0, 0, 1};
    std::memcpy(row, values, 8);
    ASSERT_EQ(Write("out.bmp", false), 1);
    Bytes file = ReadFile(dir / "out.bmp");
    // The pixel byte follows two 4-byte entries. The 3 is reduced to its lowest bit, so the row
    // packs as 0, 1, 1, 0, 1, 0, 0, 1.
    EXPECT_EQ(file[14 + 40 + 8], 0b01101001);
}

TEST_F(BmpTest, WriteFailuresLeaveTheTargetAlone) {
    // No picture has been made yet, so this case is about the target path alone.
    EXPECT_EQ(Write("no-such-dir/out.bmp", false), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{Message("Can't create: '%s'.", "no-such-dir/out.bmp")});

    // An OS/2 header holds 16-bit dimensions only.
    backend->Prompts.clear();
    WriteFile(dir / "old.bmp", {'o', 'l', 'd'});
    // 70000 is above the 65535 that a 16-bit width can state; the same picture is saved as a
    // Windows file at the end.
    MakeImage(70000, 1, 0);
    EXPECT_EQ(Write("old.bmp", true), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{Message("Write error on: '%s'.", "old.bmp")});
    EXPECT_EQ(ReadFile(dir / "old.bmp"), (Bytes{'o', 'l', 'd'}));
    // A directory of that name is no file to replace: refused before
    // anything is written.
    backend->Prompts.clear();
    std::filesystem::create_directory(dir / "taken.bmp");
    EXPECT_EQ(Write("taken.bmp", false), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{Message("Can't create: '%s'.", "taken.bmp")});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.bmp"));
    std::filesystem::remove(dir / "taken.bmp");
    // The Windows variant holds it, and replaces the old file.
    backend->Prompts.clear();
    ASSERT_EQ(Write("old.bmp", false), 1);
    // A row has 70000 x 3 = 210000 bytes, already a multiple of four, so no padding is added.
    EXPECT_EQ(ReadFile(dir / "old.bmp").size(), 54u + 210000u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 1u) << "no temporary is left beside the target";
}

}  // namespace

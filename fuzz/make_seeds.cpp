// Builds the seed corpora of the fuzz targets: files written by our own
// writers, files built byte by byte for every depth, variant and type the
// readers take (and a few they refuse, so that the refusals are reached),
// JPEG variants our writer never makes (progressive, arithmetic coding,
// restart markers, other samplings, CMYK) through the JPEG library itself,
// PNG files of every colour type, depth and interlacing through zlib,
// Exif blocks (sound and hostile) for the orientation parser, and profile
// files. Every seed is small; they go to
// OUT/<target>/seed-<what it is>, and seeds of a previous run are replaced.
//   orvik-fuzz-seeds OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "core/profile.h"
#include "formats/bmp.h"
#include "formats/dib.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "formats/targa.h"
#include "fuzz/support.h"
#include "tests/support/test_picture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The output directory, set once in main before anything is saved. Save builds the path of each
// seed from it, and Written keeps its temporary file directly in it.
fs::path Out;

// Keeps only the low eight bits of v. Put16 relies on this when it passes its value unmasked.
void Put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
// Low byte first whatever the host's byte order: 0x0102 is stored as 02 01. BMP, GIF and Targa
// fields use this order; PNG needs PutBe32 instead.
void Put16(Bytes& b, uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
// A negative int cast to uint32_t keeps its two's complement form, so a height of -3 is stored as
// FD FF FF FF. The top-down BMP headers depend on this.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Replaces an existing file of that name, so names must be unique within a target or the later
// seed silently takes the place of the earlier one. Binary mode keeps 0x0A bytes from being
// translated on platforms that do so.
void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(Out / target);
    std::ofstream f(Out / target / ("seed-" + name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Stream buffer iterators take each byte as it is, white space included. A file that can't be
// opened gives an empty vector, not an error.
Bytes Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A seed for a reader goes to its own target and to the routing target.
void SaveImage(const std::string& target, const std::string& name, const Bytes& bytes) {
    Save(target, name, bytes);
    // Dropping five characters removes "read_", so the target must begin with that prefix.
    // "read_bmp" with "v5-rle8" becomes seed-bmp-v5-rle8; the format in the name keeps equal names
    // from different readers apart.
    Save("detect_and_read", target.substr(5) + "-" + name, bytes);
}

// A repeatable pattern with some detail, so that the coders have work.
uint8_t Sample(int x, int y, int c) { return uint8_t(x * 37 + y * 23 + c * 71 + ((x * y) ^ (c * 5)) * 3); }

// A length beyond the end returns the whole buffer. Callers that subtract from size() must take
// away less than there is: a wrapped size_t would be clamped here and give an uncut copy.
Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

// ---- BMP ---------------------------------------------------------------------------

struct BmpSpec {
    // Selects the 12-byte header with 16-bit sizes and three-byte table entries. That header has
    // no fields for colorsUsed, topDown or compression, so these three have no effect when it is
    // set.
    bool os2 = false;
    int width = 5, height = 3;
    int depth = 8;
    int colorsUsed = 0;      // Windows biClrUsed; the table written holds this many (or 2^depth)
    // Negates the height in the header only; the rows are written in the same order either way,
    // and the reader sees the picture flipped.
    bool topDown = false;
    // Goes into the header and nowhere else: the bits stay plain rows whatever it says.
    int compression = 0;
    int planes = 1;
    int headerBytes = 0;     // 0: 40 or 12
    int gap = 0;             // bytes between the table and the bits
};

// All sizes are worked out first, because the offset of the bits and the file size stand ahead of
// the data they describe. The height must be positive, as it also counts the rows; topDown is the
// way to get a negative one into the header.
Bytes MakeBmp(const BmpSpec& s) {
    int info = s.headerBytes ? s.headerBytes : (s.os2 ? 12 : 40);
    // At depth 8 a colorsUsed of 0 gives 256 entries, 20 gives 20 and 300 gives 300, more than an
    // eight-bit index can reach. Above depth 8 no table is written, though a Windows header still
    // carries the count.
    int entries = s.depth <= 8 ? (s.colorsUsed && !s.os2 ? s.colorsUsed : 1 << s.depth) : 0;
    int entryBytes = s.os2 ? 3 : 4;
    // Rows are rounded up to four bytes: nine pixels of 24 bits are 216 bits, (216 + 31) / 32 = 7
    // words, so 28 bytes for 27 of pixels. The 64-bit product keeps wide pictures from overflowing
    // an int.
    int64_t rowBytes = ((int64_t(s.width) * s.depth + 31) / 32) * 4;
    // For a Windows header with 20 colours and a gap of 7 this is 14 + 40 + 80 + 7 = 141. The gap
    // counts, so a reader that assumes the bits follow the table directly starts seven bytes
    // early.
    uint32_t offBits = uint32_t(14 + info + entries * entryBytes + s.gap);
    Bytes b;
    PutText(b, "BM");
    Put32(b, uint32_t(offBits + rowBytes * s.height));
    Put32(b, 0);
    Put32(b, offBits);
    Put32(b, uint32_t(info));
    if (s.os2) {
        Put16(b, uint32_t(s.width));
        Put16(b, uint32_t(s.height));
        Put16(b, uint32_t(s.planes));
        Put16(b, uint32_t(s.depth));
    } else {
        Put32(b, uint32_t(s.width));
        Put32(b, uint32_t(s.topDown ? -s.height : s.height));
        Put16(b, uint32_t(s.planes));
        Put16(b, uint32_t(s.depth));
        Put32(b, uint32_t(s.compression));
        Put32(b, uint32_t(rowBytes * s.height));
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, uint32_t(s.colorsUsed));
        Put32(b, 0);
        // Headers longer than 40 bytes are filled up with zeros, so their extra fields are present
        // but say nothing.
        for (int i = 40; i < info; ++i) Put8(b, 0);
    }
    for (int i = 0; i < entries; ++i) {
        Put8(b, Sample(i, 1, 0));
        Put8(b, Sample(i, 1, 1));
        Put8(b, Sample(i, 1, 2));
        if (!s.os2) Put8(b, 0);
    }
    for (int i = 0; i < s.gap; ++i) Put8(b, 0xA5);
    // Used for depths up to 4 alone; the 8-bit branch limits its values by the table's length
    // instead.
    int valueMask = s.depth <= 8 ? (1 << s.depth) - 1 : 0xFF;
    for (int y = 0; y < s.height; ++y) {
        // Starting from zeros gives the padding a fixed value, and the packed depths need it
        // because they OR their pixels into the bytes.
        Bytes row(size_t(rowBytes), 0);
        for (int x = 0; x < s.width; ++x) {
            if (s.depth == 24) {
                for (int c = 0; c < 3; ++c) row[size_t(3 * x + c)] = Sample(x, y, c);
            } else if (s.depth == 8) {
                // Keeps the index inside the table: with 20 entries the values run from 0 to 19.
                // With 300 entries the remainder changes nothing, as a sample is at most 255.
                row[size_t(x)] = uint8_t(Sample(x, y, 0) % (entries ? entries : 256));
            } else if (s.depth <= 4) {
                // Limited by the depth and not by the table, so the 4-bit picture with three
                // colours does hold indexes its table lacks: pixel (1, 0) samples to 37, which
                // masks to 5.
                int v = Sample(x, y, 0) & valueMask;
                int perByte = 8 / s.depth;
                // Puts the leftmost pixel in the highest bits. At depth 2 there are four pixels to
                // a byte, and x = 0, 1, 2, 3 get shifts of 6, 4, 2 and 0.
                int shift = 8 - s.depth * (1 + x % perByte);
                row[size_t(x / perByte)] |= uint8_t(v << shift);
            } else {
                // Takes the 16- and 32-bit pixels, each byte filled from its own sample channel.
                for (int k = 0; k < s.depth / 8; ++k) row[size_t(x * (s.depth / 8) + k)] = Sample(x, y, k);
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// The variants other programs write: headers of every size with bit fields
// in them or after them, run-length codes of every kind, 64 bits.
struct ModernBmp {
    uint32_t header = 124;
    bool os2 = false;          // an OS/2 2.x header (16 or 64 bytes)
    // A negative height is possible only together with ready-made bits: the plain-row loop would
    // run zero times and leave the file without pixel data.
    int width = 7, height = 5;
    int depth = 8;
    uint32_t compression = 0;
    // In the order red, green, blue, alpha. Missing ones are written as zero, and they are left
    // out altogether when the header and compression have no place for them.
    std::vector<uint32_t> masks;
    // Also the limit for the generated bytes when bits is empty; 0 lets them run over the full
    // range of a byte.
    int tableEntries = 0;
    Bytes bits;                // empty: plain rows of the sample pattern
};

// The pixel data comes first because the header states its size. Header, outside masks and table
// are then gathered in one buffer, so that both the offset of the bits and the file size follow
// from its length.
Bytes MakeModernBmp(const ModernBmp& m) {
    Bytes bits = m.bits;
    if (bits.empty()) {
        // Counts bytes, padding included, and the loop below fills them all: seven pixels of 64
        // bits make rows of 56 bytes.
        int64_t rowBytes = ((int64_t(m.width) * m.depth + 31) / 32) * 4;
        for (int y = 0; y < m.height; ++y)
            for (int64_t x = 0; x < rowBytes; ++x) bits.push_back(uint8_t(Sample(int(x), y, 2) % (m.tableEntries ? m.tableEntries : 256)));
    }
    Bytes info;
    Put32(info, m.header);
    Put32(info, uint32_t(m.width));
    Put32(info, uint32_t(m.height));
    Put16(info, 1);
    Put16(info, uint32_t(m.depth));
    Put32(info, m.compression);
    Put32(info, uint32_t(bits.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, uint32_t(m.tableEntries));
    Put32(info, 0);
    // The fields so far take 40 bytes, and Windows headers of 52 bytes or more hold the masks
    // right there. The 64-byte OS/2 header has other fields at that place, which are left zero.
    bool inHeader = m.header >= 52 && !m.os2;
    if (inHeader)
        for (size_t i = 0; i < 4; ++i) Put32(info, i < m.masks.size() ? m.masks[i] : 0);
    // Works both ways. A 16-byte header is cut back to size, width, height, planes and depth; 52
    // bytes keep three of the four masks just written; 108 and 124 are filled up with zeros. It
    // must come before the outside masks, which follow a complete header.
    info.resize(m.header, 0);
    // A 40-byte header has no room for masks, so they stand between it and the table: three for
    // compression 3, four with alpha for 6.
    if (!inHeader && !m.os2 && (m.compression == 3 || m.compression == 6))
        for (size_t i = 0; i < (m.compression == 6 ? 4u : 3u); ++i) Put32(info, i < m.masks.size() ? m.masks[i] : 0);
    // A 16-byte header has no field for the number of colours, so its table must have the full
    // length, 256 entries at depth 8. The others hold just what their header announces.
    int entries = m.header == 16 && m.depth <= 8 ? 1 << m.depth : m.tableEntries;
    for (int i = 0; i < entries; ++i) {
        Put8(info, Sample(i, 4, 0));
        Put8(info, Sample(i, 4, 1));
        Put8(info, Sample(i, 4, 2));
        Put8(info, 0);
    }
    Bytes b;
    PutText(b, "BM");
    Put32(b, uint32_t(14 + info.size() + bits.size()));
    Put32(b, 0);
    Put32(b, uint32_t(14 + info.size()));
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// Run-length codes over a picture of width w and h rows: encoded runs, a
// literal padded to even length, a delta, early ends of line and a run past
// the row's end; pixelBytes 3 for RLE24, and nibble pairs for RLE4.
Bytes RunLengthCodes(int w, int h, int pixelBytes) {
    Bytes b;
    auto pixel = [&](int x, int y) {
        // With one-byte pixels the mask keeps both nibbles within 0 to 7, which as nibble pairs
        // fit a table of 16 colours. Read as whole bytes, the values go up to 0x77 and so beyond
        // such a table.
        for (int k = 0; k < pixelBytes; ++k) Put8(b, Sample(x, y, k) & (pixelBytes == 1 ? 0x77 : 0xFF));
    };
    for (int y = 0; y < h; ++y) {
        // Row 2 consists of the delta alone. The move also shifts the column, so the codes written
        // for row 3 start at column 2 rather than at the left edge.
        if (y == 2) {
            Put8(b, 0), Put8(b, 2), Put8(b, 2), Put8(b, 1);   // right 2, down 1
            continue;
        }
        Put8(b, 2);
        pixel(0, y);
        Put8(b, 0), Put8(b, 3);
        for (int x = 0; x < 3; ++x) pixel(x + 2, y);
        // Literal data must end on an even number of bytes: three one-byte pixels and three
        // three-byte ones, 9 bytes, both need the extra zero.
        if ((3 * pixelBytes) % 2) Put8(b, 0);
        if (y == 1) {
            Put8(b, 0), Put8(b, 0);   // an early end of line
            continue;
        }
        // For w = 7 the run is ten pixels long. In row 0 five columns are already taken, so two
        // pixels fit and eight would land outside the row. The count is one byte, which limits w
        // to 252.
        Put8(b, uint8_t(w + 3));      // past the row's end
        pixel(5, y);
        Put8(b, 0), Put8(b, 0);
    }
    // The pair 0, 1 ends the bitmap, where 0, 0 ends only a line.
    Put8(b, 0), Put8(b, 1);
    return b;
}

void ModernBmpSeeds() {
    const std::pair<uint32_t, const char*> headers[] = {{40, "v3"}, {52, "v2"}, {56, "v3a"}, {108, "v4"}, {124, "v5"}};
    for (auto [size, name] : headers) {
        ModernBmp m;
        m.header = size;
        m.tableEntries = 20;
        SaveImage("read_bmp", std::string(name) + "-8bit", MakeModernBmp(m));
        // The same object goes through three variants, so the table is dropped here; otherwise the
        // 16- and 32-bit files would carry one and their bytes would stay below 20.
        m.tableEntries = 0;
        m.depth = 16;
        m.compression = 3;
        m.masks = {0xF800, 0x07E0, 0x001F};
        SaveImage("read_bmp", std::string(name) + "-16bit-565", MakeModernBmp(m));
        m.depth = 32;
        // The 40-byte header takes the value 6 so that the alpha mask is written after it as well.
        // The longer headers use 3 and hold their masks inside.
        m.compression = size == 40 ? 6 : 3;
        m.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
        SaveImage("read_bmp", std::string(name) + "-32bit-fields", MakeModernBmp(m));
    }
    ModernBmp m;
    m.depth = 16;
    m.compression = 3;
    m.masks = {0x0005, 0x0F00, 0};   // a gap, and no blue
    SaveImage("read_bmp", "v5-16bit-odd-masks", MakeModernBmp(m));
    m = {};
    m.header = 40;
    m.depth = 64;
    SaveImage("read_bmp", "v3-64bit", MakeModernBmp(m));
    for (uint32_t size : {16u, 64u}) {
        m = {};
        m.header = size;
        m.os2 = true;
        m.height = 8;
        // Only the 64-byte header can state a count; the 16-byte one gets its full table from
        // MakeModernBmp.
        if (size == 64) m.tableEntries = 30;
        SaveImage("read_bmp", "os2v2-" + std::to_string(size) + "-8bit", MakeModernBmp(m));
    }
    m = {};
    m.header = 64;
    m.os2 = true;
    m.depth = 24;
    // In an OS/2 header 4 stands for 24-bit run lengths. In a Windows header the same number means
    // JPEG data, which BmpSeeds uses for a refused file.
    m.compression = 4;
    m.bits = RunLengthCodes(m.width, m.height, 3);
    SaveImage("read_bmp", "os2v2-rle24", MakeModernBmp(m));
    for (bool topDown : {false, true}) {
        m = {};
        m.compression = 1;
        m.tableEntries = 16;
        // The sign belongs in the header alone; the codes below are generated for five rows in
        // both cases.
        m.height = topDown ? -5 : 5;
        m.bits = RunLengthCodes(m.width, 5, 1);
        SaveImage("read_bmp", std::string("v5-rle8") + (topDown ? "-top-down" : ""), MakeModernBmp(m));
    }
    m = {};
    m.header = 40;
    m.depth = 4;
    m.compression = 2;
    m.tableEntries = 16;
    m.bits = RunLengthCodes(m.width, m.height, 1);
    SaveImage("read_bmp", "v3-rle4", MakeModernBmp(m));
    Bytes whole = m.bits;
    // The codes are cut before the file is built, so header and file size agree with what is left.
    // The stream simply stops without its end code, unlike a file cut afterwards, whose header
    // promises more than it has.
    m.bits = Cut(whole, whole.size() / 2);
    SaveImage("read_bmp", "v3-rle4-cut", MakeModernBmp(m));
}

void BmpSeeds() {
    for (bool os2 : {false, true}) {
        std::string v = os2 ? "os2-" : "win-";
        for (int depth : {1, 4, 8, 24}) {
            // Each of these widths leaves padding at the row's end at all four depths, and a
            // partly filled last byte at 1 and 4 bits.
            for (int width : {1, 5, 9}) {
                BmpSpec s;
                s.os2 = os2;
                s.depth = depth;
                s.width = width;
                // An OS/2 file under 54 bytes is short to the reader by design.
                if (os2) s.height = 8;
                SaveImage("read_bmp", v + std::to_string(depth) + "bit-w" + std::to_string(width), MakeBmp(s));
            }
        }
        BmpSpec planes;
        planes.os2 = os2;
        planes.planes = 2;
        SaveImage("read_bmp", v + "two-planes", MakeBmp(planes));
        BmpSpec deep;
        deep.os2 = os2;
        deep.depth = 32;
        SaveImage("read_bmp", v + (os2 ? "32bit-refused" : "32bit"), MakeBmp(deep));
    }
    BmpSpec s;
    s.colorsUsed = 20;
    s.gap = 7;
    SaveImage("read_bmp", "win-8bit-20colours-gap", MakeBmp(s));
    // Resets the spec to its defaults. Without this the 20 colours and the gap would carry over
    // into the next seed, and the same holds for each reset below.
    s = {};
    s.depth = 4;
    s.colorsUsed = 3;
    SaveImage("read_bmp", "win-4bit-3colours", MakeBmp(s));
    s = {};
    s.colorsUsed = 300;
    SaveImage("read_bmp", "win-8bit-300colours", MakeBmp(s));
    for (int depth : {1, 8, 24}) {
        s = {};
        s.depth = depth;
        s.topDown = true;
        SaveImage("read_bmp", "win-" + std::to_string(depth) + "bit-top-down", MakeBmp(s));
    }
    s = {};
    s.depth = 16;
    SaveImage("read_bmp", "win-16bit", MakeBmp(s));
    s = {};
    s.headerBytes = 108;
    s.depth = 24;
    SaveImage("read_bmp", "v4-header", MakeBmp(s));
    s = {};
    s.depth = 2;
    s.width = 7;
    SaveImage("read_bmp", "win-2bit", MakeBmp(s));
    s = {};
    s.compression = 4;
    s.depth = 24;
    SaveImage("read_bmp", "win-jpeg-refused", MakeBmp(s));
    ModernBmpSeeds();
    s = {};
    s.depth = 24;
    s.width = 7;
    s.height = 6;
    Bytes whole = MakeBmp(s);
    // Rows are 24 bytes, so losing 30 takes the last row and six bytes of the one before it: four
    // complete rows and 18 bytes of the fifth remain.
    SaveImage("read_bmp", "win-24bit-cut-in-pixels", Cut(whole, whole.size() - 30));
    // Thirty bytes are the file header and the first 16 of the information header, which ends just
    // after the depth and before the compression.
    SaveImage("read_bmp", "win-cut-in-header", Cut(whole, 30));
}

// ---- GIF ---------------------------------------------------------------------------

// LZW data that defines no strings: a clear code before the code size would
// grow, so every code is a pixel. Simple, and exactly what a decoder must
// take from any encoder.
Bytes PlainLzw(const Bytes& pixels, int minCodeSize, bool endCode = true) {
    const int clear = 1 << minCodeSize;
    const int bits = minCodeSize + 1;
    // Each pixel after the first one behind a clear makes the decoder define a string. With a code
    // size of 3, clear is 8 and end is 9; five pixels define at most codes 10 to 13, still below
    // 16, where codes would grow from four to five bits. The lower bound of 1 keeps the remainder
    // below from dividing by zero or a negative number.
    const int perClear = std::max(1, clear - 3);
    Bytes data;
    uint64_t acc = 0;
    int n = 0;
    // Packs codes from the low bits up, as GIF wants. With four-bit codes, a clear (8) followed by
    // pixel 1 gives the byte 0x18.
    auto put = [&](uint32_t code) {
        acc |= uint64_t(code) << n;
        n += bits;
        while (n >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            n -= 8;
        }
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % size_t(perClear) == 0) put(uint32_t(clear));
        // The mask keeps a pixel below the clear code, so that it can't be taken for a clear or an
        // end.
        put(pixels[i] & (clear - 1));
    }
    if (endCode) put(uint32_t(clear + 1));
    // Sends out the last unfinished byte, its upper bits zero; without it the end code could be
    // lost.
    if (n > 0) data.push_back(uint8_t(acc));
    Bytes blocks;
    Put8(blocks, uint32_t(minCodeSize));
    // Each sub-block has a length byte in front, so it holds 255 bytes at most, and a zero length
    // closes the list. An empty picture at code size 2 comes out as 02 01 05 00: the size, one
    // byte with the end code, the close.
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t k = std::min<size_t>(255, data.size() - at);
        Put8(blocks, uint32_t(k));
        blocks.insert(blocks.end(), data.begin() + long(at), data.begin() + long(at + k));
    }
    Put8(blocks, 0);
    return blocks;
}

struct GifSpec {
    std::string version = "89a";
    int width = 6, height = 5;
    int globalBits = 2;      // table of 2 << bits entries; -1: none announced
    // Counts like globalBits. When present, this table is the one that applies to the image.
    int localBits = -1;
    // Sets the flag alone. The pixels are written in plain order either way, and the decoder
    // spreads them over its passes.
    bool interlaced = false;
    // Also limits the pixel values, to 2^codeSize. To keep them inside the table, the table in use
    // needs at least that many entries.
    int codeSize = 3;
    bool extensions = false;
    bool emptyImageFirst = false;
    bool bogusByte = false;
    bool endCode = true;
};

// The caller must put the same bits value into the flags byte, since a reader works out the
// table's length from it: 2 means 8 entries, 24 bytes.
void PutTable(Bytes& b, int bits, int seed) {
    for (int i = 0; i < (2 << bits); ++i) {
        Put8(b, Sample(i, seed, 2));
        Put8(b, Sample(i, seed, 1));
        Put8(b, Sample(i, seed, 0));
    }
}

Bytes MakeGif(const GifSpec& s) {
    Bytes b;
    PutText(b, "GIF" + s.version);
    Put16(b, uint32_t(s.width));
    Put16(b, uint32_t(s.height));
    // The top bit announces the table and the low three bits give its size, so globalBits may be
    // at most 7. Without a table 0x02 is written: size bits are set, but nothing announces a
    // table.
    Put8(b, s.globalBits >= 0 ? 0x80u | uint32_t(s.globalBits) : 0x02u);
    Put8(b, 0);
    Put8(b, 0);
    if (s.globalBits >= 0) PutTable(b, s.globalBits, 1);
    if (s.extensions) {
        PutText(b, "\x21\xF9\x04");
        // Holds zero bytes, so the length is given explicitly; a plain literal would end at the
        // first of them and lose the rest of the block.
        PutText(b, std::string("\x01\x0A\x00\x03\x00", 5));
        PutText(b, "\x21\xFE\x07orvik!!");
        Put8(b, 0);
    }
    // A zero where the next block's introducer belongs, to see whether the reader gets past it.
    if (s.bogusByte) Put8(b, 0);
    if (s.emptyImageFirst) {
        Put8(b, 0x2C);
        // Position and size are all zero, and the data has just an end code. The real image
        // follows, so a reader has to go on past the empty one.
        for (int i = 0; i < 4; ++i) Put16(b, 0);
        Put8(b, 0);
        Bytes none = PlainLzw({}, 2);
        b.insert(b.end(), none.begin(), none.end());
    }
    Put8(b, 0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint32_t(s.width));
    Put16(b, uint32_t(s.height));
    uint32_t flags = s.interlaced ? 0x40 : 0;
    if (s.localBits >= 0) flags |= 0x80u | uint32_t(s.localBits);
    Put8(b, flags);
    if (s.localBits >= 0) PutTable(b, s.localBits, 2);
    Bytes pixels;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) pixels.push_back(Sample(x, y, 0));
    Bytes lzw = PlainLzw(pixels, s.codeSize, s.endCode);
    b.insert(b.end(), lzw.begin(), lzw.end());
    if (s.extensions) {
        PutText(b, "\x21\xFF\x0BNETSCAPE2.0\x03\x01");
        Put16(b, 0);
        Put8(b, 0);
    }
    Put8(b, 0x3B);
    return b;
}

void GifSeeds() {
    for (int code : {2, 3, 5, 8, 11}) {
        GifSpec s;
        s.codeSize = code;
        // Matches the table to the code size: 5 gives bits 4 and 32 entries. The field can't go
        // above 7, so sizes 8 and 11 both get 256, enough for the byte-sized samples.
        s.globalBits = std::min(code - 1, 7);
        SaveImage("read_gif", "codesize" + std::to_string(code), MakeGif(s));
    }
    GifSpec s;
    s.version = "87a";
    SaveImage("read_gif", "87a", MakeGif(s));
    s = {};
    s.version = "90a";
    SaveImage("read_gif", "version-90a", MakeGif(s));
    s = {};
    s.interlaced = true;
    s.height = 10;
    SaveImage("read_gif", "interlaced", MakeGif(s));
    s = {};
    // Sixteen local colours beside 256 global ones, with a code size that fits the local table.
    s.localBits = 3;
    s.globalBits = 7;
    s.codeSize = 4;
    SaveImage("read_gif", "local-table", MakeGif(s));
    s = {};
    s.globalBits = -1;
    SaveImage("read_gif", "no-table", MakeGif(s));
    s = {};
    s.extensions = true;
    s.emptyImageFirst = true;
    s.bogusByte = true;
    SaveImage("read_gif", "extensions-empty-image-bogus-byte", MakeGif(s));
    s = {};
    s.endCode = false;
    SaveImage("read_gif", "no-end-code", MakeGif(s));
    s = {};
    s.width = 40;
    s.height = 30;
    Bytes whole = MakeGif(s);
    SaveImage("read_gif", "cut-in-data", Cut(whole, whole.size() / 2));
    // The signature takes six bytes and the screen descriptor seven, so eleven bytes end inside
    // the descriptor.
    SaveImage("read_gif", "cut-in-header", Cut(whole, 11));
    Bytes trailerOnly;
    PutText(trailerOnly, "GIF89a");
    Put16(trailerOnly, 1);
    Put16(trailerOnly, 1);
    Put8(trailerOnly, 0);
    Put16(trailerOnly, 0);
    Put8(trailerOnly, 0x3B);
    SaveImage("read_gif", "no-image", trailerOnly);
}

// ---- TARGA -------------------------------------------------------------------------

struct TgaSpec {
    // 1 is mapped, 2 true colour and 3 grey; adding 8 gives the run-length form, which is why the
    // loops below step through 0 and 8.
    int type = 2;
    int depth = 24;
    int width = 5, height = 4;
    int mapType = 0, mapLength = 0, mapEntryBits = 24, firstEntry = 0;
    int idLength = 0;
    // This and rightToLeft only set bits in the descriptor. The pixels are stored in the same
    // order, and the reader has to place them differently.
    bool topDown = false;
    bool rightToLeft = false;
    int interlace = 0;
};

void PutTgaPixel(Bytes& b, const TgaSpec& s, int x, int y) {
    // Fifteen bits take two bytes, but 15 / 8 would give one, so that depth is treated as 16.
    int bytes = (s.depth == 15 ? 16 : s.depth) / 8;
    if (bytes == 1) {
        // With a map the values stay below its length, for example 0 to 11 for twelve entries.
        // Without one, as in grey pictures, the full range is used.
        Put8(b, s.mapLength ? uint32_t(Sample(x, y, 0) % s.mapLength) : Sample(x, y, 0));
        return;
    }
    for (int k = 0; k < bytes; ++k) Put8(b, Sample(x, y, k));
}

Bytes MakeTga(const TgaSpec& s) {
    Bytes b;
    Put8(b, uint32_t(s.idLength));
    Put8(b, uint32_t(s.mapType));
    Put8(b, uint32_t(s.type));
    Put16(b, uint32_t(s.firstEntry));
    Put16(b, uint32_t(s.mapLength));
    Put8(b, uint32_t(s.mapEntryBits));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint32_t(s.width));
    Put16(b, uint32_t(s.height));
    Put8(b, uint32_t(s.depth));
    // Bit 5 is top-down, bit 4 right-to-left, and the interlace value takes the top two. A
    // top-right picture gets 0x30, an interlaced one 0x40.
    Put8(b, (s.topDown ? 0x20u : 0u) | (s.rightToLeft ? 0x10u : 0u) | uint32_t(s.interlace << 6));
    for (int i = 0; i < s.idLength; ++i) Put8(b, 'a' + i % 26);
    // Entry sizes are rounded up to whole bytes: 15 bits take two, 24 take three. The map is
    // written whenever mapType is 1, even for true-colour pictures that make no use of it.
    if (s.mapType == 1)
        for (int i = 0; i < s.mapLength * ((s.mapEntryBits + 7) / 8); ++i) Put8(b, Sample(i, 3, 1));
    // Run-length data: alternating repeat and literal packets of three
    // pixels over the whole picture, so that packets cross row ends.
    std::vector<std::pair<int, int>> order;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) order.push_back({x, y});
    if (s.type < 8) {
        for (auto [x, y] : order) PutTgaPixel(b, s, x, y);
        return b;
    }
    // Counts are stored less one: 0x82 repeats one pixel three times, 0x02 announces three literal
    // pixels. A picture of 5 by 4 has 20 pixels, so six packets of three and a last repeat packet
    // of two, 0x81.
    for (size_t at = 0, packet = 0; at < order.size(); at += 3, ++packet) {
        size_t n = std::min<size_t>(3, order.size() - at);
        if (packet % 2 == 0) {
            Put8(b, 0x80u | uint32_t(n - 1));
            PutTgaPixel(b, s, order[at].first, order[at].second);
        } else {
            Put8(b, uint32_t(n - 1));
            for (size_t k = 0; k < n; ++k) PutTgaPixel(b, s, order[at + k].first, order[at + k].second);
        }
    }
    return b;
}

void TgaSeeds() {
    struct Case {
        std::string name;
        TgaSpec spec;
    };
    std::vector<Case> cases;
    for (int rle : {0, 8}) {
        std::string r = rle ? "rle-" : "plain-";
        TgaSpec mapped;
        mapped.type = 1 + rle;
        mapped.depth = 8;
        mapped.mapType = 1;
        mapped.mapLength = 12;
        cases.push_back({r + "mapped-8", mapped});
        for (int depth : {15, 16, 24, 32}) {
            TgaSpec t;
            t.type = 2 + rle;
            t.depth = depth;
            cases.push_back({r + "truecolour-" + std::to_string(depth), t});
        }
        TgaSpec grey;
        grey.type = 3 + rle;
        grey.depth = 8;
        cases.push_back({r + "grey-8", grey});
        TgaSpec top;
        top.type = 2 + rle;
        top.topDown = true;
        top.idLength = 9;
        top.width = 7;
        cases.push_back({r + "top-down-with-id", top});
        // Starts from the top-down case and so keeps its nine-byte ID and width of 7, with both
        // orientation bits set. The plain form is turned into 8-bit grey, the run-length form into
        // 32-bit colour.
        TgaSpec mirrored = top;
        mirrored.rightToLeft = true;
        mirrored.depth = rle ? 32 : 8;
        mirrored.type = rle ? 10 : 3;
        cases.push_back({r + "top-right", mirrored});
    }
    // Four entries of two bytes stand between header and pixels. A reader that ignores the map
    // must still skip these eight bytes or all colours shift.
    TgaSpec withMap;
    withMap.mapType = 1;
    withMap.mapLength = 4;
    withMap.mapEntryBits = 16;
    cases.push_back({"truecolour-with-unused-map", withMap});
    TgaSpec badMap;
    badMap.type = 1;
    badMap.depth = 8;
    badMap.mapType = 1;
    badMap.mapLength = 4;
    badMap.mapEntryBits = 12;
    cases.push_back({"mapped-12bit-entries-refused", badMap});
    for (int bits : {15, 16, 32}) {
        for (int rle : {0, 8}) {
            // The refused case serves as a base; map length and entry size are replaced here,
            // which leaves valid mapped pictures.
            TgaSpec mapped = badMap;
            mapped.type = 1 + rle;
            mapped.mapLength = 12;
            mapped.mapEntryBits = bits;
            cases.push_back({std::string(rle ? "rle-" : "plain-") + "mapped-" + std::to_string(bits) + "bit-entries", mapped});
        }
    }
    for (int rle : {0, 8}) {
        TgaSpec greyAlpha;
        greyAlpha.type = 3 + rle;
        greyAlpha.depth = 16;
        greyAlpha.topDown = true;
        cases.push_back({std::string(rle ? "rle-" : "plain-") + "grey-16-with-alpha", greyAlpha});
    }
    TgaSpec offsetMap = badMap;
    offsetMap.mapEntryBits = 24;
    offsetMap.firstEntry = 2;
    cases.push_back({"mapped-first-entry-refused", offsetMap});
    TgaSpec interlaced;
    interlaced.interlace = 1;
    cases.push_back({"interlaced-refused", interlaced});
    for (const Case& c : cases) SaveImage("read_targa", c.name, MakeTga(c.spec));
    TgaSpec big;
    big.type = 10;
    big.width = 20;
    big.height = 10;
    Bytes whole = MakeTga(big);
    SaveImage("read_targa", "rle-cut-in-packets", Cut(whole, whole.size() / 2));
    // The header has 18 bytes, so this file stops before the width and height.
    SaveImage("read_targa", "cut-in-header", Cut(whole, 10));
}

// ---- JPEG through the library ------------------------------------------------------

struct JpegSpec {
    int width = 19, height = 13;
    int components = 3;
    J_COLOR_SPACE in = JCS_RGB;
    J_COLOR_SPACE out = JCS_UNKNOWN;   // the file's colour space, when not the default
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    // Applied to the first component when there is more than one. 2 by 2 gives 4:2:0, 2 by 1 gives
    // 4:2:2 and 1 by 1 gives 4:4:4.
    int hSamp = 2, vSamp = 2;
    int quality = 80;
    bool adobeMarker = true;   // the library's own choice for CMYK and YCCK
    std::vector<Bytes> app1;   // APP1 markers after the JFIF header
};

Bytes MakeJpeg(const JpegSpec& s) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The library's standard handler prints a fatal error and exits the program, so the calls
    // below need no checks of their own.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Since mem is null, the library allocates the buffer and enlarges it as needed. Both
    // variables are final only after jpeg_finish_compress, and the buffer is then ours to release
    // with free.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(s.width);
    c.image_height = JDIMENSION(s.height);
    c.input_components = s.components;
    c.in_color_space = s.in;
    // Reads the input colour space set above and fills in everything else, so it has to come after
    // that and before each setting below, which it would overwrite.
    jpeg_set_defaults(&c);
    // Choosing the colour space also resets the sampling factors and the choice of the Adobe
    // marker. Both are therefore set after it.
    if (s.out != JCS_UNKNOWN) jpeg_set_colorspace(&c, s.out);
    if (!s.adobeMarker) c.write_Adobe_marker = FALSE;
    jpeg_set_quality(&c, s.quality, TRUE);
    if (c.num_components > 1) {
        c.comp_info[0].h_samp_factor = s.hSamp;
        c.comp_info[0].v_samp_factor = s.vSamp;
    }
    // The scan script depends on the number of components and the file's colour space, so both
    // must be settled by now.
    if (s.progressive) jpeg_simple_progression(&c);
    c.arith_code = s.arithmetic ? TRUE : FALSE;
    c.restart_in_rows = s.restartRows;
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only between the start of compression and the first scanline.
    for (const Bytes& m : s.app1) jpeg_write_marker(&c, JPEG_APP0 + 1, m.data(), unsigned(m.size()));
    std::vector<JSAMPLE> row(size_t(s.width * s.components));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < s.width; ++x)
            for (int k = 0; k < s.components; ++k)
                row[size_t(x * s.components + k)] = Sample(x, int(c.next_scanline), k);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    Bytes b(mem, mem + size);
    std::free(mem);
    jpeg_destroy_compress(&c);
    return b;
}

void JpegSeeds() {
    struct Case {
        const char* name;
        JpegSpec spec;
    };
    JpegSpec grey;
    grey.components = 1;
    grey.in = JCS_GRAYSCALE;
    JpegSpec cmyk;
    cmyk.components = 4;
    cmyk.in = JCS_CMYK;
    cmyk.width = 9;
    cmyk.height = 9;
    // Takes CMYK samples in and has the library convert them, so only the colour space inside the
    // file differs from the case it copies.
    JpegSpec ycck = cmyk;
    ycck.out = JCS_YCCK;
    JpegSpec plainCmyk = cmyk;
    plainCmyk.adobeMarker = false;
    JpegSpec progressiveYcck = ycck;
    progressiveYcck.progressive = true;
    std::vector<Case> cases = {{"baseline-420", {}}, {"grey", grey}, {"cmyk", cmyk}, {"ycck", ycck},
                               {"cmyk-no-adobe-marker", plainCmyk}, {"ycck-progressive", progressiveYcck}};
    JpegSpec s;
    s.hSamp = s.vSamp = 1;
    cases.push_back({"baseline-444", s});
    s = {};
    s.vSamp = 1;
    cases.push_back({"baseline-422", s});
    s = {};
    s.progressive = true;
    cases.push_back({"progressive-420", s});
    JpegSpec pg = grey;
    pg.progressive = true;
    cases.push_back({"progressive-grey", pg});
    s = {};
    s.arithmetic = true;
    cases.push_back({"arithmetic", s});
    // No reset here: arithmetic coding stays on and is combined with progressive scans.
    s.progressive = true;
    cases.push_back({"arithmetic-progressive", s});
    s = {};
    // With 4:2:0 a row of coding units covers 16 lines, so a height of 40 makes three such rows,
    // with a restart marker after the first and the second.
    s.restartRows = 1;
    s.width = 40;
    s.height = 40;
    cases.push_back({"restart-markers", s});
    s = {};
    s.width = 1;
    s.height = 1;
    cases.push_back({"one-pixel", s});
    for (const Case& c : cases) SaveImage("read_jpeg", c.name, MakeJpeg(c.spec));
    JpegSpec cut;
    cut.width = 48;
    cut.height = 32;
    Bytes whole = MakeJpeg(cut);
    SaveImage("read_jpeg", "cut-in-scan", Cut(whole, whole.size() * 2 / 3));
    cut.progressive = true;
    whole = MakeJpeg(cut);
    SaveImage("read_jpeg", "progressive-cut", Cut(whole, whole.size() * 2 / 3));
    // The start marker and the JFIF header take the first 20 bytes, so the cut falls among the
    // marker segments after them, before any image data.
    SaveImage("read_jpeg", "cut-in-header", Cut(whole, 40));
}

// ---- PNG -----------------------------------------------------------------------------

void PutBe32(Bytes& b, uint32_t v) {
    // High byte first, as PNG stores its numbers: the shifts are 24, 16, 8 and 0.
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

Bytes PngChunk(const std::string& type, const Bytes& data, bool badCrc = false) {
    Bytes c;
    PutBe32(c, uint32_t(data.size()));
    PutText(c, type);
    c.insert(c.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the four bytes skipped. A bad
    // one differs from the right one in its lowest bit.
    PutBe32(c, uint32_t(crc32(0L, c.data() + 4, uInt(c.size() - 4))) ^ (badCrc ? 1u : 0u));
    return c;
}

struct PngSpec {
    int width = 9, height = 7;
    int depth = 8, colorType = 2;
    bool interlaced = false;
    bool transparency = false;
    int paletteEntries = 0;      // 0: 2^depth
    // Must be above zero, since the loop that cuts the data advances by it.
    size_t idatBytes = 1 << 20;  // the image data cut into chunks of this size
    std::vector<Bytes> before;   // chunks between IHDR and the image data
    bool brokenZlib = false;     // the stream ends in a block of the reserved type
};

// Grey and palette pictures have one channel, RGB three, grey with alpha two and RGBA four.
int PngChannels(int colorType) { return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1; }

// The scanlines of one pass (or of the plain picture), packed, each behind a
// filter byte that cycles through the five filters.
void PngScanlines(Bytes& raw, const PngSpec& s, int x0, int y0, int dx, int dy) {
    int channels = PngChannels(s.colorType);
    // At 16 bits this is 256, because the two bytes of such a sample are made separately.
    int limit = 1 << std::min(s.depth, 8);
    for (int y = y0, row = 0; y < s.height; y += dy, ++row) {
        // A pass without a column in the picture has no scanlines at all, so not even a filter
        // byte may be written. In a picture one pixel wide this drops the passes that start at x =
        // 1, 2 or 4.
        if (x0 >= s.width) break;
        // Only the label cycles. The bytes behind it are the plain pattern, not filtered, so a
        // decoder that undoes the filter gets other pixels from them in the rows labelled 1 to 4.
        raw.push_back(uint8_t(row % 5));
        uint32_t acc = 0;
        int bits = 0;
        for (int x = x0; x < s.width; x += dx)
            for (int c = 0; c < channels; ++c) {
                uint32_t v = Sample(x, y, c) % uint32_t(limit);
                if (s.depth == 16) {
                    raw.push_back(uint8_t(v));
                    // Swapped coordinates give the low byte a pattern of its own, so that mixing
                    // up the two bytes would show.
                    raw.push_back(uint8_t(Sample(y, x, c)));
                    continue;
                }
                // The first sample ends up in the highest bits. The depths that come here, 1, 2, 4
                // and 8, all divide eight, so the count reaches 8 exactly and no sample straddles
                // two bytes.
                acc = acc << s.depth | v;
                bits += s.depth;
                if (bits == 8) {
                    raw.push_back(uint8_t(acc));
                    acc = 0;
                    bits = 0;
                }
            }
        // Moves the rest of a row to the top of its last byte: nine pixels of one bit leave one,
        // shifted up by 7. Each row starts on a new byte.
        if (bits) raw.push_back(uint8_t(acc << (8 - bits)));
    }
}

// Chunks go out in the order PNG requires: IHDR first, a palette before its transparency, both
// before the image data, and IEND last.
Bytes MakePng(const PngSpec& s) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, uint32_t(s.width));
    PutBe32(ihdr, uint32_t(s.height));
    ihdr.insert(ihdr.end(), {uint8_t(s.depth), uint8_t(s.colorType), 0, 0, uint8_t(s.interlaced ? 1 : 0)});
    auto add = [&](const Bytes& c) { b.insert(b.end(), c.begin(), c.end()); };
    add(PngChunk("IHDR", ihdr));
    if (s.colorType == 3) {
        Bytes plte;
        int entries = s.paletteEntries ? s.paletteEntries : 1 << s.depth;
        for (int i = 0; i < entries; ++i)
            for (int c = 0; c < 3; ++c) plte.push_back(Sample(i, 1, c));
        add(PngChunk("PLTE", plte));
    }
    if (s.transparency) {
        // A palette picture gets alpha for its first five entries. For grey and RGB it is a key
        // colour taken from the pattern's top left pixel, so at 8 bits at least that pixel
        // matches: the RGB key is 0, 86, 172, and the first row has filter 0, which leaves it
        // unchanged.
        Bytes t;
        if (s.colorType == 3)
            t = {0, 64, 128, 255, 10};
        else if (s.colorType == 0)
            t = {0, uint8_t(Sample(0, 0, 0) % (1 << std::min(s.depth, 8)))};
        else
            t = {0, Sample(0, 0, 0), 0, Sample(0, 0, 1), 0, Sample(0, 0, 2)};
        add(PngChunk("tRNS", t));
    }
    for (const Bytes& c : s.before) add(c);
    Bytes raw;
    if (s.interlaced) {
        // First column, first row, column step and row step of the seven interlace passes. In the
        // default picture of 9 by 7 the second pass holds a single pixel, at column 4 of row 0.
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) PngScanlines(raw, s, p[0], p[1], p[2], p[3]);
    } else {
        PngScanlines(raw, s, 0, 0, 1, 1);
    }
    // Holds the room available before the call and the length used after it; the buffer must be
    // shortened to that, or the zeros behind the stream would go into the file.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes z(size);
    compress2(z.data(), &size, raw.data(), uLong(raw.size()), 9);
    z.resize(size);
    // Done before the data is cut into chunks, so that the chunk checksums are right and only the
    // decompression fails.
    if (s.brokenZlib) {
        z.resize(z.size() / 2);
        z.push_back(0x07);
    }
    for (size_t at = 0; at < z.size(); at += s.idatBytes)
        add(PngChunk("IDAT", Bytes(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + s.idatBytes)))));
    add(PngChunk("IEND", {}));
    return b;
}

void PngSeeds() {
    struct Kind {
        int colorType;
        std::vector<int> depths;
    };
    // The depths PNG allows for each colour type; low depths exist only for grey and palette
    // pictures.
    const Kind kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const Kind& k : kinds)
        for (int depth : k.depths)
            for (bool interlaced : {false, true}) {
                PngSpec s;
                s.colorType = k.colorType;
                s.depth = depth;
                s.interlaced = interlaced;
                SaveImage("read_png", "type" + std::to_string(k.colorType) + "-" + std::to_string(depth) + "bit" +
                                          (interlaced ? "-interlaced" : ""), MakePng(s));
            }
    // Types 4 and 6 are absent because they carry an alpha channel, and PNG forbids this chunk for
    // them.
    const int withKey[][2] = {{0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 8}};
    for (const auto& t : withKey) {
        PngSpec s;
        s.colorType = t[0];
        s.depth = t[1];
        s.transparency = true;
        SaveImage("read_png", "type" + std::to_string(t[0]) + "-" + std::to_string(t[1]) + "bit-trns", MakePng(s));
    }
    PngSpec small;
    small.width = small.height = 1;
    // Only the first of the seven passes has any data here, one filter byte and three colour
    // bytes.
    SaveImage("read_png", "one-pixel-interlaced", [&] { PngSpec s = small; s.interlaced = true; return MakePng(s); }());
    PngSpec wide;
    wide.width = 300;
    wide.height = 2;
    wide.colorType = 6;
    SaveImage("read_png", "wide-rgba", MakePng(wide));
    PngSpec pieces;
    pieces.idatBytes = 16;
    pieces.width = 33;
    pieces.height = 9;
    Bytes split = MakePng(pieces);
    SaveImage("read_png", "idat-in-16-byte-chunks", split);
    SaveImage("read_png", "cut-in-image-data", Cut(split, split.size() * 2 / 3));
    SaveImage("read_png", "cut-in-header", Cut(split, 20));
    Bytes badCrc = split;
    // Eight bytes of signature, 25 of IHDR, 12 + 16 of the first data chunk, 8 of the second one's
    // length and type, then 3: the fourth data byte of the second chunk, at offset 72. The stored
    // checksum stays as it was and no longer fits.
    badCrc[8 + 25 + 12 + 16 + 8 + 3] ^= 0x10;
    SaveImage("read_png", "bad-crc-second-idat", badCrc);
    PngSpec zlib;
    zlib.brokenZlib = true;
    zlib.width = 40;
    SaveImage("read_png", "broken-zlib", MakePng(zlib));
    PngSpec shortPalette;
    shortPalette.colorType = 3;
    shortPalette.depth = 4;
    // The pixels still use all four bits, so indexes from 5 to 15 have no entry.
    shortPalette.paletteEntries = 5;
    SaveImage("read_png", "palette-shorter-than-indexes", MakePng(shortPalette));
    PngSpec chunks;
    // Types with a small first letter may be skipped by a reader. The last of them also has a
    // wrong checksum, to see how an error in an optional chunk is treated.
    chunks.before = {PngChunk("gAMA", {0, 0, 0xB1, 0x8F}), PngChunk("tEXt", {'k', 0, 'v'}),
                     PngChunk("zTXt", {'k', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1}), PngChunk("sBIT", {8, 8, 8}, true)};
    SaveImage("read_png", "ancillary-chunks", MakePng(chunks));
    PngSpec critical;
    // A capital first letter marks a chunk as critical: a reader that doesn't know it must not go
    // on.
    critical.before = {PngChunk("ZZZZ", {1, 2, 3})};
    SaveImage("read_png", "unknown-critical-refused", MakePng(critical));
    PngSpec claim;
    // Written out by hand, since PngChunk would put in the true length. The claim is 0x7FFFFFF0
    // bytes, just under PNG's limit of 2^31 - 1, with three bytes present and no checksum.
    claim.before = {Bytes{0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 0, 'b'}};
    SaveImage("read_png", "chunk-claims-2gb", MakePng(claim));
}

// ---- Exif blocks (APP1 contents) ------------------------------------------------------

// "Exif", two zeros and a TIFF block in either byte order whose first
// directory, at `at`, holds the entries (tag, type, count, value).
struct ExifEntry {
    uint16_t tag, type;
    uint32_t count, value;
};
// The offset counts from the byte-order mark, which stands behind the six bytes of "Exif" and
// zeros; the default of 8 puts the directory right after the TIFF header.
Bytes ExifBlock(const std::vector<ExifEntry>& entries, bool big, uint32_t at = 8) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint32_t v) {
        if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        if (big) { u16(v >> 16); u16(v & 0xFFFF); }
        else { u16(v & 0xFFFF); u16(v >> 16); }
    };
    PutText(b, big ? "MM" : "II");
    u16(42);
    u32(at);
    while (b.size() < 6 + size_t(at)) b.push_back(0);
    u16(uint32_t(entries.size()));
    for (const ExifEntry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        // A short takes the first two bytes of the four-byte value field in either byte order, so
        // 6 is 06 00 00 00 or 00 06 00 00. Writing it as one 32-bit number would put it in the
        // wrong half when the order is big-endian.
        if (e.type == 3) { u16(e.value); u16(0); }
        else u32(e.value);
    }
    // A next-directory offset of zero ends the chain.
    u32(0);
    return b;
}

Bytes CameraBlock(uint32_t orientation, bool big) {
    // The first two entries are text whose offsets, 200 and 210, lie outside this short block.
    // Orientation comes third, so a parser has to step over them to reach it.
    return ExifBlock({{0x010F, 2, 6, 200}, {0x0110, 2, 8, 210}, {0x0112, 3, 1, orientation}}, big);
}

void ExifSeeds() {
    for (bool big : {false, true})
        for (uint32_t o = 1; o <= 8; ++o)
            Save("read_exif", std::string(big ? "mm" : "ii") + "-orientation-" + std::to_string(o), CameraBlock(o, big));
    Bytes good = CameraBlock(6, false);
    Bytes far = good;
    // Bytes 10 to 13 are the directory offset: six of prefix, two of byte order and two for the
    // number 42 come before them.
    for (int i = 10; i < 14; ++i) far[size_t(i)] = 0xFF;
    Bytes many = ExifBlock({{0x010F, 2, 6, 200}}, true);
    // With the directory at offset 8, bytes 14 and 15 hold the entry count. Setting both makes it
    // 65535 in either byte order, while one entry is present.
    many[14] = many[15] = 0xFF;
    Bytes mixed = good;
    mixed[7] = 'M';
    const std::pair<const char*, Bytes> hostile[] = {
        {"directory-offset-ffffffff", far},
        {"directory-past-the-end", ExifBlock({}, false, 5000)},
        {"count-65535-in-a-short-block", many},
        {"cut-in-the-entry", Cut(good, 6 + 8 + 2 + 24 + 9)},
        {"cut-in-the-header", Cut(good, 9)},
        {"mixed-byte-order", mixed},
        {"value-0", CameraBlock(0, false)},
        {"value-9", CameraBlock(9, true)},
        {"long-6", ExifBlock({{0x0112, 4, 1, 6}}, true)},
        {"long-too-large", ExifBlock({{0x0112, 4, 1, 0x10006}}, false)},
        {"ascii-type", ExifBlock({{0x0112, 2, 1, 6}}, false)},
        {"count-0", ExifBlock({{0x0112, 3, 0, 6}}, true)},
        {"name-only", Bytes{'E', 'x', 'i', 'f', 0, 0}},
        {"xmp", [] { Bytes x; PutText(x, "http://ns.adobe.com/xap/1.0/"); x.push_back(0); PutText(x, "<x:xmpmeta/>"); return x; }()},
    };
    for (const auto& h : hostile) Save("read_exif", h.first, h.second);

    // Photos with the block, for the JPEG reader and the routing.
    JpegSpec s;
    s.app1 = {CameraBlock(6, false)};
    SaveImage("read_jpeg", "exif-orientation-6", MakeJpeg(s));
    // Two blocks that disagree, in different byte orders, so the result shows which one the reader
    // follows.
    s.app1 = {CameraBlock(8, true), CameraBlock(3, false)};
    SaveImage("read_jpeg", "exif-orientation-8-then-3", MakeJpeg(s));
    // None of the three blocks is whole, but the JPEG around them is, so the picture itself can
    // still be decoded.
    s.app1 = {far, many, Cut(good, 20)};
    SaveImage("read_jpeg", "exif-hostile-blocks", MakeJpeg(s));
}

// ---- Our own writers ---------------------------------------------------------------

// Puts a picture of the given kind into the window: 8-bit with colors
// entries, or 24-bit when colors is 0.
void Picture(int32_t w, int32_t h, int32_t colors) {
    // Stops the program when the picture can't be made; going on would save seeds from whatever
    // the window held before.
    if (!orvik_test::PutSamplePicture(fuzz::Window(), w, h, colors, Sample, 0)) std::abort();
}

// Sets the operation for the length of the write and returns it to idle before looking at the
// result, so a failure leaves it idle too. The writer takes its picture from the window, which
// must have been filled by Picture first.
void Written(const std::string& target, const std::string& name, int16_t kind, const std::function<int16_t(const std::string&)>& write) {
    TViewerWindow& v = fuzz::Window();
    // Lies in the output directory itself and not in a target's, so it can't be mistaken for a
    // seed of any target.
    std::string path = (Out / ".written").string();
    v.SetOperation(kind);
    int16_t ok = write(path);
    v.SetOperation(OpIdle);
    if (!ok) {
        std::fprintf(stderr, "orvik-fuzz-seeds: the writer failed for %s\n", name.c_str());
        std::exit(1);
    }
    SaveImage(target, "written-" + name, Load(path));
    fs::remove(path);
}

void WriterSeeds() {
    TViewerWindow& v = fuzz::Window();
    struct Shape {
        const char* name;
        int32_t w, h, colors;
    };
    const Shape shapes[] = {{"2colours", 13, 5, 2}, {"16colours", 7, 6, 16}, {"256colours", 17, 9, 256}, {"truecolour", 11, 7, 0}};
    for (const Shape& s : shapes) {
        std::string n = s.name;
        for (int16_t packed : {1, 0}) {
            // With packing off only the pictures of 2 and 16 colours are written; the other two
            // appear once, from the first round.
            if (!packed && (s.colors == 0 || s.colors == 256)) continue;
            v.Write14Bmps = packed;
            std::string p = packed ? "" : "-unpacked";
            Picture(s.w, s.h, s.colors);
            Written("read_bmp", "win-" + n + p, OpSaveBmp, [](const std::string& f) { return WriteBmpFile(f, 0); });
            Written("read_bmp", "os2-" + n + p, OpSaveBmp, [](const std::string& f) { return WriteBmpFile(f, 1); });
        }
        Picture(s.w, s.h, s.colors);
        Written("read_gif", n, OpSaveGif, WriteGifFile);
        Written("read_targa", n, OpSaveTarga, WriteTargaFile);
        Written("read_jpeg", n, OpSaveJpeg, WriteJpegFile);
        Written("read_png", n, OpSavePng, WritePngFile);
    }
    Picture(9, 5, 4);
    Written("read_png", "4colours", OpSavePng, WritePngFile);
    // Long LZW strings and code-size growth up to 12 bits.
    Picture(120, 90, 256);
    Written("read_gif", "large-lzw", OpSaveGif, WriteGifFile);
    Picture(16, 16, 0);
    v.GrayScaleSave = 1;
    Written("read_jpeg", "grey-save", OpSaveJpeg, WriteJpegFile);
    // Settings go back to their former value straight after use, because the same window serves
    // the seeds that follow.
    v.GrayScaleSave = 0;
    v.SamplingFactors = 156;
    Written("read_jpeg", "sampling-2h1v", OpSaveJpeg, WriteJpegFile);
    v.SamplingFactors = 155;
    if (v.HasImage) v.FreeImageBits();
    v.HasImage = 0;
}

// ---- Clipboard DIBs -----------------------------------------------------------------

// A packed DIB is a Windows BMP file without its 14-byte file header; the
// variants the intake reads, converts or refuses, and blocks as Copy packs
// them.
void DibSeeds() {
    auto dib = [](const BmpSpec& s) {
        Bytes file = MakeBmp(s);
        // The header is the first thing in the block, so a reader finds the bits from the header
        // and table sizes instead of from an offset.
        return Bytes(file.begin() + 14, file.end());
    };
    struct Variant {
        const char* name;
        BmpSpec spec;
    };
    // Starts from a default spec and applies one change, so that each table row below shows only
    // what makes its variant special.
    auto with = [](auto change) {
        BmpSpec s;
        change(s);
        return s;
    };
    const Variant variants[] = {
        {"8bit-16colours", with([](BmpSpec& s) { s.colorsUsed = 16; })},
        {"8bit-count-0", BmpSpec{}},
        {"8bit-300colours", with([](BmpSpec& s) { s.colorsUsed = 300; })},
        {"8bit-top-down", with([](BmpSpec& s) { s.colorsUsed = 16; s.topDown = true; })},
        {"24bit", with([](BmpSpec& s) { s.depth = 24; s.width = 7; })},
        {"24bit-top-down", with([](BmpSpec& s) { s.depth = 24; s.topDown = true; })},
        {"24bit-with-table", with([](BmpSpec& s) { s.depth = 24; s.colorsUsed = 3; })},
        {"v4-header-8bit", with([](BmpSpec& s) { s.headerBytes = 108; s.colorsUsed = 16; })},
        {"v5-header-24bit", with([](BmpSpec& s) { s.headerBytes = 124; s.depth = 24; })},
        {"4bit-refused", with([](BmpSpec& s) { s.depth = 4; })},
        {"1bit-refused", with([](BmpSpec& s) { s.depth = 1; })},
        {"32bit-refused", with([](BmpSpec& s) { s.depth = 32; })},
        {"rle8-refused", with([](BmpSpec& s) { s.compression = 1; })},
        {"core-header-refused", with([](BmpSpec& s) { s.os2 = true; s.height = 8; })},
    };
    // Goes to its own target only: without the file header the block has no "BM" for the routing
    // to recognise.
    for (const Variant& v : variants) Save("read_dib", v.name, dib(v.spec));
    BmpSpec s;
    s.depth = 24;
    s.width = 6;
    s.height = 5;
    Bytes whole = dib(s);
    // Rows of six pixels take 18 bytes padded to 20, so the last row keeps 15: five whole pixels
    // and no more.
    Save("read_dib", "24bit-cut-in-rows", Cut(whole, whole.size() - 5));
    Save("read_dib", "cut-in-header", Cut(whole, 30));

    TViewerWindow& win = fuzz::Window();
    const int32_t colors[] = {2, 16, 256, 0};
    for (int32_t c : colors) {
        Picture(9, 5, c);
        Bytes block;
        // A null region asks for the whole picture; a failure ends the program rather than leaving
        // an incomplete set of seeds.
        if (!PackDib(win, nullptr, block)) std::abort();
        Save("read_dib", "copied-" + (c ? std::to_string(c) + "colours" : std::string("truecolour")), block);
    }
    // Cut from the true-colour picture, which the window still holds because 0 is the last entry
    // of the list above.
    DibRegion part{2, 1, 5, 3};
    Bytes selection;
    if (!PackDib(win, &part, selection)) std::abort();
    Save("read_dib", "copied-selection-truecolour", selection);
    win.DiscardImage();
}

// ---- Profiles ----------------------------------------------------------------------

void ProfileSeeds() {
    TViewerWindow& v = fuzz::Window();
    // The defaults are applied before saving, so that settings changed by earlier steps don't get
    // into the seed. The file is then read back as bytes, in the form the program itself writes.
    v.ApplyDefaultSettings();
    v.SaveSettings();
    Bytes saved = Load(ProfilePath);
    Save("profile", "saved-defaults", saved);
    std::string text(saved.begin(), saved.end());
    std::string crlf;
    for (char c : text) {
        // Puts a carriage return before each line feed and leaves all else alone.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    Save("profile", "saved-crlf", Bytes(crlf.begin(), crlf.end()));
    std::string cr = text;
    for (char& c : cr)
        if (c == '\n') c = '\r';
    Save("profile", "saved-cr", Bytes(cr.begin(), cr.end()));
    // Everything ahead of the options section, reused so that the variants differ from a saved
    // profile only in their options. The one for another version brings its own header instead.
    std::string header = text.substr(0, text.find("[Options]"));
    const std::string variants[][2] = {
        {"values", header + "[options]\nJpegQuality = 95\nTmpPath=\"/var/tmp\"\nAutoSlideshow=0\nPercentColsPrint=70000\n"
                            "Read8Bit=-1\nNColorsQuant=+300x\n"},
        {"long-tmppath", header + "[Options]\nTmpPath=" + std::string(129, 'p') + "\n"},
        {"duplicates", header + "[Options]\nJpegQuality=20\n[Options]\nJpegQuality=30\njpegquality=40\n"},
        {"garbage-lines", header + "; comment\n\n[Options\nkey without equals\n=value without key\n[Options]\n  \t\n"},
        {"other-version", "[Orvik for Windows]\nAuthor=someone\nVersion=1.0\n[Options]\nJpegQuality=50\n"},
        {"no-final-newline", header + "[Options]\nJpegQuality=33"},
        {"zero-byte", header + "[Options]\nTmpPath=ab" + std::string(1, '\0') + "cd\n"},
        {"byte-order-mark", "\xEF\xBB\xBF" + header + "[Options]\nJpegQuality=44\nMaxMegapixels=2\n"},
    };
    // Built from iterators, so the variant with a zero byte is saved in full.
    for (const auto& vt : variants) Save("profile", vt[0], Bytes(vt[1].begin(), vt[1].end()));
    Save("profile", "empty", {});
}

// ---- The round trip: its input is only the source of a random picture ---------------

void RoundTripSeeds() {
    // A fixed start value makes the bytes the same on every run. They come from one continuing
    // sequence, so changing a length also changes the longer seeds after it.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after very short
        // periods.
        return uint8_t(state >> 16);
    };
    const size_t lengths[] = {1, 4, 16, 64, 256, 1024};
    for (size_t n : lengths) {
        Bytes b;
        for (size_t i = 0; i < n; ++i) b.push_back(next());
        Save("round_trip", "random-" + std::to_string(n), b);
    }
    // Both kinds of picture, the first byte choosing packed BMPs or not.
    Save("round_trip", "indexed-2colours", {0x80, 9, 4, 1, 1, 0, 0, 0, 255, 255, 255});
    Save("round_trip", "truecolour-wide", {0x00, 47, 2, 0, 10, 20, 30, 40});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvik-fuzz-seeds OUT\n");
        return 1;
    }
    Out = argv[1];
    // A target that is saved to but not named here would still get its seeds, since Save creates
    // the directory, but old ones would never be cleared from it.
    for (const char* target : {"read_bmp", "read_gif", "read_targa", "read_jpeg", "read_png", "read_exif", "detect_and_read",
                               "round_trip", "profile", "read_dib"}) {
        // Comes before the listing, which would throw on a missing directory. Only names that
        // begin with "seed-" are removed; other files kept there, such as inputs a fuzzer has
        // added, stay.
        fs::create_directories(Out / target);
        for (const auto& e : fs::directory_iterator(Out / target))
            if (e.path().filename().string().rfind("seed-", 0) == 0) fs::remove(e.path());
    }
    fuzz::Window();
    BmpSeeds();
    GifSeeds();
    TgaSeeds();
    JpegSeeds();
    PngSeeds();
    ExifSeeds();
    WriterSeeds();
    ProfileSeeds();
    RoundTripSeeds();
    DibSeeds();
    return 0;
}

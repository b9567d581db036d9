// Device-independent bitmap files: the Windows variants (info headers of 40,
// 52, 56, 108 and 124 bytes) and the OS/2 ones (12-byte core header; 16- to
// 64-byte 2.x header).
//
// Reading takes what the usual writers make: 1, 2, 4 and 8 bits through a
// colour table, plain or run-length encoded (RLE8, RLE4); 16 and 32 bits
// with the default layouts or with bit fields (BI_BITFIELDS and
// BI_ALPHABITFIELDS, any masks), 24 bits plain or, in OS/2 2.x files, RLE24;
// and the 64-bit linear-light layout. Paletted files become 8-bit pictures;
// everything else becomes a 24-bit picture, or an 8-bit one through the
// colour cube when Read8Bit is on (the only path that shows progress, since
// it is the only slow one). What the reader decides:
// - Alpha is dropped, as for every format here: an alpha mask, the fourth
//   byte of a 32-bit pixel and the alpha of a 64-bit one are not read.
// - A bit field of n bits is widened to 8 by v * 255 / (2^n - 1), rounded,
//   so that its largest value is full intensity; the masks need not be
//   contiguous or cover whole bytes. A 64-bit pixel is linear light in
//   signed 2.13 fixed point, turned into sRGB.
// - A run-length file may leave pixels out (deltas, early end-of-line and
//   end-of-bitmap codes): they keep colour-table entry 0, the first colour
//   (black in an RLE24 file). Runs are clamped to the row they are in, and
//   codes past the last row are not read.
// - The colour profile a V5 header embeds or links, the V4 end points and
//   gamma, the halftoning fields of OS/2 2.x: ignored. JPEG, PNG and Huffman
//   compressed files, and compressions that do not fit the depth, are
//   refused as compressed; depths other than the ones above, as depths.
// - The 40-byte OS/2 2.x header cannot be told from the Windows one, and
//   reads the same; the other OS/2 2.x sizes have 4-byte colour entries.
// Rows are stored bottom up in the file as in memory; a negative height
// marks a top-down file, whose rows are put in their place. A file that ends
// inside the pixel data keeps the rows read; one that ends inside its
// headers holds nothing. A colour table longer than 256 entries is cut to
// 256; the rest is skipped by the seek to the bits. The picture read is
// always an uncompressed 40-byte-header bitmap of 8 or 24 bits, whatever
// the file was, so a save writes what it always wrote.
//
// Writing: always through a temporary beside the target, renamed over it
// when complete. An 8-bit picture of few colours is packed to 1 or 4 bits
// under Write14Bmps; its colour table is then filled up to 2 or 16 entries
// so that header, table and pixel values agree, and an OS/2 table always has
// the 2, 16 or 256 entries its readers expect. Pictures too large for the
// format's fields are refused with the write error.
//
// All fields are little-endian. The codec's state is this file's own; only
// one BMP operation runs at a time.
#include "formats/bmp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/file_io.h"
#include "formats/color_cube.h"
#include "core/viewer_host.h"

namespace {

enum BmpMessage {
    CantOpen,
    CantCreate,
    ShortFile,
    NotBitmap,
    Compressed,
    BadDepth,
    BadPlanes,
    NotBmp,
    CantSeek,
    WriteError,
    CloseError,
};

const char* const kMessages[] = {
    "Can't open: '%s'.",
    "Can't create: '%s'.",
    "Short file: '%s'.",
    "Not a BITMAP file: '%s'.",
    "Compressed BMPs not supported: '%s'.",
    "Only 1, 4, 8 and 24 bit bitmaps supported: '%s'.",
    "Number of planes not supported: '%s'.",
    "Not a Windows or OS/2 BMP file: '%s'.",
    "Can't seek to start of image: '%s'",
    "Write error on: '%s'.",
    "File close error: '%s'.",
};

static_assert(sizeof kMessages / sizeof kMessages[0] == CloseError + 1, "one text per message");

constexpr uint16_t kBitmapType = 0x4D42;   // "BM"
constexpr int kFileHeaderBytes = 14;
constexpr int kWindowsHeaderBytes = 40;
constexpr int kOs2HeaderBytes = 12;
constexpr int kLargestHeaderBytes = 124;   // BITMAPV5HEADER

// biCompression values. 3 and 4 mean Huffman 1D and RLE24 in an OS/2 2.x
// header, bit fields and JPEG in a Windows one.
enum : uint32_t {
    kPlain = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFieldsOrHuffman = 3,
    kJpegOrRle24 = 4,
    kPng = 5,
    kAlphaBitFields = 6,
};

// How the pixel rows are stored.
enum class Coding { Plain, Rle8, Rle4, Rle24, BitFields, LinearLight };

// One colour channel of a 16- or 32-bit pixel: (pixel AND mask) shifted
// right, then widened to 8 bits through the table when it has one entry per
// value, else by arithmetic.
struct ChannelScale {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;      // mask >> shift
    bool tabled = false;   // max fits the table
};
constexpr uint32_t kLargestTabled = 0xFFFF;

struct BmpState {
    std::string path;
    InputFile in;
    SafeOutputFile out;
    uint32_t offBits = 0;
    bool reducing = false;                  // a 24-bit file going through the colour cube
    RowBuffer packedRow;   // one file row that is not stored as the picture's
    RowBuffer wideRow;     // one 24-bit row on its way to the colour cube
    ChannelScale channels[3];              // blue, green, red
    uint8_t widen[3][kLargestTabled + 1];  // per channel: field value -> 8 bits
    // Where a run-length decoder stands between rows.
    struct {
        int32_t startX = 0;      // where the next row's pixels start (after a delta)
        int64_t blankRows = 0;   // whole rows a delta passed over
        bool ended = false;      // an end-of-bitmap code was read
    } rle;
};
// The state of the read or write under way on this thread (CodecRun).
thread_local BmpState* Bmp = nullptr;

// What the headers say about the pixel rows.
struct RowLayout {
    int16_t fileDepth = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    Coding coding = Coding::Plain;
};

uint32_t SizeField(int64_t bytes) { return bytes > int64_t(UINT32_MAX) ? 0 : uint32_t(bytes); }

// ---- reading -----------------------------------------------------------------------

[[noreturn]] void ReadFailure(BmpMessage m) {
    Viewer->ErrorBox(nullptr, kMessages[m], Bmp->path.c_str());
    AbortBmpRead();
}

[[noreturn]] void ReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortBmpRead();
}

void ReadOrShort(void* buffer, int64_t bytes) {
    if (!Bmp->in.ReadExact(buffer, size_t(bytes))) ReadFailure(ShortFile);
}

uint8_t ByteOrShort() {
    int c = Bmp->in.Get();
    if (c < 0) ReadFailure(ShortFile);
    return uint8_t(c);
}

// True when the file holds at least bytes more bytes.
bool HoldsBytes(int64_t bytes) { return Bmp->in.Size() - Bmp->in.Tell() >= bytes; }

// Refuses pictures the image cannot hold: no pixels at all, or a top-down
// height whose magnitude has no 32-bit value.
void CheckDimensions(int64_t width, int64_t height, RowLayout& layout) {
    if (width <= 0 || height == 0) ReadFailure(NotBmp);
    layout.topDown = height < 0;
    if (height < 0) height = -height;
    if (height > INT32_MAX) ReadOutOfMemory();
    layout.width = int32_t(width);
    layout.height = int32_t(height);
}

void ReadFileHeader() {
    uint8_t fh[kFileHeaderBytes];
    ReadOrShort(fh, sizeof fh);
    if (GetLe16(fh) != kBitmapType) ReadFailure(NotBitmap);
    Bmp->offBits = GetLe32(fh + 10);
}

void SetChannel(int c, uint32_t mask) {
    ChannelScale& ch = Bmp->channels[c];
    ch = {};
    ch.mask = mask;
    if (mask == 0) {
        ch.tabled = true;
        Bmp->widen[c][0] = 0;
        return;
    }
    while (!((mask >> ch.shift) & 1)) ++ch.shift;
    ch.max = mask >> ch.shift;
    ch.tabled = ch.max <= kLargestTabled;
    if (ch.tabled)
        for (uint32_t v = 0; v <= ch.max; ++v) Bmp->widen[c][v] = uint8_t((uint64_t(v) * 255 + ch.max / 2) / ch.max);
}

void SetChannels(uint32_t red, uint32_t green, uint32_t blue) {
    SetChannel(0, blue);
    SetChannel(1, green);
    SetChannel(2, red);
}

// The coding of the rows, from the compression and the depth; the masks of
// bit-field files come from the header (info, of size bytes) or, after a
// 40-byte header, from the 12 or 16 bytes that follow it.
Coding ChooseCoding(uint32_t compression, int16_t depth, const uint8_t* info, uint32_t size, bool os2) {
    switch (compression) {
    case kPlain:
        if (depth == 16) SetChannels(0x7C00, 0x03E0, 0x001F);
        if (depth == 32) SetChannels(0xFF0000, 0x00FF00, 0x0000FF);
        if (depth == 64) return Coding::LinearLight;
        return depth == 16 || depth == 32 ? Coding::BitFields : Coding::Plain;
    case kRle8:
        if (depth == 8) return Coding::Rle8;
        break;
    case kRle4:
        if (depth == 4) return Coding::Rle4;
        break;
    case kBitFieldsOrHuffman:
    case kAlphaBitFields:
        if (os2 || (depth != 16 && depth != 32)) break;
        if (size >= 52) {
            SetChannels(GetLe32(info + 40), GetLe32(info + 44), GetLe32(info + 48));
        } else {
            uint8_t masks[16];
            ReadOrShort(masks, compression == kAlphaBitFields ? 16 : 12);
            SetChannels(GetLe32(masks), GetLe32(masks + 4), GetLe32(masks + 8));
        }
        return Coding::BitFields;
    case kJpegOrRle24:
        if (os2 && depth == 24) return Coding::Rle24;
        break;
    }
    ReadFailure(Compressed);
}

// A Windows header of any size, or an OS/2 2.x one (os2); info holds the
// whole header, zero past its size.
void ReadWindowsHeader(const uint8_t* info, uint32_t size, bool os2, RowLayout& layout) {
    TViewerHost& v = *Viewer;
    plat::BITMAPINFOHEADER& h = v.ImageHeader;
    h.biSize = kWindowsHeaderBytes;
    h.biWidth = int32_t(GetLe32(info + 4));
    h.biHeight = int32_t(GetLe32(info + 8));
    h.biPlanes = GetLe16(info + 12);
    h.biBitCount = GetLe16(info + 14);
    h.biCompression = GetLe32(info + 16);
    h.biSizeImage = GetLe32(info + 20);
    h.biXPelsPerMeter = int32_t(GetLe32(info + 24));
    h.biYPelsPerMeter = int32_t(GetLe32(info + 28));
    h.biClrUsed = GetLe32(info + 32);
    h.biClrImportant = GetLe32(info + 36);
    // JPEG and PNG bitmaps state no depth of their own.
    if (!os2 && (h.biCompression == kJpegOrRle24 || h.biCompression == kPng)) ReadFailure(Compressed);
    layout.fileDepth = int16_t(h.biBitCount);
    int16_t depth = layout.fileDepth;
    bool paletted = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    if (!paletted && depth != 16 && depth != 24 && depth != 32 && depth != 64) ReadFailure(BadDepth);
    layout.coding = ChooseCoding(h.biCompression, depth, info, size, os2);
    CheckDimensions(h.biWidth, h.biHeight, layout);
    // The image keeps the file's resolutions and biClrImportant, in its own
    // bottom-up, one-plane, uncompressed form.
    h.biHeight = layout.height;
    h.biPlanes = 1;
    h.biCompression = kPlain;
    if (paletted) {
        h.biBitCount = 8;
        if (h.biClrUsed == 0)
            h.biClrUsed = 1u << depth;
        else if (h.biClrUsed > 256)
            h.biClrUsed = 256;
        v.SetColorTable(nullptr, int32_t(h.biClrUsed));
        v.HasColorTable = 1;
        ReadOrShort(v.ImageColors, v.ColorTableBytes);
    } else {
        h.biBitCount = 24;
        Bmp->reducing = v.Read8Bit != 0;
        v.SetColorTable(nullptr, 0);
        v.HasColorTable = 0;
    }
}

void ReadOs2Header(const uint8_t* info, RowLayout& layout) {
    TViewerHost& v = *Viewer;
    // 40 bytes were read to learn the header size; the table follows the 12.
    if (!Bmp->in.Seek(kFileHeaderBytes + kOs2HeaderBytes)) ReadFailure(ShortFile);
    if (GetLe16(info + 8) != 1) ReadFailure(BadPlanes);
    layout.fileDepth = int16_t(GetLe16(info + 10));
    int16_t depth = layout.fileDepth;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) ReadFailure(BadDepth);
    CheckDimensions(GetLe16(info + 4), GetLe16(info + 6), layout);
    if (depth == 24) Bmp->reducing = v.Read8Bit != 0;
    v.HasColorTable = depth == 24 ? 0 : 1;
    v.SetColorTable(nullptr, depth == 24 ? 0 : 1 << depth);
    InitImageHeader(&v.ImageHeader, layout.width, layout.height, depth == 24 ? 24 : 8, int16_t(v.NumColors));
    uint8_t triples[256 * 3];
    ReadOrShort(triples, v.NumColors * 3);
    for (int32_t i = 0; i < v.NumColors; ++i)
        v.ImageColors[i] = {triples[3 * i], triples[3 * i + 1], triples[3 * i + 2], 0};
}

void SeekToBits() {
    // Seeking past the end would succeed and then read nothing; the offset
    // is plainly wrong, and this is the message that says so.
    if (int64_t(Bmp->offBits) > Bmp->in.Size() || !Bmp->in.Seek(Bmp->offBits)) ReadFailure(CantSeek);
}

void SetImageSizes(const RowLayout& layout) {
    TViewerHost& v = *Viewer;
    v.SetImageGeometry(layout.width, layout.height, int16_t(v.ImageHeader.biBitCount));
}

// The image row that the i-th row stored in the file fills.
uint8_t* ImageRowFor(int32_t i, const RowLayout& layout) {
    TViewerHost& v = *Viewer;
    int64_t row = layout.topDown ? int64_t(layout.height) - 1 - i : i;
    return v.ImageBits + row * v.RowBytes;
}

bool IsRunLength(Coding c) { return c == Coding::Rle8 || c == Coding::Rle4 || c == Coding::Rle24; }

// A position moved right along a row of width pixels, stopping at its end.
int32_t MovedRight(int32_t x, int32_t by, int32_t width) { return int32_t(std::min<int64_t>(int64_t(x) + by, width)); }

// ---- rows to pixels ------------------------------------------------------------------

// 1, 2 or 4 bits per index, the leftmost pixel in the high bits.
void ExpandRow(uint8_t* out, const uint8_t* in, int32_t width, int16_t depth) {
    if (depth == 1) {
        for (int32_t x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
    } else if (depth == 2) {
        for (int32_t x = 0; x < width; ++x) out[x] = (in[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    } else {
        for (int32_t x = 0; x < width; ++x) out[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
    }
}

uint8_t Widened(int c, uint32_t pixel) {
    const ChannelScale& ch = Bmp->channels[c];
    uint32_t value = (pixel & ch.mask) >> ch.shift;
    if (ch.tabled) return Bmp->widen[c][value];
    return uint8_t((uint64_t(value) * 255 + ch.max / 2) / ch.max);
}

// 16- or 32-bit pixels through their masks into blue, green, red.
void WidenBitFields(uint8_t* out, const uint8_t* in, int32_t width, int16_t depth) {
    for (int32_t x = 0; x < width; ++x, out += 3) {
        uint32_t p = depth == 16 ? GetLe16(in + 2 * int64_t(x)) : GetLe32(in + 4 * int64_t(x));
        out[0] = Widened(0, p);
        out[1] = Widened(1, p);
        out[2] = Widened(2, p);
    }
}

// sRGB of linear light 0 ... 1 in 2.13 fixed point (8192 is 1.0).
constexpr int kLinearOne = 8192;
uint8_t LinearToSrgb(int value) {
    static const auto table = [] {
        std::unique_ptr<uint8_t[]> t(new uint8_t[kLinearOne + 1]);
        for (int i = 0; i <= kLinearOne; ++i) {
            double l = double(i) / kLinearOne;
            double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            t[size_t(i)] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255));
        }
        return t;
    }();
    return table[size_t(std::clamp(value, 0, kLinearOne))];
}

// 64-bit pixels: blue, green, red and alpha, each a signed 16-bit value.
void ConvertLinearLight(uint8_t* out, const uint8_t* in, int32_t width) {
    for (int32_t x = 0; x < width; ++x, in += 8, out += 3)
        for (int c = 0; c < 3; ++c) out[c] = LinearToSrgb(int16_t(GetLe16(in + 2 * c)));
}

// One file row of a coding other than plain 8 or 24 bits into its picture
// row (8-bit indexes, or blue, green, red).
void ConvertRow(uint8_t* out, const uint8_t* in, const RowLayout& layout) {
    if (layout.coding == Coding::BitFields)
        WidenBitFields(out, in, layout.width, layout.fileDepth);
    else if (layout.coding == Coding::LinearLight)
        ConvertLinearLight(out, in, layout.width);
    else
        ExpandRow(out, in, layout.width, layout.fileDepth);
}

// ---- run-length rows -----------------------------------------------------------------

void StartRunLength() { Bmp->rle = {}; }

// Pixel x of a run: an RLE8 index, the high or low nibble of an RLE4 byte
// pair, or an RLE24 blue, green, red triple.
inline void PutRunPixel(uint8_t* row, int32_t x, Coding coding, const uint8_t* value, int k) {
    if (coding == Coding::Rle8) {
        row[x] = value[0];
    } else if (coding == Coding::Rle4) {
        row[x] = (k & 1) ? value[0] & 0x0F : value[0] >> 4;
    } else {
        std::memcpy(row + 3 * int64_t(x), value, 3);
    }
}

// Decodes one row of run-length data into row (zero on entry, so pixels the
// file leaves out stay the first colour). Pixels past the row's end are
// dropped; the codes after the last row are never read.
void DecodeRunLengthRow(uint8_t* row, const RowLayout& layout) {
    auto& r = Bmp->rle;
    if (r.ended) return;
    if (r.blankRows > 0) {
        --r.blankRows;
        return;
    }
    const Coding coding = layout.coding;
    const int32_t width = layout.width;
    const int pixelBytes = coding == Coding::Rle24 ? 3 : 1;
    int32_t x = r.startX;
    r.startX = 0;
    for (;;) {
        uint8_t count = ByteOrShort();
        if (count > 0) {
            // An encoded run: count pixels of one value (RLE4: two alternating).
            uint8_t value[3];
            value[0] = ByteOrShort();
            if (pixelBytes == 3) {
                value[1] = ByteOrShort();
                value[2] = ByteOrShort();
            }
            int32_t n = std::min<int32_t>(count, width - x);
            if (coding == Coding::Rle8) {
                std::memset(row + x, value[0], size_t(std::max(n, 0)));
            } else {
                for (int k = 0; k < n; ++k) PutRunPixel(row, x + k, coding, value, k);
            }
            x = MovedRight(x, count, width);
            continue;
        }
        uint8_t code = ByteOrShort();
        if (code == 0) return;   // end of line
        if (code == 1) {         // end of bitmap: the rest stays blank
            r.ended = true;
            return;
        }
        if (code == 2) {         // delta: right dx, down dy
            int32_t dx = ByteOrShort();
            int32_t dy = ByteOrShort();
            x = MovedRight(x, dx, width);
            if (dy > 0) {
                r.blankRows = dy - 1;
                r.startX = x;
                return;
            }
            continue;
        }
        // An absolute run of code pixels, padded to a 16-bit boundary.
        uint8_t literal[255 * 3 + 1];
        int bytes = coding == Coding::Rle4 ? (code + 1) / 2 : code * pixelBytes;
        ReadOrShort(literal, bytes + (bytes & 1));
        int32_t n = std::min<int32_t>(code, width - x);
        for (int k = 0; k < n; ++k) {
            const uint8_t* value = coding == Coding::Rle4 ? literal + k / 2 : literal + k * pixelBytes;
            PutRunPixel(row, x + k, coding, value, k);
        }
        x = MovedRight(x, code, width);
    }
}

// ---- reading the rows ----------------------------------------------------------------

void ReadPlainRows(const RowLayout& layout) {
    TViewerHost& v = *Viewer;
    SetImageSizes(layout);
    if (!v.AllocateImageBits()) ReadOutOfMemory();
    if (IsRunLength(layout.coding)) {
        // Decoded straight into the picture, which starts as the first colour.
        StartRunLength();
        for (int32_t i = 0; i < layout.height; ++i) DecodeRunLengthRow(ImageRowFor(i, layout), layout);
        return;
    }
    if (layout.coding == Coding::Plain && (layout.fileDepth == 8 || layout.fileDepth == 24)) {
        for (int32_t i = 0; i < layout.height; ++i) ReadOrShort(ImageRowFor(i, layout), v.RowBytes);
        return;
    }
    int64_t fileRowBytes = RowBytesFor(layout.width, layout.fileDepth);
    // The first read would be short all the same; a header alone must not
    // make the reader take memory for rows that are not there.
    if (!HoldsBytes(fileRowBytes)) ReadFailure(ShortFile);
    if (!Bmp->packedRow.Allocate(fileRowBytes)) ReadOutOfMemory();
    for (int32_t i = 0; i < layout.height; ++i) {
        ReadOrShort(Bmp->packedRow.get(), fileRowBytes);
        ConvertRow(ImageRowFor(i, layout), Bmp->packedRow.get(), layout);
    }
    Bmp->packedRow.Release();
}

// Whether the file holds what the rows of a reduced read are made for.
bool RowsThereForTheCube(const RowLayout& layout, int64_t fileRowBytes) {
    if (!IsRunLength(layout.coding)) return HoldsBytes(fileRowBytes);
    // An RLE24 row may take far fewer bytes than its pixels: its rows are
    // made for a picture no wider than a 16-bit field can say, or when the
    // file holds 4 bytes for each pixel of one row.
    return layout.width <= 0xFFFF || HoldsBytes(CheckedMul(layout.width, 4));
}

void ReadReducedRows(const RowLayout& layout) {
    TViewerHost& v = *Viewer;
    InitImageHeader(&v.ImageHeader, layout.width, layout.height, 8, 256);
    v.HasColorTable = 1;
    SetImageSizes(layout);
    // The cube's error rows grow with the width: make them only for a
    // picture whose block can be held at all.
    if (v.BitsBlockSize() == kBlockTooLarge || !PictureWithinLimit(layout.width, layout.height)) ReadOutOfMemory();
    // They and the row buffers are made only when the file holds a row for
    // them, so that a header alone cannot make the reader take memory for
    // rows that are not there. A file without one whole row is short at its
    // first row all the same; the cube started for no width still gives the
    // picture its colours.
    bool runLength = IsRunLength(layout.coding);
    int64_t wideRowBytes = RowBytesFor(layout.width, 24);
    int64_t fileRowBytes = runLength ? 0 : RowBytesFor(layout.width, layout.fileDepth);
    bool rowsThere = RowsThereForTheCube(layout, fileRowBytes);
    if (runLength && !rowsThere) ReadOutOfMemory();
    int32_t count = 0;
    if (StartColorCube(rowsThere ? layout.width : 0, v.ImageColors, count)) ReadOutOfMemory();
    v.SetColorTable(nullptr, count);
    if (!v.AllocateImageBits()) ReadOutOfMemory();
    // Rows other than plain 24 bits are read into a row of their own and
    // converted into the cube's.
    bool converted = !runLength && layout.coding != Coding::Plain;
    if (rowsThere) {
        if (!Bmp->wideRow.Allocate(wideRowBytes)) ReadOutOfMemory();
        if (converted && !Bmp->packedRow.Allocate(fileRowBytes)) ReadOutOfMemory();
    }
    if (runLength) StartRunLength();
    CodecProgress progress(AbortBmpRead);
    progress.StartPass();
    for (int32_t i = 0; i < layout.height; ++i) {
        progress.Step(i, layout.height, 0, 1);
        if (!rowsThere) ReadFailure(ShortFile);
        if (runLength) {
            std::memset(Bmp->wideRow.get(), 0, size_t(wideRowBytes));
            DecodeRunLengthRow(Bmp->wideRow.get(), layout);
        } else if (converted) {
            ReadOrShort(Bmp->packedRow.get(), fileRowBytes);
            ConvertRow(Bmp->wideRow.get(), Bmp->packedRow.get(), layout);
        } else {
            ReadOrShort(Bmp->wideRow.get(), fileRowBytes);
        }
        QuantizeRow(ImageRowFor(i, layout), Bmp->wideRow.get());
    }
    Bmp->reducing = false;
    FinishColorCube();
    Bmp->wideRow.Release();
    Bmp->packedRow.Release();
}

// Reads the info header of whatever size into info (zero past its size)
// and sets up the picture it describes.
void ReadInfoHeader(RowLayout& layout) {
    // The size of the info header tells the variant, but 40 bytes are read
    // before it is known.
    uint8_t info[kLargestHeaderBytes] = {};
    ReadOrShort(info, kWindowsHeaderBytes);
    uint32_t size = GetLe32(info);
    switch (size) {
    case kOs2HeaderBytes:
        ReadOs2Header(info, layout);
        return;
    case 16:
        // An OS/2 2.x header cut short: what it leaves out is 0, and its
        // colour table follows it.
        std::memset(info + size, 0, kWindowsHeaderBytes - size);
        if (!Bmp->in.Seek(kFileHeaderBytes + size)) ReadFailure(ShortFile);
        ReadWindowsHeader(info, size, true, layout);
        return;
    case 64:
        ReadOrShort(info + kWindowsHeaderBytes, size - kWindowsHeaderBytes);
        ReadWindowsHeader(info, size, true, layout);
        return;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
        ReadOrShort(info + kWindowsHeaderBytes, size - kWindowsHeaderBytes);
        ReadWindowsHeader(info, size, false, layout);
        return;
    default:
        ReadFailure(NotBmp);
    }
}

void ReadBody() {
    ReadFileHeader();
    RowLayout layout;
    ReadInfoHeader(layout);
    SeekToBits();
    if (Bmp->reducing)
        ReadReducedRows(layout);
    else
        ReadPlainRows(layout);
    Viewer->RebuildPalette();
    Bmp->in.Close();
}

// ---- writing -----------------------------------------------------------------------

[[noreturn]] void WriteFailure(BmpMessage m) {
    Viewer->ErrorBox(nullptr, kMessages[m], Bmp->path.c_str());
    AbortBmpWrite();
}

void WriteOrFail(const void* data, int64_t bytes) {
    if (!Bmp->out.Write(data, size_t(bytes))) WriteFailure(WriteError);
}

// How the image goes into the file.
struct OutputPlan {
    int16_t depth = 24;
    int32_t tableEntries = 0;
    int64_t rowBytes = 0;
    int64_t pixelBytes = 0;
    int64_t offBits = 0;
    int64_t fileBytes = 0;
};

// The header copy the file gets, with its depth, colour counts and size.
OutputPlan PlanOutput(plat::BITMAPINFOHEADER& h, bool os2) {
    TViewerHost& v = *Viewer;
    OutputPlan plan;
    int32_t colors = v.NumColors < 0 ? 0 : (v.NumColors > 256 ? 256 : v.NumColors);
    plan.depth = v.HasColorTable ? 8 : 24;
    if (v.Write14Bmps && v.HasColorTable) {
        if (colors < 3) {
            plan.depth = 1;
            h.biClrUsed = h.biClrImportant = 2;
        } else if (colors < 17) {
            plan.depth = 4;
            h.biClrUsed = h.biClrImportant = 16;
        }
    }
    h.biBitCount = uint16_t(plan.depth);
    if (plan.depth == 24)
        plan.tableEntries = 0;
    else if (plan.depth == 8)
        plan.tableEntries = os2 || colors == 0 ? 256 : colors;
    else
        plan.tableEntries = 1 << plan.depth;
    // The count the header states must describe the table that follows it
    // (0 stands for the full table of the depth).
    uint32_t stated = h.biClrUsed ? h.biClrUsed : (plan.depth == 24 ? 0u : 1u << plan.depth);
    if (stated != uint32_t(plan.tableEntries)) h.biClrUsed = uint32_t(plan.tableEntries);
    int64_t infoBytes = os2 ? kOs2HeaderBytes : kWindowsHeaderBytes;
    int64_t tableBytes = int64_t(plan.tableEntries) * (os2 ? 3 : 4);
    plan.rowBytes = RowBytesFor(v.ImageWidth, plan.depth);
    plan.pixelBytes = CheckedMul(plan.rowBytes, v.ImageHeight);
    plan.offBits = kFileHeaderBytes + infoBytes + tableBytes;
    plan.fileBytes = CheckedAdd(plan.offBits, plan.pixelBytes);
    h.biSizeImage = SizeField(plan.pixelBytes);
    return plan;
}

bool FitsFields(const OutputPlan& plan, bool os2) {
    TViewerHost& v = *Viewer;
    if (plan.fileBytes > int64_t(UINT32_MAX)) return false;
    return !os2 || (v.ImageWidth <= 0xFFFF && v.ImageHeight <= 0xFFFF);
}

void WriteHeaders(const plat::BITMAPINFOHEADER& h, const OutputPlan& plan, bool os2) {
    uint8_t fh[kFileHeaderBytes] = {};
    PutLe16(fh, kBitmapType);
    PutLe32(fh + 2, uint32_t(plan.fileBytes));
    PutLe32(fh + 10, uint32_t(plan.offBits));
    WriteOrFail(fh, sizeof fh);
    if (os2) {
        uint8_t info[kOs2HeaderBytes];
        PutLe32(info, kOs2HeaderBytes);
        PutLe16(info + 4, uint32_t(h.biWidth));
        PutLe16(info + 6, uint32_t(h.biHeight));
        PutLe16(info + 8, 1);
        PutLe16(info + 10, uint32_t(plan.depth));
        WriteOrFail(info, sizeof info);
        return;
    }
    uint8_t info[kWindowsHeaderBytes];
    PutLe32(info, kWindowsHeaderBytes);
    PutLe32(info + 4, uint32_t(h.biWidth));
    PutLe32(info + 8, uint32_t(h.biHeight));
    PutLe16(info + 12, 1);
    PutLe16(info + 14, h.biBitCount);
    PutLe32(info + 16, 0);
    PutLe32(info + 20, h.biSizeImage);
    PutLe32(info + 24, uint32_t(h.biXPelsPerMeter));
    PutLe32(info + 28, uint32_t(h.biYPelsPerMeter));
    PutLe32(info + 32, h.biClrUsed);
    PutLe32(info + 36, h.biClrImportant);
    WriteOrFail(info, sizeof info);
}

// The image's colours, then black up to the length the depth needs.
void WriteColorTable(const OutputPlan& plan, bool os2) {
    TViewerHost& v = *Viewer;
    uint8_t table[256 * 4];
    int entrySize = os2 ? 3 : 4;
    for (int32_t i = 0; i < plan.tableEntries; ++i) {
        plat::RGBQUAD c = i < v.NumColors ? v.ImageColors[i] : plat::RGBQUAD{};
        uint8_t* p = table + i * entrySize;
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
        if (!os2) p[3] = c.rgbReserved;
    }
    WriteOrFail(table, int64_t(plan.tableEntries) * entrySize);
}

// Pixel values are masked to the depth: an index the table cannot hold must
// not spill into its neighbours' bits.
void PackRow(uint8_t* out, const uint8_t* in, int32_t width, int16_t depth, int64_t rowBytes) {
    std::memset(out, 0, size_t(rowBytes));
    if (depth == 1) {
        for (int32_t x = 0; x < width; ++x) out[x >> 3] |= uint8_t((in[x] & 1) << (7 - (x & 7)));
    } else {
        for (int32_t x = 0; x < width; ++x) out[x >> 1] |= uint8_t((x & 1) ? in[x] & 0x0F : (in[x] & 0x0F) << 4);
    }
}

void WritePixels(const OutputPlan& plan) {
    TViewerHost& v = *Viewer;
    if (plan.depth == 8 || plan.depth == 24) {
        WriteOrFail(v.ImageBits, v.ImageBytes);
        return;
    }
    if (!Bmp->packedRow.Allocate(plan.rowBytes)) {
        v.ReportOutOfMemory();
        AbortBmpWrite();
    }
    for (int32_t i = 0; i < v.ImageHeight; ++i) {
        PackRow(Bmp->packedRow.get(), v.ImageBits + i * v.RowBytes, v.ImageWidth, plan.depth, plan.rowBytes);
        WriteOrFail(Bmp->packedRow.get(), plan.rowBytes);
    }
    Bmp->packedRow.Release();
}

void WriteBody(bool os2) {
    plat::BITMAPINFOHEADER h = Viewer->ImageHeader;
    OutputPlan plan = PlanOutput(h, os2);
    if (!FitsFields(plan, os2)) WriteFailure(WriteError);
    WriteHeaders(h, plan, os2);
    WriteColorTable(plan, os2);
    WritePixels(plan);
    if (!Bmp->out.Commit()) WriteFailure(CloseError);
}

}  // namespace

int16_t ReadBmpFile(const std::string& path) {
    CodecRun<BmpState> run(Bmp);
    TViewerHost& v = *Viewer;
    Bmp->path = path;
    Bmp->reducing = false;
    Bmp->packedRow.Release();
    Bmp->wideRow.Release();
    // The old picture goes first, so that even a file that cannot be opened
    // leaves the window empty.
    v.DiscardImage();
    if (!Bmp->in.Open(path)) {
        v.ErrorBox(nullptr, kMessages[CantOpen], path.c_str());
        return 0;
    }
    RunCodecEntry(ReadBody);
    // A reader that made its block returns success: after an error or a
    // cancel the rows read so far stay and are shown.
    return v.ImageBits ? 1 : 0;
}

int16_t WriteBmpFile(const std::string& path, int16_t os2Variant) {
    CodecRun<BmpState> run(Bmp);
    Bmp->path = path;
    Bmp->packedRow.Release();
    if (!Bmp->out.Create(path)) {
        Viewer->ErrorBox(nullptr, kMessages[CantCreate], path.c_str());
        return 0;
    }
    return RunCodecEntry([os2Variant] { WriteBody(os2Variant != 0); }) ? 1 : 0;
}

void AbortBmpRead() {
    if (Bmp) {
        if (Bmp->reducing) {
            Bmp->reducing = false;
            FinishColorCube();
        }
        Bmp->wideRow.Release();
        Bmp->packedRow.Release();
        Bmp->in.Close();
    }
    UnwindToCodecEntry();
}

void AbortBmpWrite() {
    if (Bmp) {
        Bmp->packedRow.Release();
        Bmp->out.Discard();
    }
    UnwindToCodecEntry();
}

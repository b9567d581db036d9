// Device-independent bitmap files, Windows (40-byte info header) and OS/2
// (12-byte core header), uncompressed, 1, 4, 8 and 24 bits per pixel.
//
// Reading: 1- and 4-bit pictures are widened to one byte per pixel; a 24-bit
// picture goes through the colour cube when Read8Bit is on (the only path
// that shows progress, since it is the only slow one). Rows are stored bottom
// up in the file as in memory; a negative Windows height marks a top-down
// file, whose rows are put in their place. A file that ends inside the pixel
// data keeps the rows read; one that ends inside its headers holds nothing.
// A Windows colour table longer than 256 entries is cut to 256; the rest is
// skipped by the seek to the bits.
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

struct BmpState {
    std::string path;
    InputFile in;
    SafeOutputFile out;
    uint32_t offBits = 0;
    bool reducing = false;                  // a 24-bit file going through the colour cube
    RowBuffer packedRow;   // one 1- or 4-bit file row
    RowBuffer wideRow;     // one 24-bit file row of a reduced read
};
BmpState Bmp;

// What the headers say about the pixel rows.
struct RowLayout {
    int16_t fileDepth = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
};

uint32_t SizeField(int64_t bytes) { return bytes > int64_t(UINT32_MAX) ? 0 : uint32_t(bytes); }

// ---- reading -----------------------------------------------------------------------

[[noreturn]] void ReadFailure(BmpMessage m) {
    Viewer->ErrorBox(nullptr, kMessages[m], Bmp.path.c_str());
    AbortBmpRead();
}

[[noreturn]] void ReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortBmpRead();
}

void ReadOrShort(void* buffer, int64_t bytes) {
    if (!Bmp.in.ReadExact(buffer, size_t(bytes))) ReadFailure(ShortFile);
}

// True when the file holds at least bytes more bytes.
bool HoldsBytes(int64_t bytes) { return Bmp.in.Size() - Bmp.in.Tell() >= bytes; }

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
    Bmp.offBits = GetLe32(fh + 10);
}

void ReadWindowsHeader(const uint8_t* info, RowLayout& layout) {
    TViewerHost& v = *Viewer;
    plat::BITMAPINFOHEADER& h = v.ImageHeader;
    h.biSize = GetLe32(info);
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
    if (h.biCompression != 0) ReadFailure(Compressed);
    layout.fileDepth = int16_t(h.biBitCount);
    bool paletted = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8;
    if (!paletted && h.biBitCount != 24) ReadFailure(BadDepth);
    CheckDimensions(h.biWidth, h.biHeight, layout);
    // The image keeps the file's resolutions and biClrImportant, in its own
    // bottom-up, one-plane form.
    h.biHeight = layout.height;
    h.biPlanes = 1;
    if (paletted) {
        h.biBitCount = 8;
        if (h.biClrUsed == 0)
            h.biClrUsed = 1u << layout.fileDepth;
        else if (h.biClrUsed > 256)
            h.biClrUsed = 256;
        v.SetColorTable(nullptr, int32_t(h.biClrUsed));
        v.HasColorTable = 1;
        ReadOrShort(v.ImageColors, v.ColorTableBytes);
    } else {
        Bmp.reducing = v.Read8Bit != 0;
        v.SetColorTable(nullptr, 0);
        v.HasColorTable = 0;
    }
}

void ReadOs2Header(const uint8_t* info, RowLayout& layout) {
    TViewerHost& v = *Viewer;
    // 40 bytes were read to learn the header size; the table follows the 12.
    if (!Bmp.in.Seek(kFileHeaderBytes + kOs2HeaderBytes)) ReadFailure(ShortFile);
    if (GetLe16(info + 8) != 1) ReadFailure(BadPlanes);
    layout.fileDepth = int16_t(GetLe16(info + 10));
    int16_t depth = layout.fileDepth;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) ReadFailure(BadDepth);
    CheckDimensions(GetLe16(info + 4), GetLe16(info + 6), layout);
    if (depth == 24) Bmp.reducing = v.Read8Bit != 0;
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
    if (int64_t(Bmp.offBits) > Bmp.in.Size() || !Bmp.in.Seek(Bmp.offBits)) ReadFailure(CantSeek);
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

void ExpandRow(uint8_t* out, const uint8_t* in, int32_t width, int16_t depth) {
    if (depth == 1) {
        for (int32_t x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
    } else {
        for (int32_t x = 0; x < width; ++x) out[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
    }
}

void ReadPlainRows(const RowLayout& layout) {
    TViewerHost& v = *Viewer;
    SetImageSizes(layout);
    if (!v.AllocateImageBits()) ReadOutOfMemory();
    if (layout.fileDepth == 8 || layout.fileDepth == 24) {
        for (int32_t i = 0; i < layout.height; ++i) ReadOrShort(ImageRowFor(i, layout), v.RowBytes);
        return;
    }
    int64_t fileRowBytes = RowBytesFor(layout.width, layout.fileDepth);
    // The first read would be short all the same; a header alone must not
    // make the reader take memory for rows that are not there.
    if (!HoldsBytes(fileRowBytes)) ReadFailure(ShortFile);
    if (!Bmp.packedRow.Allocate(fileRowBytes)) ReadOutOfMemory();
    for (int32_t i = 0; i < layout.height; ++i) {
        ReadOrShort(Bmp.packedRow.get(), fileRowBytes);
        ExpandRow(ImageRowFor(i, layout), Bmp.packedRow.get(), layout.width, layout.fileDepth);
    }
    Bmp.packedRow.Release();
}

void ReadReducedRows(const RowLayout& layout) {
    TViewerHost& v = *Viewer;
    InitImageHeader(&v.ImageHeader, layout.width, layout.height, 8, 256);
    v.HasColorTable = 1;
    SetImageSizes(layout);
    // The cube's error rows grow with the width: make them only for a
    // picture whose block can be held at all.
    if (v.BitsBlockSize() == kBlockTooLarge || !PictureWithinLimit(layout.width, layout.height)) ReadOutOfMemory();
    // They and the row buffer are made only when the file holds a row for
    // them, so that a header alone cannot make the reader take memory for
    // rows that are not there. A file without one whole row is short at its
    // first row all the same; the cube started for no width still gives the
    // picture its colours.
    int64_t fileRowBytes = RowBytesFor(layout.width, 24);
    bool rowsThere = HoldsBytes(fileRowBytes);
    int32_t count = 0;
    if (StartColorCube(rowsThere ? layout.width : 0, v.ImageColors, count)) ReadOutOfMemory();
    v.SetColorTable(nullptr, count);
    if (!v.AllocateImageBits()) ReadOutOfMemory();
    if (rowsThere) {
        if (!Bmp.wideRow.Allocate(fileRowBytes)) ReadOutOfMemory();
    }
    CodecProgress progress(AbortBmpRead);
    progress.StartPass();
    for (int32_t i = 0; i < layout.height; ++i) {
        progress.Step(i, layout.height, 0, 1);
        if (!rowsThere) ReadFailure(ShortFile);
        ReadOrShort(Bmp.wideRow.get(), fileRowBytes);
        QuantizeRow(ImageRowFor(i, layout), Bmp.wideRow.get());
    }
    Bmp.reducing = false;
    FinishColorCube();
    Bmp.wideRow.Release();
}

void ReadBody() {
    ReadFileHeader();
    // The size of the info header tells the variant, but 40 bytes are read
    // before it is known.
    uint8_t info[kWindowsHeaderBytes];
    ReadOrShort(info, sizeof info);
    RowLayout layout;
    switch (GetLe32(info)) {
        case kWindowsHeaderBytes: ReadWindowsHeader(info, layout); break;
        case kOs2HeaderBytes: ReadOs2Header(info, layout); break;
        default: ReadFailure(NotBmp);
    }
    SeekToBits();
    if (Bmp.reducing)
        ReadReducedRows(layout);
    else
        ReadPlainRows(layout);
    Viewer->RebuildPalette();
    Bmp.in.Close();
}

// ---- writing -----------------------------------------------------------------------

[[noreturn]] void WriteFailure(BmpMessage m) {
    Viewer->ErrorBox(nullptr, kMessages[m], Bmp.path.c_str());
    AbortBmpWrite();
}

void WriteOrFail(const void* data, int64_t bytes) {
    if (!Bmp.out.Write(data, size_t(bytes))) WriteFailure(WriteError);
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
    if (!Bmp.packedRow.Allocate(plan.rowBytes)) {
        v.ReportOutOfMemory();
        AbortBmpWrite();
    }
    for (int32_t i = 0; i < v.ImageHeight; ++i) {
        PackRow(Bmp.packedRow.get(), v.ImageBits + i * v.RowBytes, v.ImageWidth, plan.depth, plan.rowBytes);
        WriteOrFail(Bmp.packedRow.get(), plan.rowBytes);
    }
    Bmp.packedRow.Release();
}

void WriteBody(bool os2) {
    plat::BITMAPINFOHEADER h = Viewer->ImageHeader;
    OutputPlan plan = PlanOutput(h, os2);
    if (!FitsFields(plan, os2)) WriteFailure(WriteError);
    WriteHeaders(h, plan, os2);
    WriteColorTable(plan, os2);
    WritePixels(plan);
    if (!Bmp.out.Commit()) WriteFailure(CloseError);
}

}  // namespace

int16_t ReadBmpFile(const std::string& path) {
    TViewerHost& v = *Viewer;
    Bmp.path = path;
    Bmp.reducing = false;
    Bmp.packedRow.Release();
    Bmp.wideRow.Release();
    // The old picture goes first, so that even a file that cannot be opened
    // leaves the window empty.
    v.DiscardImage();
    if (!Bmp.in.Open(path)) {
        v.ErrorBox(nullptr, kMessages[CantOpen], path.c_str());
        return 0;
    }
    RunCodecEntry(ReadBody);
    // A reader that made its block returns success: after an error or a
    // cancel the rows read so far stay and are shown.
    return v.ImageBits ? 1 : 0;
}

int16_t WriteBmpFile(const std::string& path, int16_t os2Variant) {
    Bmp.path = path;
    Bmp.packedRow.Release();
    if (!Bmp.out.Create(path)) {
        Viewer->ErrorBox(nullptr, kMessages[CantCreate], path.c_str());
        return 0;
    }
    return RunCodecEntry([os2Variant] { WriteBody(os2Variant != 0); }) ? 1 : 0;
}

void AbortBmpRead() {
    if (Bmp.reducing) {
        Bmp.reducing = false;
        FinishColorCube();
    }
    Bmp.wideRow.Release();
    Bmp.packedRow.Release();
    Bmp.in.Close();
    UnwindToCodecEntry();
}

void AbortBmpWrite() {
    Bmp.packedRow.Release();
    Bmp.out.Discard();
    UnwindToCodecEntry();
}

// TARGA files. The reader takes the colour-mapped, true-colour and greyscale
// image types, plain (1, 2, 3) or run-length encoded (9, 10, 11), at 8, 15/16,
// 24 and 32 bits per pixel, stored bottom-up or top-down; the writer stores an
// 8-bit image as an uncompressed colour-mapped file (type 1) and a 24-bit
// image as an uncompressed true-colour file (type 2), top row first.
//
// What the reader assumes and decides:
// - Bits 5 (top-down) and 4 (right-to-left) of the image descriptor are
//   honoured, so the picture is always upright and unmirrored; the attribute
//   bits 0 to 3 (alpha) are ignored, and the interleaving codes in bits 6
//   and 7 are refused.
// - A colour map is used only by colour-mapped files, and only starting at
//   entry 0; its entries may be 15 or 16 bits (5 bits each of red, green and
//   blue, the top bit ignored), 24 bits, or 32 bits (the alpha byte is
//   dropped, as the alpha of 32-bit pixels is). True-colour and greyscale
//   files may carry a map too (some programs write one): it is skipped, and
//   the file loads as if it had none, so its rows never land in an image of
//   the wrong depth.
// - Greyscale files become 8-bit images with a 256-step grey table, whatever
//   the `Read8Bit` setting: that is their natural form and loses nothing.
//   16-bit greyscale pixels are a grey byte and an alpha byte; the alpha is
//   dropped.
// - Pixel bytes past the end of the file read as 0xFF; only the bytes whose
//   loss breaks the structure (ID field, map, packet headers) are checked.
// - Everything a file can be refused for is checked before the pixel block
//   exists, so a refused file never leaves a blank picture behind.
// - Run-length packets may cross row ends; a packet that runs past the last
//   row is not used further.
#include "formats/targa.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <memory>
#include <new>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/file_io.h"
#include "formats/color_cube.h"
#include "core/viewer_host.h"

namespace {

// ---- Messages ----------------------------------------------------------------------

enum class TargaMessage {
    CantOpen,
    UnexpectedEnd,
    Unsupported,
    ColormapTooLarge,
    ColormapFormat,
    PrematureEof,
    CantCreate,
    HeaderWrite,
    WriteError,
};

constexpr const char* kTargaMessages[] = {
    "Can't open: %s",
    "Unexpected end of file",
    "Invalid or unsupported Targa file",
    "Colormap too large",
    "Unsupported Targa colormap format",
    "Premature EOF in Targa file",
    "Can't create '%s'",
    "Could not write Targa header",
    "Write error.",
};

static_assert(std::size(kTargaMessages) == size_t(TargaMessage::WriteError) + 1, "one text per message");

const char* Text(TargaMessage m) { return kTargaMessages[int(m)]; }

// ---- The format --------------------------------------------------------------------

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kTopDown = 0x20;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kRunLengthTypes = 8;   // added to a plain type
constexpr uint8_t kRunBit = 0x80;
constexpr int32_t kMaxMapEntries = 256;
constexpr int32_t kMaxDimension = 0xFFFF;

enum : uint8_t { TypeColorMapped = 1, TypeTrueColor = 2, TypeGrey = 3 };

struct TargaHeader {
    uint8_t IdLength = 0;
    uint8_t ColorMapType = 0;
    uint8_t ImageType = 0;
    uint16_t FirstEntry = 0;
    uint16_t MapLength = 0;
    uint8_t EntrySize = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Depth = 0;
    uint8_t Descriptor = 0;
};

TargaHeader ParseHeader(const uint8_t* b) {
    TargaHeader h;
    h.IdLength = b[0];
    h.ColorMapType = b[1];
    h.ImageType = b[2];
    h.FirstEntry = GetLe16(b + 3);
    h.MapLength = GetLe16(b + 5);
    h.EntrySize = b[7];
    h.Width = GetLe16(b + 12);
    h.Height = GetLe16(b + 14);
    h.Depth = b[16];
    h.Descriptor = b[17];
    return h;
}

// Entry v = v * 255 / 31: the 5-bit channels of 16-bit pixels widened so
// that 0 stays black and 31 becomes full intensity.
constexpr std::array<uint8_t, 32> kFiveToEight = [] {
    std::array<uint8_t, 32> t{};
    for (int v = 0; v < 32; ++v) t[size_t(v)] = uint8_t(v * 255 / 31);
    return t;
}();
static_assert(kFiveToEight[1] == 8 && kFiveToEight[5] == 41 && kFiveToEight[30] == 246 && kFiveToEight[31] == 255);

// How one row of file pixels becomes one row of the image.
enum class RowKind { Index, Grey, GreyAlpha, Rgb16, Rgb24 };

// ---- Reading -----------------------------------------------------------------------

// The file seen through one large buffer: the run-length decoder asks for a
// byte or a few at a time and must not pay a library call for each.
class TargaStream {
public:
    bool Open(const std::string& path) {
        pos_ = end_ = 0;
        atEnd_ = false;
        if (!file_.Open(path)) return false;
        if (!buffer_.Allocate(kBufferBytes)) {
            file_.Close();
            return false;
        }
        return true;
    }
    void Close() {
        file_.Close();
        buffer_.Release();
        pos_ = end_ = 0;
    }
    // The next byte, or -1 at the end of the file.
    int Get() {
        if (pos_ == end_ && !Refill()) return -1;
        return buffer_.get()[pos_++];
    }
    // Copies up to n bytes; returns how many the file still held.
    size_t Read(uint8_t* out, size_t n) {
        size_t done = 0;
        while (done < n) {
            if (pos_ == end_ && !Refill()) break;
            size_t k = std::min(n - done, end_ - pos_);
            std::memcpy(out + done, buffer_.get() + pos_, k);
            pos_ += k;
            done += k;
        }
        return done;
    }
    // Pixel bytes: whatever lies past the end of the file reads as 0xFF.
    void TakePixelBytes(uint8_t* out, size_t n) {
        size_t got = Read(out, n);
        if (got < n) std::memset(out + got, 0xFF, n - got);
    }
    // The bytes buffered and not yet taken, for decoders that work on them
    // in place; Consume(p) takes everything before p.
    const uint8_t* Window(size_t& available) const {
        available = end_ - pos_;
        return buffer_.get() + pos_;
    }
    void Consume(const uint8_t* upTo) { pos_ = size_t(upTo - buffer_.get()); }

private:
    static constexpr size_t kBufferBytes = size_t(1) << 18;

    bool Refill() {
        if (atEnd_) return false;
        pos_ = 0;
        end_ = file_.Read(buffer_.get(), kBufferBytes);
        atEnd_ = end_ == 0;
        return !atEnd_;
    }

    InputFile file_;
    RowBuffer buffer_;
    size_t pos_ = 0, end_ = 0;
    bool atEnd_ = false;
};

// One read at a time; the abort routine reaches it from a progress step.
struct ReaderState {
    TargaStream Stream;
    int BytesPerPixel = 0;
    bool RunLength = false;
    uint8_t Pixel[4] = {};      // the pixel a repeat packet repeats
    int32_t Literals = 0;       // literal pixels still to come in this packet
    int32_t Repeats = 0;        // repeats of Pixel still to come
    RowKind Kind = RowKind::Index;
    bool Reducing = false;
    bool TopDown = false;
    bool RightToLeft = false;
    RowBuffer FileRow;         // one row as stored, for 16- and 32-bit pixels and grey with alpha
    RowBuffer CubeRow;         // one 24-bit row on its way to the colour cube

    void Reset() {
        BytesPerPixel = 0;
        RunLength = false;
        Literals = Repeats = 0;
        Kind = RowKind::Index;
        Reducing = false;
        TopDown = false;
        RightToLeft = false;
    }
    // Everything a read holds, on the normal and the abort path alike.
    void Release() {
        if (Reducing) {
            Reducing = false;
            FinishColorCube();
        }
        CubeRow.Release();
        FileRow.Release();
        Stream.Close();
    }
};

// The state of the read under way on this thread (CodecRun).
thread_local ReaderState* Reader = nullptr;

[[noreturn]] void FailRead(TargaMessage m) {
    Viewer->ErrorBox(nullptr, "%s", Text(m));
    AbortTargaRead();
}

[[noreturn]] void FailReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortTargaRead();
}

uint8_t GuardedByte() {
    int c = Reader->Stream.Get();
    if (c < 0) FailRead(TargaMessage::PrematureEof);
    return uint8_t(c);
}

void SkipGuardedBytes(int64_t n) {
    while (n-- > 0) GuardedByte();
}

// Repeats one pixel of bpp bytes count times.
template <int Bpp>
void FillPixels(uint8_t* out, const uint8_t* pixel, int32_t count) {
    if constexpr (Bpp == 1) {
        std::memset(out, pixel[0], size_t(count));
    } else {
        for (int32_t i = 0; i < count; ++i, out += Bpp) std::memcpy(out, pixel, Bpp);
    }
}

// Decodes whole packets straight from the stream's buffer while it surely
// holds the next packet; returns the pixels not yet decoded. A packet that
// goes on past count leaves its rest in the counters.
template <int Bpp>
int32_t DecodeBufferedPackets(uint8_t*& out, int32_t count) {
    constexpr size_t kLargestPacket = 1 + 128 * Bpp;
    ReaderState& r = *Reader;
    size_t available = 0;
    const uint8_t* p = r.Stream.Window(available);
    if (available < kLargestPacket) return count;
    const uint8_t* last = p + (available - kLargestPacket);
    while (count > 0 && p <= last) {
        uint8_t packet = *p++;
        int32_t n = (packet & 0x7F) + 1;
        int32_t k = std::min(n, count);
        if (packet & kRunBit) {
            FillPixels<Bpp>(out, p, k);
            if (k < n) {
                std::memcpy(r.Pixel, p, Bpp);
                r.Repeats = n - k;
            }
            p += Bpp;
        } else {
            std::memcpy(out, p, size_t(k) * Bpp);
            p += size_t(k) * Bpp;
            r.Literals = n - k;
        }
        out += size_t(k) * Bpp;
        count -= k;
    }
    r.Stream.Consume(p);
    return count;
}

// Decodes count pixels of run-length data; the counters carry over from one
// row to the next because packets may cross row ends.
template <int Bpp>
void DecodeRunLength(uint8_t* out, int32_t count) {
    ReaderState& r = *Reader;
    while (count > 0) {
        if (r.Repeats == 0 && r.Literals == 0) {
            count = DecodeBufferedPackets<Bpp>(out, count);
            if (count == 0) break;
        }
        if (r.Repeats > 0) {
            int32_t n = std::min(count, r.Repeats);
            FillPixels<Bpp>(out, r.Pixel, n);
            r.Repeats -= n;
            out += size_t(n) * Bpp;
            count -= n;
        } else if (r.Literals > 0) {
            int32_t n = std::min(count, r.Literals);
            r.Stream.TakePixelBytes(out, size_t(n) * Bpp);
            r.Literals -= n;
            out += size_t(n) * Bpp;
            count -= n;
        } else {
            uint8_t packet = GuardedByte();
            int32_t more = packet & 0x7F;
            if (packet & kRunBit) {
                r.Stream.TakePixelBytes(r.Pixel, Bpp);
                std::memcpy(out, r.Pixel, Bpp);
                r.Repeats = more;
            } else {
                r.Stream.TakePixelBytes(out, Bpp);
                r.Literals = more;
            }
            out += Bpp;
            --count;
        }
    }
}

// count pixels as stored in the file, bytes-per-pixel bytes each.
void ReadFilePixels(uint8_t* out, int32_t count) {
    ReaderState& r = *Reader;
    if (!r.RunLength) {
        r.Stream.TakePixelBytes(out, size_t(count) * size_t(r.BytesPerPixel));
        return;
    }
    switch (r.BytesPerPixel) {
    case 1: DecodeRunLength<1>(out, count); break;
    case 2: DecodeRunLength<2>(out, count); break;
    case 3: DecodeRunLength<3>(out, count); break;
    default: DecodeRunLength<4>(out, count); break;
    }
}

void ExpandRgb16(uint8_t* out, const uint8_t* in, int32_t width) {
    for (int32_t x = 0; x < width; ++x, in += 2, out += 3) {
        unsigned w = unsigned(in[0]) | (unsigned(in[1]) << 8);
        out[0] = kFiveToEight[w & 0x1F];
        out[1] = kFiveToEight[(w >> 5) & 0x1F];
        out[2] = kFiveToEight[(w >> 10) & 0x1F];
    }
}

// Grey and alpha byte pairs: the grey bytes.
void DropAlphaBytes(uint8_t* out, const uint8_t* in, int32_t width) {
    for (int32_t x = 0; x < width; ++x) out[x] = in[2 * x];
}

void DropFourthBytes(uint8_t* out, const uint8_t* in, int32_t width) {
    for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

// A row stored right to left, turned round in place.
template <int Bpp>
void MirrorRow(uint8_t* row, int32_t width) {
    for (uint8_t *left = row, *right = row + size_t(width - 1) * Bpp; left < right; left += Bpp, right -= Bpp)
        std::swap_ranges(left, left + Bpp, right);
}

// Reads one row of the file into the image row dest.
void ReadRow(uint8_t* dest, int32_t width) {
    ReaderState& r = *Reader;
    if (r.Kind == RowKind::Index || r.Kind == RowKind::Grey) {
        ReadFilePixels(dest, width);
        if (r.RightToLeft) MirrorRow<1>(dest, width);
        return;
    }
    if (r.Kind == RowKind::GreyAlpha) {
        ReadFilePixels(r.FileRow.get(), width);
        DropAlphaBytes(dest, r.FileRow.get(), width);
        if (r.RightToLeft) MirrorRow<1>(dest, width);
        return;
    }
    uint8_t* rgb = r.Reducing ? r.CubeRow.get() : dest;
    if (r.Kind == RowKind::Rgb16) {
        ReadFilePixels(r.FileRow.get(), width);
        ExpandRgb16(rgb, r.FileRow.get(), width);
    } else if (r.BytesPerPixel == 4) {
        ReadFilePixels(r.FileRow.get(), width);
        DropFourthBytes(rgb, r.FileRow.get(), width);
    } else {
        ReadFilePixels(rgb, width);
    }
    // Before the cube: its dithering carries errors to the neighbours, so it
    // must see the pixels in their places.
    if (r.RightToLeft) MirrorRow<3>(rgb, width);
    if (r.Reducing) QuantizeRow(dest, rgb);
}

// Picks the row reader for the type and depth; every other combination is
// refused.
RowKind ChooseRowKind(const TargaHeader& h, int bytesPerPixel) {
    switch (h.ImageType) {
    case TypeColorMapped:
        if (bytesPerPixel == 1 && h.ColorMapType == 1) return RowKind::Index;
        break;
    case TypeTrueColor:
        if (bytesPerPixel == 2) return RowKind::Rgb16;
        if (bytesPerPixel >= 3) return RowKind::Rgb24;
        break;
    case TypeGrey:
        if (bytesPerPixel == 1) return RowKind::Grey;
        if (bytesPerPixel == 2) return RowKind::GreyAlpha;
        break;
    }
    FailRead(TargaMessage::Unsupported);
}

// The colour map of a colour-mapped file, checked and read into colors.
int32_t ReadColorMap(const TargaHeader& h, plat::RGBQUAD* colors) {
    if (h.MapLength == 0) FailRead(TargaMessage::Unsupported);
    if (h.MapLength > kMaxMapEntries || h.FirstEntry != 0) FailRead(TargaMessage::ColormapTooLarge);
    int entryBytes = 0;
    switch (h.EntrySize) {
    case 15:
    case 16: entryBytes = 2; break;
    case 24: entryBytes = 3; break;
    case 32: entryBytes = 4; break;
    default: FailRead(TargaMessage::ColormapFormat);
    }
    for (int32_t i = 0; i < kMaxMapEntries; ++i) {
        plat::RGBQUAD c;
        if (i < h.MapLength) {
            uint8_t e[4];
            for (int k = 0; k < entryBytes; ++k) e[k] = GuardedByte();
            if (entryBytes == 2) {
                uint8_t rgb[3];
                ExpandRgb16(rgb, e, 1);
                c.rgbBlue = rgb[0], c.rgbGreen = rgb[1], c.rgbRed = rgb[2];
            } else {
                c.rgbBlue = e[0], c.rgbGreen = e[1], c.rgbRed = e[2];
            }
        }
        colors[i] = c;
    }
    return h.MapLength;
}

// A map in a file whose pixels are not indexes: its bytes are passed over.
void SkipColorMap(const TargaHeader& h) {
    if (h.ColorMapType != 1) return;
    SkipGuardedBytes(int64_t(h.MapLength) * ((h.EntrySize + 7) / 8));
}

void AllocateImage(TViewerHost& v) {
    if (!v.AllocateImageBits()) FailReadOutOfMemory();
}

// Reads the header, the ID field and the map, and builds the empty image.
void ReadHeaderAndMap() {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    uint8_t bytes[kHeaderBytes];
    if (r.Stream.Read(bytes, kHeaderBytes) != kHeaderBytes) FailRead(TargaMessage::UnexpectedEnd);
    TargaHeader h = ParseHeader(bytes);

    int depth = h.Depth == 15 ? 16 : h.Depth;
    r.BytesPerPixel = depth / 8;
    r.TopDown = (h.Descriptor & kTopDown) != 0;
    r.RightToLeft = (h.Descriptor & kRightToLeft) != 0;
    int interlace = h.Descriptor >> 6;
    if (h.ColorMapType > 1 || r.BytesPerPixel < 1 || r.BytesPerPixel > 4 || depth % 8 != 0 || interlace != 0)
        FailRead(TargaMessage::Unsupported);
    if (h.ImageType > kRunLengthTypes) {
        r.RunLength = true;
        h.ImageType = uint8_t(h.ImageType - kRunLengthTypes);
    }
    r.Kind = ChooseRowKind(h, r.BytesPerPixel);
    // A picture without pixels has nothing to show.
    if (h.Width == 0 || h.Height == 0) FailRead(TargaMessage::Unsupported);
    SkipGuardedBytes(h.IdLength);

    int32_t width = h.Width, height = h.Height;
    if (r.Kind == RowKind::Rgb16 || r.Kind == RowKind::GreyAlpha || r.BytesPerPixel == 4) {
        if (!r.FileRow.Allocate(int64_t(width) * r.BytesPerPixel)) FailReadOutOfMemory();
    }

    switch (r.Kind) {
    case RowKind::Index: {
        int32_t count = ReadColorMap(h, v.ImageColors);
        v.HasColorTable = 1;
        InitImageHeader(&v.ImageHeader, width, height, 8, 0);
        v.ImageHeader.biClrUsed = v.ImageHeader.biClrImportant = uint32_t(count);
        v.SetColorTable(nullptr, count);
        v.SetImageGeometry(width, height, 8);
        break;
    }
    case RowKind::Grey:
    case RowKind::GreyAlpha:
        SkipColorMap(h);
        for (int i = 0; i < kMaxMapEntries; ++i) v.ImageColors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        v.HasColorTable = 1;
        v.SetColorTable(nullptr, kMaxMapEntries);
        InitImageHeader(&v.ImageHeader, width, height, 8, int16_t(kMaxMapEntries));
        v.SetImageGeometry(width, height, 8);
        break;
    case RowKind::Rgb16:
    case RowKind::Rgb24:
        SkipColorMap(h);
        if (v.Read8Bit) {
            int32_t count = 0;
            if (StartColorCube(width, v.ImageColors, count) != 0) FailReadOutOfMemory();
            r.Reducing = true;
            if (!r.CubeRow.Allocate(int64_t(width) * 3)) FailReadOutOfMemory();
            v.SetColorTable(nullptr, count);
            v.HasColorTable = 1;
            InitImageHeader(&v.ImageHeader, width, height, 8, 0);
            v.SetImageGeometry(width, height, 8);
        } else {
            v.HasColorTable = 0;
            v.SetColorTable(nullptr, 0);
            InitImageHeader(&v.ImageHeader, width, height, 24, 0);
            v.SetImageGeometry(width, height, 24);
        }
        break;
    }
    AllocateImage(v);
    v.RebuildPalette();
}

void ReadRows() {
    TViewerHost& v = *Viewer;
    CodecProgress progress(AbortTargaRead);
    progress.StartPass();
    int32_t height = v.ImageHeight;
    for (int32_t i = 0; i < height; ++i) {
        progress.Step(i, height);
        // The picture is always upright: a top-down file fills the stored
        // rows from the last one back.
        int64_t stored = Reader->TopDown ? height - 1 - i : i;
        ReadRow(v.ImageBits + stored * v.RowBytes, v.ImageWidth);
    }
}

// ---- Writing -----------------------------------------------------------------------

struct WriterState {
    SafeOutputFile File;
};

// The state of the write under way on this thread (CodecRun).
thread_local WriterState* Writer = nullptr;

[[noreturn]] void FailWrite(TargaMessage m) {
    Viewer->ErrorBox(nullptr, "%s", Text(m));
    AbortTargaWrite();
}

void WriteHeader(const TViewerHost& v, bool mapped, int32_t colors) {
    // The header's fields are 16 bits; a larger picture would be stored
    // wrong, so it is refused rather than cut.
    if (v.ImageWidth > kMaxDimension || v.ImageHeight > kMaxDimension) FailWrite(TargaMessage::HeaderWrite);
    uint8_t h[kHeaderBytes] = {};
    h[1] = mapped ? 1 : 0;
    h[2] = mapped ? TypeColorMapped : TypeTrueColor;
    PutLe16(h + 5, mapped ? uint32_t(colors) : 0);
    h[7] = mapped ? 24 : 0;
    PutLe16(h + 12, uint32_t(v.ImageWidth));
    PutLe16(h + 14, uint32_t(v.ImageHeight));
    h[16] = mapped ? 8 : 24;
    h[17] = kTopDown;
    if (!Writer->File.Write(h, kHeaderBytes)) FailWrite(TargaMessage::HeaderWrite);
}

void WriteColorMap(const TViewerHost& v, int32_t colors) {
    uint8_t map[3 * kMaxMapEntries];
    for (int32_t i = 0; i < colors; ++i) {
        map[3 * i] = v.ImageColors[i].rgbBlue;
        map[3 * i + 1] = v.ImageColors[i].rgbGreen;
        map[3 * i + 2] = v.ImageColors[i].rgbRed;
    }
    if (!Writer->File.Write(map, size_t(colors) * 3)) FailWrite(TargaMessage::WriteError);
}

void WriteRows(const TViewerHost& v, int bytesPerPixel) {
    CodecProgress progress(AbortTargaWrite);
    progress.StartPass();
    size_t rowBytes = size_t(v.ImageWidth) * size_t(bytesPerPixel);
    for (int32_t i = 0; i < v.ImageHeight; ++i) {
        progress.Step(i, v.ImageHeight);
        int64_t stored = v.ImageHeight - 1 - i;
        if (!Writer->File.Write(v.ImageBits + stored * v.RowBytes, rowBytes)) FailWrite(TargaMessage::WriteError);
    }
}

void WriteImage() {
    const TViewerHost& v = *Viewer;
    bool mapped = v.HasColorTable != 0;
    // The map length field must match the entries that follow; an image's
    // table never holds more than 256, and a mapped file needs at least one.
    int32_t colors = mapped ? std::clamp(v.NumColors, int32_t(1), kMaxMapEntries) : 0;
    WriteHeader(v, mapped, colors);
    if (mapped) WriteColorMap(v, colors);
    WriteRows(v, mapped ? 1 : 3);
    // The data reaches the disk only now; a full disk shows here.
    if (!Writer->File.Commit()) FailWrite(TargaMessage::WriteError);
}

}  // namespace

int16_t ReadTargaFile(const std::string& path) {
    CodecRun<ReaderState> run(Reader);
    TViewerHost& v = *Viewer;
    if (!Reader->Stream.Open(path)) {
        v.ErrorBox(nullptr, Text(TargaMessage::CantOpen), path.c_str());
        return 0;
    }
    Reader->Reset();
    v.DiscardImage();
    RunCodecEntry([] {
        ReadHeaderAndMap();
        ReadRows();
        Reader->Release();
    });
    return v.ImageBits ? 1 : 0;
}

int16_t WriteTargaFile(const std::string& path) {
    CodecRun<WriterState> run(Writer);
    if (!Writer->File.Create(path)) {
        Viewer->ErrorBox(nullptr, Text(TargaMessage::CantCreate), path.c_str());
        return 0;
    }
    return RunCodecEntry(WriteImage) ? 1 : 0;
}

void AbortTargaRead() {
    if (Reader) Reader->Release();
    UnwindToCodecEntry();
}

void AbortTargaWrite() {
    if (Writer) Writer->File.Discard();
    UnwindToCodecEntry();
}

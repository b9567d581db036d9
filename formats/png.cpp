// PNG files through the system libspng, which is called and never copied.
//
// Reading. Every colour type and depth the format has, plain or Adam7
// interlaced, decoded scanline by scanline straight into the picture's rows:
// - Palette pictures and grey pictures of up to 8 bits become 8-bit pictures
//   whose colour table does the work (a grey table of 2, 4, 16 or 256 steps),
//   so their pixels are the file's samples. 16-bit grey and grey with alpha
//   become 8-bit pictures with a 256-step grey table. RGB and RGB with alpha
//   become 24-bit pictures, or 8-bit ones through the colour cube when
//   `Read8Bit` is on; an interlaced one is then gathered at 24 bits first,
//   since the cube diffuses its errors over whole rows in order.
// - Transparency (an alpha channel or a tRNS chunk) is composited over
//   white; a palette's alpha goes into its table. 16-bit samples are
//   composited at 16 bits and then rounded to 8.
// - The colours' description travels with the picture: iCCP's profile, or,
//   without one and without an sRGB chunk, a profile lcms2 builds from cHRM
//   and gAMA. A gAMA of 1/2.2 alone is what most programs write for sRGB
//   and is taken as sRGB. Every other ancillary chunk is ignored.
// - A palette index past the palette's end shows black: the table is
//   lengthened to cover it, so the picture stays consistent.
//
// Before the library sees the file, one pass over its chunks checks their
// structure and the CRC of every chunk that is used; the library is then
// shown only those (IHDR, PLTE, tRNS, IDAT, IEND and unknown critical
// chunks, which it refuses), so a text chunk that inflates to gigabytes or
// ten thousand chunks of metadata cost nothing. A critical chunk whose CRC
// is wrong ends what the library is shown: the rows of the image data
// before it are kept, with a message, as a reader keeps them after any
// error (a tRNS chunk with a wrong CRC is passed over). Image data cut short
// by the end of the file is shown as far as it goes. Since the CRCs are
// checked here, the library checks none, and with them it skips the zlib
// stream's own checksum, whose bytes the CRCs vouch for. The pixel block
// and the library's rows are sized from the header and checked against the
// one block limit first, and nothing is allocated for a file whose image
// data cannot hold even its first scanline; a picture over the
// largest-picture limit (`MaxMegapixels`) is refused from the header.
//
// Writing. An 8-bit picture becomes a palette PNG with exactly its colour
// table (lengthened only when a pixel's index lies past it), packed to 1, 2
// or 4 bits when the table is that small; a 24-bit picture an 8-bit RGB PNG.
// zlib's level is `PngLevel`. Filtered photographs pack better and much
// faster with zlib's run-length strategy, drawings and screenshots far
// better with its default one, so a sample of the picture is packed both
// ways first and the smaller wins. Always through a temporary beside the
// target, renamed over it when complete.
//
// libspng reports errors by return value and calls back only to read and
// write bytes, which never throw and never reach the window; progress,
// cancel and the abort routines all run in this file's own frames, between
// calls into the library.
#include "formats/png.h"

#include <spng.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/bytes.h"
#include "formats/exif.h"
#include "core/codec.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/viewer_host.h"
#include "formats/color_cube.h"
#include "formats/parallel_deflate.h"

namespace {

// ---- Messages ----------------------------------------------------------------------

enum PngMessage {
    CantOpen,
    CantCreate,
    NotPng,
    ShortFile,
    BadChecksum,
    BadChunk,
    Corrupt,
    WriteError,
    CloseError,
    CantEncode,
};

const char* const kMessages[] = {
    "Can't open: '%s'.",
    "Can't create: '%s'.",
    "Not a PNG file: '%s'.",
    "Short file: '%s'.",
    "Bad checksum in PNG file: '%s'.",
    "Damaged chunk in PNG file: '%s'.",
    "Corrupt PNG file: '%s' (%s).",
    "Write error on: '%s'.",
    "File close error: '%s'.",
    "Can't write PNG file: '%s' (%s).",
};

static_assert(std::size(kMessages) == CantEncode + 1, "one text per message");

// ---- The format --------------------------------------------------------------------

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int64_t kChunkFrameBytes = 12;   // length, type and CRC around the data
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
// The most a deflate stream can expand: 258 bytes from one 2-bit code.
constexpr int64_t kDeflateRatio = 1032;
// The chunks the library is shown besides the image data are a few hundred
// bytes; this only bounds what it may keep of any.
constexpr size_t kLibraryChunkLimit = size_t(1) << 20;
constexpr size_t kScanBufferBytes = size_t(64) << 10;
// The checksum pass lets the window breathe this often on a large file.
constexpr int64_t kScanPumpBytes = int64_t(8) << 20;

uint32_t GetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t GetBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool IsChunkType(const uint8_t* t) {
    for (int i = 0; i < 4; ++i)
        if (!((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) return false;
    return true;
}
bool IsCritical(const uint8_t* t) { return (t[0] & 0x20) == 0; }
bool TypeIs(const uint8_t* t, const char* name) { return std::memcmp(t, name, 4) == 0; }

// Where each Adam7 pass samples the picture.
struct PassGeometry {
    int32_t X0, Y0, Dx, Dy;
};
constexpr PassGeometry kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr PassGeometry kPlain = {0, 0, 1, 1};

int64_t PassCount(int64_t size, int32_t start, int32_t step) { return size > start ? (size - start + step - 1) / step : 0; }

// ---- Colour arithmetic -------------------------------------------------------------

// c composited over white with alpha a, rounded: 255 - round(a * (255 - c) / 255).
inline uint8_t OverWhite8(unsigned c, unsigned a) {
    unsigned t = a * (255 - c) + 128;
    return uint8_t(255 - ((t + (t >> 8)) >> 8));
}
inline uint32_t OverWhite16(uint32_t c, uint32_t a) {
    return 65535 - uint32_t((uint64_t(a) * (65535 - c) + 32767) / 65535);
}
inline uint8_t To8(uint32_t v) { return uint8_t((v * 255 + 32767) / 65535); }

// ---- Reading -----------------------------------------------------------------------

// How the file's samples become the picture's pixels.
enum class PixelKind {
    Samples,      // palette, or grey of up to 8 bits: the sample is the index
    Grey16,       // 16-bit grey, to an index into a 256-step grey table
    GreyAlpha8,
    GreyAlpha16,
    Rgb8,         // to 24 bits, blue, green, red
    Rgb16,
    Rgba8,
    Rgba16,
};

bool IsIndexKind(PixelKind k) { return k <= PixelKind::GreyAlpha16; }

// Part of the file the library is shown: a chunk, whole or up to the end of
// the file, or the signature.
struct ChunkSpan {
    int64_t Offset;
    int64_t Bytes;
};

// What the checksum pass found wrong, if anything: the library's view of
// the file ends there.
enum class Damage { None, Cut, BadChecksum, BadChunk };

// The one read at a time; the abort routine reaches it from a progress step.
struct ReaderState {
    std::string Path;
    InputFile File;
    spng_ctx* Context = nullptr;

    // The file as the library sees it.
    std::vector<ChunkSpan> Spans;
    size_t Span = 0;
    int64_t SpanDone = 0;
    int64_t FilePos = 0;
    bool Exhausted = false;   // the library asked for more than it is shown
    Damage Found = Damage::None;
    int64_t ImageDataBytes = 0;
    RowBuffer ScanBuffer;
    // The colour chunks, read by the checksum pass (the library is not shown them).
    std::vector<uint8_t> Iccp;     // iCCP's data: name, method, compressed profile
    double Chromaticities[8] = {};
    bool HasChrm = false, HasSrgb = false;
    double FileGamma = 0;

    // The picture being decoded.
    spng_ihdr Header{};
    PixelKind Kind = PixelKind::Samples;
    bool Interlaced = false;
    bool Reducing = false;     // the colour cube is started
    bool TrackIndexes = false; // a palette shorter than its indexes can reach
    int MaxIndex = 0;
    bool HasKey = false;       // tRNS of a grey or RGB picture: that one colour is transparent
    uint16_t KeyGrey = 0, KeyRed = 0, KeyGreen = 0, KeyBlue = 0;
    int64_t ScanlineBytes = 0;
    RowBuffer Scanline;        // one scanline as the library gives it
    RowBuffer CubeRow;         // one 24-bit row on its way to the colour cube
    PixelBlock Staging;        // an interlaced picture at 24 bits, before the cube
    int64_t ScanlinesDone = 0;
    int64_t TotalScanlines = 0;

    void Reset() {
        Spans.clear();
        Span = 0;
        SpanDone = 0;
        FilePos = 0;
        Exhausted = false;
        Found = Damage::None;
        ImageDataBytes = 0;
        Iccp.clear();
        HasChrm = HasSrgb = false;
        FileGamma = 0;
        Header = {};
        Kind = PixelKind::Samples;
        Interlaced = false;
        Reducing = false;
        TrackIndexes = false;
        MaxIndex = 0;
        HasKey = false;
        KeyGrey = KeyRed = KeyGreen = KeyBlue = 0;
        ScanlineBytes = 0;
        ScanlinesDone = TotalScanlines = 0;
    }
    // Everything a read holds, on the normal and the abort path alike.
    void Release() {
        if (Context) spng_ctx_free(Context);
        Context = nullptr;
        if (Reducing) {
            Reducing = false;
            FinishColorCube();
        }
        Scanline.Release();
        CubeRow.Release();
        Staging.Bits.reset();
        ScanBuffer.Release();
        std::vector<ChunkSpan>().swap(Spans);
        File.Close();
    }
};

// The state of the read under way on this thread (CodecRun).
thread_local ReaderState* Reader = nullptr;

[[noreturn]] void ReadFailure(PngMessage m, const char* reason = "") {
    Viewer->ErrorBox(nullptr, kMessages[m], Reader->Path.c_str(), reason);
    AbortPngRead();
}

[[noreturn]] void ReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortPngRead();
}

// What the checksum pass found, as the reason the library stopped.
[[noreturn]] void DamageFailure() {
    switch (Reader->Found) {
    case Damage::BadChecksum: ReadFailure(BadChecksum);
    case Damage::BadChunk: ReadFailure(BadChunk);
    default: ReadFailure(ShortFile);
    }
}

// A failure the library returned.
[[noreturn]] void LibraryFailure(int error) {
    // Beyond the largest picture, or sizes past the library's arithmetic:
    // too large to hold, as any other.
    if (error == SPNG_EMEM || error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT || error == SPNG_EOVERFLOW)
        ReadOutOfMemory();
    // The library ran into the end of what the file holds intact.
    if (Reader->Exhausted) DamageFailure();
    ReadFailure(Corrupt, spng_strerror(error));
}

void Check(int error) {
    if (error) LibraryFailure(error);
}

// ---- The checksum pass and the library's view of the file --------------------------

// Reads n bytes at the current position into the CRC; false when the file
// ends first.
bool AddToCrc(uLong& crc, int64_t n, CodecProgress& progress, int64_t& sincePump) {
    ReaderState& r = *Reader;
    while (n > 0) {
        size_t k = size_t(std::min<int64_t>(n, int64_t(kScanBufferBytes)));
        if (!r.File.ReadExact(r.ScanBuffer.get(), k)) return false;
        crc = crc32(crc, r.ScanBuffer.get(), uInt(k));
        n -= int64_t(k);
        sincePump += int64_t(k);
        if (sincePump >= kScanPumpBytes) {
            sincePump = 0;
            progress.Pump();
        }
    }
    return true;
}

// ---- Metadata chunks ----------------------------------------------------------------
// eXIf holds an Exif block as it is (a TIFF structure); XMP is the iTXt chunk
// of keyword "XML:com.adobe.xmp": the keyword, a zero, the compression flag
// and method, the language and translated keyword (each ending in a zero),
// then the packet, deflated when the flag says so. The chunks are read
// while their CRCs are checked, never shown to the library, and only the
// first of each kind, within the metadata limits, is kept.

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

bool IsMetadataChunk(const uint8_t* type, uint32_t length) {
    return (TypeIs(type, "eXIf") && length <= kMaxExifBytes) ||
           (TypeIs(type, "iTXt") && length <= kMaxXmpBytes && length >= sizeof kXmpKeyword);
}

// The packet of an XMP iTXt chunk, inflated when it is deflated, within the
// XMP limit; false for any other iTXt chunk.
bool XmpOfText(const std::vector<uint8_t>& chunk, std::vector<uint8_t>& xmp) {
    if (std::memcmp(chunk.data(), kXmpKeyword, sizeof kXmpKeyword) != 0) return false;
    size_t at = sizeof kXmpKeyword;
    if (chunk.size() < at + 2) return false;
    const bool deflated = chunk[at] != 0;
    at += 2;
    for (int field = 0; field < 2; ++field) {   // language, translated keyword
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(chunk.data() + at, 0, chunk.size() - at));
        if (!end) return false;
        at = size_t(end - chunk.data()) + 1;
    }
    if (!deflated) {
        xmp.assign(chunk.begin() + long(at), chunk.end());
        return !xmp.empty();
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    xmp.resize(std::min<size_t>(kMaxXmpBytes, (chunk.size() - at) * 8 + 1024));
    z.next_in = const_cast<Bytef*>(chunk.data() + at);
    z.avail_in = uInt(chunk.size() - at);
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == xmp.size()) {
            if (xmp.size() >= kMaxXmpBytes) break;   // larger than kept: dropped
            xmp.resize(std::min(kMaxXmpBytes, xmp.size() * 2));
        }
        z.next_out = xmp.data() + z.total_out;
        z.avail_out = uInt(xmp.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
    }
    const bool whole = status == Z_STREAM_END;
    xmp.resize(whole ? z.total_out : 0);
    inflateEnd(&z);
    return whole && !xmp.empty();
}

void TakeMetadataChunk(const uint8_t* type, std::vector<uint8_t>& chunk) {
    PictureMetadata& m = Viewer->Metadata;
    if (TypeIs(type, "eXIf")) {
        if (m.Exif.empty() && ExifBlockSound(chunk.data(), chunk.size())) m.Exif.swap(chunk);
    } else if (m.Xmp.empty()) {
        std::vector<uint8_t> xmp;
        if (XmpOfText(chunk, xmp)) m.Xmp.swap(xmp);
    }
}

// Reads the data and CRC of a metadata chunk whose head the file has just
// given; false when the file ends first. A chunk with a wrong CRC is
// passed over.
bool ReadMetadataChunk(const uint8_t* type, uint32_t length) {
    ReaderState& r = *Reader;
    std::vector<uint8_t> chunk(length);
    uint8_t stored[4];
    if (!r.File.ReadExact(chunk.data(), length) || !r.File.ReadExact(stored, 4)) return false;
    uLong crc = crc32(crc32(0L, type, 4), chunk.data(), uInt(length));
    if (uint32_t(crc) == GetBe32(stored)) TakeMetadataChunk(type, chunk);
    return true;
}

// ---- The colour profile -----------------------------------------------------------

bool IsColourChunk(const uint8_t* t) {
    return TypeIs(t, "iCCP") || TypeIs(t, "cHRM") || TypeIs(t, "gAMA") || TypeIs(t, "sRGB");
}

// The first of each kind counts, as the format says only one may appear.
void NoteColourChunk(const uint8_t* type, std::vector<uint8_t>&& data) {
    ReaderState& r = *Reader;
    if (TypeIs(type, "iCCP")) {
        if (r.Iccp.empty()) r.Iccp = std::move(data);
    } else if (TypeIs(type, "cHRM")) {
        if (data.size() == 32 && !r.HasChrm) {
            for (int i = 0; i < 8; ++i) r.Chromaticities[i] = GetBe32(data.data() + 4 * i) / 100000.0;
            r.HasChrm = true;
        }
    } else if (TypeIs(type, "gAMA")) {
        if (data.size() == 4 && r.FileGamma == 0) r.FileGamma = GetBe32(data.data()) / 100000.0;
    } else if (data.size() == 1) {
        r.HasSrgb = true;
    }
}

// iCCP's profile inflated, to no more than the largest profile taken; empty
// when the chunk is damaged.
std::vector<uint8_t> InflateIccp(const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> icc;
    size_t name = 0;
    while (name < chunk.size() && name < 80 && chunk[name] != 0) ++name;
    if (name == 0 || name + 2 > chunk.size() || chunk[name] != 0 || chunk[name + 1] != 0) return icc;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return icc;
    z.next_in = const_cast<Bytef*>(chunk.data() + name + 2);
    z.avail_in = uInt(chunk.size() - name - 2);
    int status = Z_OK;
    uint8_t piece[16384];
    while (status == Z_OK) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        size_t got = sizeof piece - z.avail_out;
        if (icc.size() + got > kLargestIccProfile) {
            status = Z_DATA_ERROR;
            break;
        }
        icc.insert(icc.end(), piece, piece + got);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;
        if (status == Z_BUF_ERROR) status = Z_OK;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) icc.clear();
    return icc;
}

// iCCP first; else an sRGB chunk says sRGB; else cHRM and gAMA describe
// the colours; else the picture is sRGB as the format presumes.
void KeepColourProfile() {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    if (!r.Iccp.empty()) {
        std::vector<uint8_t> icc = InflateIccp(r.Iccp);
        KeepIccProfile(v, icc.data(), icc.size());
    } else if (!r.HasSrgb && (r.HasChrm || r.FileGamma > 0)) {
        v.Metadata.IccProfile = IccFromChromaticities(r.HasChrm ? r.Chromaticities : nullptr, r.FileGamma);
    }
    r.Iccp.clear();
}

// Walks the chunks from the signature to IEND, checking the structure and
// the CRCs of the chunks the library is to be shown, and lists them.
void ScanChunks() {
    ReaderState& r = *Reader;
    uint8_t signature[8];
    if (!r.File.ReadExact(signature, sizeof signature) || std::memcmp(signature, kSignature, 8) != 0)
        ReadFailure(NotPng);
    if (!r.ScanBuffer.Allocate(int64_t(kScanBufferBytes))) ReadOutOfMemory();
    r.Spans.push_back({0, 8});
    CodecProgress progress(AbortPngRead);
    int64_t sincePump = 0;
    const int64_t size = r.File.Size();
    int64_t pos = 8;
    // The file stands at pos at the top of every round.
    for (;;) {
        uint8_t head[8];
        if (size - pos < 8 || !r.File.ReadExact(head, sizeof head)) {
            r.Found = Damage::Cut;
            break;
        }
        uint32_t length = GetBe32(head);
        const uint8_t* type = head + 4;
        if (length > kMaxChunkLength || !IsChunkType(type)) {
            r.Found = Damage::BadChunk;
            break;
        }
        int64_t whole = kChunkFrameBytes + length;
        bool image = TypeIs(type, "IDAT");
        bool shown = IsCritical(type) || TypeIs(type, "tRNS");
        if (size - pos < whole) {
            // Image data cut short is shown as far as it goes: the rows in it
            // are what a truncated download still holds.
            r.Found = Damage::Cut;
            if (image) {
                r.Spans.push_back({pos, size - pos});
                r.ImageDataBytes += size - pos - 8;
            }
            break;
        }
        if (IsColourChunk(type) && length <= kLargestIccProfile) {
            std::vector<uint8_t> data(length);
            uint8_t stored[4];
            if (!r.File.ReadExact(data.data(), length) || !r.File.ReadExact(stored, 4)) {
                r.Found = Damage::Cut;
                break;
            }
            // A damaged colour chunk is passed over: the picture keeps sRGB.
            if (uint32_t(crc32(crc32(0L, type, 4), data.data(), uInt(length))) == GetBe32(stored))
                NoteColourChunk(type, std::move(data));
        } else if (shown) {
            uLong crc = crc32(0L, type, 4);
            uint8_t stored[4];
            if (!AddToCrc(crc, length, progress, sincePump) || !r.File.ReadExact(stored, 4)) {
                r.Found = Damage::Cut;
                break;
            }
            if (uint32_t(crc) != GetBe32(stored)) {
                // A damaged ancillary chunk is passed over, as the library would.
                if (IsCritical(type)) {
                    r.Found = Damage::BadChecksum;
                    break;
                }
            } else {
                r.Spans.push_back({pos, whole});
                if (image) r.ImageDataBytes += length;
            }
        } else if (IsMetadataChunk(type, length)) {
            if (!ReadMetadataChunk(type, length)) {
                r.Found = Damage::Cut;
                break;
            }
        } else if (!r.File.Seek(pos + whole)) {
            r.Found = Damage::Cut;
            break;
        }
        pos += whole;
        if (TypeIs(type, "IEND")) break;
    }
    r.ScanBuffer.Release();
    r.Span = 0;
    r.SpanDone = 0;
    r.FilePos = -1;   // the first read seeks
}

// The library's read function: the listed spans, one after another.
int ServeBytes(spng_ctx*, void*, void* dest, size_t length) {
    ReaderState& r = *Reader;
    uint8_t* out = static_cast<uint8_t*>(dest);
    while (length > 0) {
        if (r.Span >= r.Spans.size()) {
            r.Exhausted = true;
            return SPNG_IO_EOF;
        }
        const ChunkSpan& s = r.Spans[r.Span];
        int64_t left = s.Bytes - r.SpanDone;
        if (left == 0) {
            ++r.Span;
            r.SpanDone = 0;
            continue;
        }
        int64_t at = s.Offset + r.SpanDone;
        if (at != r.FilePos && !r.File.Seek(at)) {
            r.Exhausted = true;
            return SPNG_IO_ERROR;
        }
        size_t n = size_t(std::min<int64_t>(left, int64_t(length)));
        if (!r.File.ReadExact(out, n)) {
            // The file changed since it was scanned.
            r.Exhausted = true;
            r.FilePos = -1;
            return SPNG_IO_EOF;
        }
        r.FilePos = at + int64_t(n);
        r.SpanDone += int64_t(n);
        out += n;
        length -= n;
    }
    return 0;
}

// ---- From the header to an empty picture -------------------------------------------

int Channels(uint8_t colorType) {
    switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
    }
}

PixelKind KindOf(const spng_ihdr& h) {
    bool wide = h.bit_depth == 16;
    switch (h.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return wide ? PixelKind::Grey16 : PixelKind::Samples;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return wide ? PixelKind::GreyAlpha16 : PixelKind::GreyAlpha8;
    case SPNG_COLOR_TYPE_TRUECOLOR: return wide ? PixelKind::Rgb16 : PixelKind::Rgb8;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return wide ? PixelKind::Rgba16 : PixelKind::Rgba8;
    default: return PixelKind::Samples;   // palette
    }
}

// Bytes of one scanline of count pixels as the library gives it.
int64_t ScanlineBytesFor(int64_t count) {
    const spng_ihdr& h = Reader->Header;
    return (count * Channels(h.color_type) * h.bit_depth + 7) / 8;
}

void ReadHeader() {
    ReaderState& r = *Reader;
    r.Context = spng_ctx_new(0);
    if (!r.Context) ReadOutOfMemory();
    spng_set_png_stream(r.Context, ServeBytes, nullptr);
    spng_set_crc_action(r.Context, SPNG_CRC_USE, SPNG_CRC_USE);
    // No side longer than the largest picture has pixels: the library
    // refuses the rest from the header itself.
    uint32_t side = uint32_t(std::min<int64_t>(INT32_MAX, LargestPicturePixels(Viewer->MaxMegapixels)));
    spng_set_image_limits(r.Context, side, side);
    spng_set_chunk_limits(r.Context, kLibraryChunkLimit, kLibraryChunkLimit);
    Check(spng_get_ihdr(r.Context, &r.Header));
    r.Kind = KindOf(r.Header);
    r.Interlaced = r.Header.interlace_method == SPNG_INTERLACE_ADAM7;
}

// The picture's geometry from the header, and the checks that it is within
// the largest-picture limit and that it and the decoder's rows fit the
// block limit, before anything is allocated.
void PlanPicture() {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    int32_t width = int32_t(r.Header.width), height = int32_t(r.Header.height);
    if (!PictureWithinLimit(width, height)) ReadOutOfMemory();
    bool colour = !IsIndexKind(r.Kind);
    bool reduce = colour && v.Read8Bit;
    int16_t depth = colour && !reduce ? 24 : 8;
    InitImageHeader(&v.ImageHeader, width, height, depth, 0);
    v.SetImageGeometry(width, height, depth);

    r.ScanlineBytes = ScanlineBytesFor(width);
    // The library keeps a few scanlines of its own, we one, and the cube one
    // 24-bit row, or a whole 24-bit picture when the rows come interlaced.
    int64_t need = CheckedAdd(v.BitsBlockSize(), CheckedMul(4, CheckedAdd(r.ScanlineBytes, 1)));
    if (reduce && r.Interlaced) {
        int64_t rowBytes = RowBytesFor(width, 24);
        need = CheckedAdd(need, BitsBlockSizeFor(CheckedMul(rowBytes, height), rowBytes, height));
    } else if (reduce) {
        need = CheckedAdd(need, CheckedMul(3, width));
    }
    if (v.BitsBlockSize() == kBlockTooLarge || need > kMaxBlockBytes) ReadOutOfMemory();

    // Image data that cannot inflate to the first scanline holds no row.
    const PassGeometry& first = r.Interlaced ? kAdam7[0] : kPlain;
    int64_t firstScanline = 1 + ScanlineBytesFor(PassCount(width, first.X0, first.Dx));
    if (CheckedMul(r.ImageDataBytes, kDeflateRatio) < firstScanline) {
        if (r.Found != Damage::None) DamageFailure();
        ReadFailure(Corrupt, spng_strerror(SPNG_EIDAT_TOO_SHORT));
    }
}

// The colour table of an 8-bit picture, and the transparent colour of a
// grey or RGB one.
void BuildColors() {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    for (plat::RGBQUAD& c : v.ImageColors) c = {0, 0, 0, 0};
    spng_trns trns{};
    bool hasTrns = spng_get_trns(r.Context, &trns) == 0;
    int32_t count = 0;
    int depth = r.Header.bit_depth;
    if (r.Header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        Check(spng_get_plte(r.Context, &plte));
        count = int32_t(std::min<uint32_t>(plte.n_entries, 256));
        uint32_t alphas = hasTrns ? std::min<uint32_t>(trns.n_type3_entries, uint32_t(count)) : 0;
        for (int32_t i = 0; i < count; ++i) {
            const spng_plte_entry& e = plte.entries[i];
            unsigned a = uint32_t(i) < alphas ? trns.type3_alpha[i] : 255;
            v.ImageColors[i] = {OverWhite8(e.blue, a), OverWhite8(e.green, a), OverWhite8(e.red, a), 0};
        }
        r.TrackIndexes = count < (1 << depth);
    } else if (r.Kind == PixelKind::Samples) {
        count = 1 << depth;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t g = uint8_t(i * 255 / (count - 1));
            v.ImageColors[i] = {g, g, g, 0};
        }
        if (hasTrns && trns.gray < count) v.ImageColors[trns.gray] = {255, 255, 255, 0};
    } else if (IsIndexKind(r.Kind)) {
        count = 256;
        for (int32_t i = 0; i < count; ++i) v.ImageColors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        if (hasTrns) {
            r.HasKey = true;
            r.KeyGrey = trns.gray;
        }
    } else {
        if (hasTrns) {
            r.HasKey = true;
            r.KeyRed = trns.red;
            r.KeyGreen = trns.green;
            r.KeyBlue = trns.blue;
        }
        if (v.HasColorTable) {
            if (StartColorCube(v.ImageWidth, v.ImageColors, count) != 0) ReadOutOfMemory();
            r.Reducing = true;
        }
    }
    v.SetColorTable(nullptr, count);
    v.ImageHeader.biClrUsed = v.ImageHeader.biClrImportant = uint32_t(count);
}

void AllocatePicture() {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    if (!r.Scanline.Allocate(r.ScanlineBytes)) ReadOutOfMemory();
    if (r.Reducing && r.Interlaced) {
        if (!r.Staging.Allocate(v.ImageWidth, v.ImageHeight, 24)) ReadOutOfMemory();
    } else if (r.Reducing) {
        if (!r.CubeRow.Allocate(int64_t(v.ImageWidth) * 3)) ReadOutOfMemory();
    }
    if (!v.AllocateImageBits()) ReadOutOfMemory();
    v.RebuildPalette();
    if (r.Interlaced) {
        for (const PassGeometry& g : kAdam7)
            if (PassCount(v.ImageWidth, g.X0, g.Dx) > 0) r.TotalScanlines += PassCount(v.ImageHeight, g.Y0, g.Dy);
    } else {
        r.TotalScanlines = v.ImageHeight;
    }
}

// ---- One scanline into the picture -------------------------------------------------

// n samples of bits each into every step-th byte of out; the largest is returned.
template <int Bits>
uint8_t PlaceSamples(uint8_t* out, int64_t step, const uint8_t* in, int32_t n) {
    uint8_t largest = 0;
    if constexpr (Bits == 8) {
        if (step == 1) {
            std::memcpy(out, in, size_t(n));
            for (int32_t i = 0; i < n; ++i) largest = std::max(largest, in[i]);
            return largest;
        }
        for (int32_t i = 0; i < n; ++i, out += step) {
            *out = in[i];
            largest = std::max(largest, in[i]);
        }
    } else {
        constexpr unsigned kMask = (1u << Bits) - 1;
        for (int32_t i = 0; i < n; ++i, out += step) {
            unsigned bit = unsigned(i) * Bits;
            uint8_t s = uint8_t((in[bit >> 3] >> (8 - Bits - (bit & 7))) & kMask);
            *out = s;
            largest = std::max(largest, s);
        }
    }
    return largest;
}

void PlaceIndexes(uint8_t* out, int64_t step, const uint8_t* in, int32_t n) {
    const ReaderState& r = *Reader;
    switch (r.Kind) {
    case PixelKind::Samples: {
        uint8_t largest = 0;
        switch (r.Header.bit_depth) {
        case 1: largest = PlaceSamples<1>(out, step, in, n); break;
        case 2: largest = PlaceSamples<2>(out, step, in, n); break;
        case 4: largest = PlaceSamples<4>(out, step, in, n); break;
        default: largest = PlaceSamples<8>(out, step, in, n); break;
        }
        if (r.TrackIndexes) Reader->MaxIndex = std::max<int>(Reader->MaxIndex, largest);
        break;
    }
    case PixelKind::Grey16:
        for (int32_t i = 0; i < n; ++i, in += 2, out += step) {
            uint16_t g = GetBe16(in);
            *out = r.HasKey && g == r.KeyGrey ? 255 : To8(g);
        }
        break;
    case PixelKind::GreyAlpha8:
        for (int32_t i = 0; i < n; ++i, in += 2, out += step) *out = OverWhite8(in[0], in[1]);
        break;
    default:   // GreyAlpha16
        for (int32_t i = 0; i < n; ++i, in += 4, out += step) *out = To8(OverWhite16(GetBe16(in), GetBe16(in + 2)));
        break;
    }
}

inline void PutBgr(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue) {
    out[0] = blue;
    out[1] = green;
    out[2] = red;
}

// n pixels, blue, green, red, into every step-th byte triple of out. Plain
// rows (step 3) get loops the compiler can see through.
template <PixelKind Kind, bool Plain>
void PlaceColoursAs(uint8_t* out, int64_t step, const uint8_t* in, int32_t n) {
    const ReaderState& r = *Reader;
    if constexpr (Plain) step = 3;
    if constexpr (Kind == PixelKind::Rgb8) {
        if (r.HasKey) {
            for (int32_t i = 0; i < n; ++i, in += 3, out += step) {
                if (in[0] == r.KeyRed && in[1] == r.KeyGreen && in[2] == r.KeyBlue)
                    PutBgr(out, 255, 255, 255);
                else
                    PutBgr(out, in[0], in[1], in[2]);
            }
        } else {
            for (int32_t i = 0; i < n; ++i, in += 3, out += step) PutBgr(out, in[0], in[1], in[2]);
        }
    } else if constexpr (Kind == PixelKind::Rgb16) {
        for (int32_t i = 0; i < n; ++i, in += 6, out += step) {
            uint16_t red = GetBe16(in), green = GetBe16(in + 2), blue = GetBe16(in + 4);
            if (r.HasKey && red == r.KeyRed && green == r.KeyGreen && blue == r.KeyBlue)
                PutBgr(out, 255, 255, 255);
            else
                PutBgr(out, To8(red), To8(green), To8(blue));
        }
    } else if constexpr (Kind == PixelKind::Rgba8) {
        for (int32_t i = 0; i < n; ++i, in += 4, out += step) {
            unsigned a = in[3];
            if (a == 255)
                PutBgr(out, in[0], in[1], in[2]);
            else
                PutBgr(out, OverWhite8(in[0], a), OverWhite8(in[1], a), OverWhite8(in[2], a));
        }
    } else {
        for (int32_t i = 0; i < n; ++i, in += 8, out += step) {
            uint32_t a = GetBe16(in + 6);
            PutBgr(out, To8(OverWhite16(GetBe16(in), a)), To8(OverWhite16(GetBe16(in + 2), a)),
                   To8(OverWhite16(GetBe16(in + 4), a)));
        }
    }
}

template <bool Plain>
void PlaceColours(uint8_t* out, int64_t step, const uint8_t* in, int32_t n) {
    switch (Reader->Kind) {
    case PixelKind::Rgb8: PlaceColoursAs<PixelKind::Rgb8, Plain>(out, step, in, n); break;
    case PixelKind::Rgb16: PlaceColoursAs<PixelKind::Rgb16, Plain>(out, step, in, n); break;
    case PixelKind::Rgba8: PlaceColoursAs<PixelKind::Rgba8, Plain>(out, step, in, n); break;
    default: PlaceColoursAs<PixelKind::Rgba16, Plain>(out, step, in, n); break;
    }
}

// The decoded scanline of the row info into its place: a whole row of a
// plain picture, every Dx-th pixel of one row of an interlaced one.
void PlaceScanline(const spng_row_info& info) {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    const PassGeometry& g = r.Interlaced ? kAdam7[info.pass] : kPlain;
    int64_t y = g.Y0 + int64_t(info.scanline_idx) * g.Dy;
    int32_t n = int32_t(PassCount(v.ImageWidth, g.X0, g.Dx));
    if (y >= v.ImageHeight || n <= 0) return;
    // The picture's rows are stored bottom-up.
    int64_t stored = v.ImageHeight - 1 - y;
    uint8_t* row = v.ImageBits + stored * v.RowBytes;
    const uint8_t* in = r.Scanline.get();
    if (IsIndexKind(r.Kind)) {
        PlaceIndexes(row + g.X0, g.Dx, in, n);
    } else if (r.Staging.Bits) {
        PlaceColours<false>(r.Staging.Row(stored) + 3 * int64_t(g.X0), 3 * int64_t(g.Dx), in, n);
    } else if (r.Reducing) {
        PlaceColours<true>(r.CubeRow.get(), 3, in, n);
        QuantizeRow(row, r.CubeRow.get());
    } else if (r.Interlaced) {
        PlaceColours<false>(row + 3 * int64_t(g.X0), 3 * int64_t(g.Dx), in, n);
    } else {
        PlaceColours<true>(row, 3, in, n);
    }
}

void DecodeRows() {
    ReaderState& r = *Reader;
    CodecProgress progress(AbortPngRead);
    int16_t passes = r.Staging.Bits ? 2 : 1;
    progress.StartPass();
    for (;;) {
        spng_row_info info{};
        Check(spng_get_row_info(r.Context, &info));
        progress.Step(r.ScanlinesDone, r.TotalScanlines, 0, passes);
        int error = spng_decode_scanline(r.Context, r.Scanline.get(), size_t(r.ScanlineBytes));
        // The last scanline comes with the end-of-image state.
        if (error != 0 && error != SPNG_EOI) LibraryFailure(error);
        PlaceScanline(info);
        ++r.ScanlinesDone;
        if (error == SPNG_EOI) break;
    }
}

// The staged 24-bit rows through the cube, top row first as they came.
void QuantizeStaged(CodecProgress* progress) {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    if (progress) progress->StartPass();
    for (int32_t y = 0; y < v.ImageHeight; ++y) {
        if (progress) progress->Step(y, v.ImageHeight, 1, 2);
        int64_t stored = v.ImageHeight - 1 - y;
        QuantizeRow(v.ImageBits + stored * v.RowBytes, r.Staging.Row(stored));
    }
    r.Staging.Bits.reset();
}

// A palette shorter than the indexes used is lengthened with black.
void CoverIndexes() {
    TViewerHost& v = *Viewer;
    ReaderState& r = *Reader;
    if (!r.TrackIndexes || r.MaxIndex < v.NumColors) return;
    v.SetColorTable(nullptr, r.MaxIndex + 1);
    v.ImageHeader.biClrUsed = v.ImageHeader.biClrImportant = uint32_t(v.NumColors);
    v.RebuildPalette();
}

// A picture cut short by an error or a cancel keeps what was decoded.
void KeepPartialPicture() {
    ReaderState& r = *Reader;
    if (!Viewer->ImageBits) return;
    if (r.Staging.Bits && r.Reducing && r.ScanlinesDone > 0) QuantizeStaged(nullptr);
    CoverIndexes();
}

void ReadBody() {
    ScanChunks();
    ReadHeader();
    KeepColourProfile();
    PlanPicture();
    Check(spng_decode_image(Reader->Context, nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE));
    BuildColors();
    AllocatePicture();
    DecodeRows();
    if (Reader->Staging.Bits) {
        CodecProgress progress(AbortPngRead);
        QuantizeStaged(&progress);
    }
    CoverIndexes();
    Reader->Release();
}

// ---- Writing -----------------------------------------------------------------------

struct WriterState {
    std::string Path;
    SafeOutputFile File;
    spng_ctx* Context = nullptr;
    RowBuffer Row;   // one row in the file's form
    PictureMetadata Blocks;   // what the file carries; the library points into it
    spng_exif Exif{};
    spng_text Xmp{};

    void Release() {
        if (Context) spng_ctx_free(Context);
        Context = nullptr;
        Row.Release();
        Blocks.Clear();
    }
};

// The state of the write under way on this thread (CodecRun).
thread_local WriterState* Writer = nullptr;

[[noreturn]] void WriteFailure(PngMessage m, const char* reason = "") {
    Viewer->ErrorBox(nullptr, kMessages[m], Writer->Path.c_str(), reason);
    AbortPngWrite();
}

[[noreturn]] void EncoderFailure(int error) {
    if (error == SPNG_EMEM) {
        Viewer->ReportOutOfMemory();
        AbortPngWrite();
    }
    if (error == SPNG_IO_ERROR) WriteFailure(WriteError);
    WriteFailure(CantEncode, spng_strerror(error));
}

int TakeBytes(spng_ctx*, void*, void* src, size_t length) {
    return Writer->File.Write(src, length) ? 0 : SPNG_IO_ERROR;
}

// How the picture goes into the file.
struct OutputPlan {
    bool Palette = false;
    int Depth = 8;        // bits per sample
    int32_t Entries = 0;  // palette entries
    int64_t RowBytes = 0;
};

int32_t LargestIndex(const TViewerHost& v) {
    uint8_t largest = 0;
    for (int32_t y = 0; y < v.ImageHeight; ++y) {
        const uint8_t* row = v.ImageBits + int64_t(y) * v.RowBytes;
        for (int32_t x = 0; x < v.ImageWidth; ++x) largest = std::max(largest, row[x]);
    }
    return largest;
}

OutputPlan PlanOutput() {
    const TViewerHost& v = *Viewer;
    OutputPlan plan;
    plan.Palette = v.HasColorTable != 0;
    if (plan.Palette) {
        // Every index a pixel uses must have its entry.
        plan.Entries = std::clamp(std::max(v.NumColors, LargestIndex(v) + 1), int32_t(1), int32_t(256));
        plan.Depth = plan.Entries <= 2 ? 1 : plan.Entries <= 4 ? 2 : plan.Entries <= 16 ? 4 : 8;
        plan.RowBytes = (int64_t(v.ImageWidth) * plan.Depth + 7) / 8;
    } else {
        plan.RowBytes = int64_t(v.ImageWidth) * 3;
    }
    return plan;
}

// Row y of the picture, counted from the top, in the file's form. Safe on
// the writer's worker threads: it reads only the picture it is given.
const uint8_t* FileRow(const TViewerHost& v, const OutputPlan& plan, int32_t y, uint8_t* scratch) {
    const uint8_t* row = v.ImageBits + int64_t(v.ImageHeight - 1 - y) * v.RowBytes;
    int32_t width = v.ImageWidth;
    if (!plan.Palette) {
        for (int32_t x = 0; x < width; ++x, row += 3, scratch += 3) {
            scratch[0] = row[2];
            scratch[1] = row[1];
            scratch[2] = row[0];
        }
        return scratch - int64_t(width) * 3;
    }
    if (plan.Depth == 8) return row;
    std::memset(scratch, 0, size_t(plan.RowBytes));
    int perByte = 8 / plan.Depth;
    for (int32_t x = 0; x < width; ++x)
        scratch[x / perByte] |= uint8_t(row[x] << (8 - plan.Depth * (x % perByte + 1)));
    return scratch;
}

// The file's Exif (eXIf) and XMP (an iTXt chunk, uncompressed, as other
// programs look for it first) go before the image data. PNG has no IPTC
// chunk of its own; it is not written.
int SetMetadataChunks(spng_ctx* ctx) {
    WriterState& w = *Writer;
    w.Blocks = MetadataToWrite(*Viewer);
    int error = 0;
    if (!w.Blocks.Exif.empty()) {
        w.Exif.length = w.Blocks.Exif.size();
        w.Exif.data = reinterpret_cast<char*>(w.Blocks.Exif.data());
        error = spng_set_exif(ctx, &w.Exif);
    }
    if (!error && !w.Blocks.Xmp.empty()) {
        w.Xmp = spng_text{};
        std::memcpy(w.Xmp.keyword, kXmpKeyword, sizeof kXmpKeyword);
        w.Xmp.type = SPNG_ITXT;
        w.Xmp.length = w.Blocks.Xmp.size();
        // The library measures the text with strlen as it writes the chunk.
        w.Blocks.Xmp.push_back(0);
        w.Xmp.text = reinterpret_cast<char*>(w.Blocks.Xmp.data());
        static char kNothing[] = "";
        w.Xmp.language_tag = kNothing;
        w.Xmp.translated_keyword = kNothing;
        error = spng_set_text(ctx, &w.Xmp, 1);
    }
    return error;
}

// The picture's colour profile, as an iCCP chunk.
int SetColourProfile(spng_ctx* ctx) {
    const std::vector<uint8_t>& icc = Viewer->Metadata.IccProfile;
    if (icc.empty() || icc.size() > kLargestIccProfile) return 0;
    spng_iccp iccp{};
    std::snprintf(iccp.profile_name, sizeof iccp.profile_name, "%s", "ICC profile");
    iccp.profile_len = icc.size();
    iccp.profile = reinterpret_cast<char*>(const_cast<uint8_t*>(icc.data()));
    return spng_set_iccp(ctx, &iccp);
}

// A new encoder for the picture's first `height` rows (the trial's sample
// has its own height), gathering in memory; or, streaming to the file, one
// that has written the signature and every chunk before the image data,
// which this file then writes itself.
spng_ctx* NewEncoder(const OutputPlan& plan, uint32_t height, int level, int strategy, bool toMemory, int& error) {
    const TViewerHost& v = *Viewer;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    error = SPNG_EMEM;
    if (!ctx) return nullptr;
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(v.ImageWidth);
    ihdr.height = height;
    ihdr.bit_depth = uint8_t(plan.Depth);
    ihdr.color_type = plan.Palette ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
    error = toMemory ? spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) : spng_set_png_stream(ctx, TakeBytes, nullptr);
    if (!error) error = spng_set_ihdr(ctx, &ihdr);
    if (!error && plan.Palette) {
        spng_plte plte{};
        plte.n_entries = uint32_t(plan.Entries);
        for (int32_t i = 0; i < plan.Entries; ++i) {
            const plat::RGBQUAD& c = i < v.NumColors ? v.ImageColors[i] : plat::RGBQUAD{};
            plte.entries[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue, 255};
        }
        error = spng_set_plte(ctx, &plte);
    }
    // Palette rows are not filtered: their indexes are no quantities.
    if (!error && !toMemory) error = SetColourProfile(ctx);
    if (!error) error = spng_set_option(ctx, SPNG_FILTER_CHOICE, plan.Palette ? SPNG_DISABLE_FILTERING : SPNG_FILTER_CHOICE_ALL);
    if (!error) error = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    if (!error) error = spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, strategy);
    if (!error && !toMemory) error = SetMetadataChunks(ctx);
    if (!error && toMemory) error = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    if (!error && !toMemory) error = spng_encode_chunks(ctx);
    if (error) {
        spng_ctx_free(ctx);
        return nullptr;
    }
    return ctx;
}

// The sample the strategies are tried on: a few bands of rows across the
// picture, about this many bytes in all.
constexpr int64_t kTrialBytes = int64_t(128) << 10;
constexpr int32_t kTrialBands = 4;

// The size of the sample packed with strategy; 0 when that failed.
size_t TrialSize(const OutputPlan& plan, const std::vector<int32_t>& rows, int level, int strategy, uint8_t* scratch) {
    int error = 0;
    spng_ctx* ctx = NewEncoder(plan, uint32_t(rows.size()), level, strategy, true, error);
    if (!ctx) return 0;
    for (size_t i = 0; i < rows.size() && error == 0; ++i)
        error = spng_encode_row(ctx, FileRow(*Viewer, plan, rows[i], scratch), size_t(plan.RowBytes));
    size_t size = 0;
    if (error == SPNG_EOI) {
        int taken = 0;
        void* png = spng_get_png_buffer(ctx, &size, &taken);
        if (taken) size = 0;
        std::free(png);
    }
    spng_ctx_free(ctx);
    return size;
}

// Run-length packing when it does at least as well on the sample.
int ChooseStrategy(const OutputPlan& plan, int level, uint8_t* scratch) {
    const TViewerHost& v = *Viewer;
    int64_t perBand = std::clamp<int64_t>(kTrialBytes / (kTrialBands * std::max<int64_t>(plan.RowBytes, 1)), 1, 16);
    std::vector<int32_t> rows;
    if (int64_t(v.ImageHeight) <= perBand * kTrialBands) {
        for (int32_t y = 0; y < v.ImageHeight; ++y) rows.push_back(y);
    } else {
        for (int32_t b = 0; b < kTrialBands; ++b) {
            int64_t start = int64_t(v.ImageHeight) * (2 * b + 1) / (2 * kTrialBands) - perBand / 2;
            for (int64_t y = start; y < start + perBand; ++y) rows.push_back(int32_t(y));
        }
    }
    size_t runLength = TrialSize(plan, rows, level, Z_RLE, scratch);
    size_t standard = TrialSize(plan, rows, level, Z_DEFAULT_STRATEGY, scratch);
    return runLength != 0 && (standard == 0 || runLength <= standard) ? Z_RLE : Z_DEFAULT_STRATEGY;
}

// ---- The image data, filtered and packed on every core ------------------------------

// The image data is packed in pieces of about this many filtered bytes, on
// as many threads as there are cores; see formats/parallel_deflate.h.
constexpr int64_t kPieceBytes = int64_t(512) << 10;

inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    int p = int(a) + int(b) - int(c);
    int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The row filtered by type into out; the sum of its bytes read as signed
// numbers, the measure the reference library's heuristic minimises.
uint64_t FilterRow(int type, const uint8_t* row, const uint8_t* prev, int64_t n, int bpp, uint8_t* out) {
    uint64_t sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        uint8_t a = i >= bpp ? row[i - bpp] : 0;
        uint8_t b = prev[i];
        uint8_t c = i >= bpp ? prev[i - bpp] : 0;
        uint8_t predicted = type == 1 ? a : type == 2 ? b : type == 3 ? uint8_t((a + b) >> 1) : type == 4 ? Paeth(a, b, c) : 0;
        uint8_t d = uint8_t(row[i] - predicted);
        out[i] = d;
        sum += uint64_t(std::abs(int(int8_t(d))));
    }
    return sum;
}

// The filtered rows [first, last) as the file holds them: each its filter
// byte and its bytes. A truecolour row takes the filter whose result has
// the smallest sum; palette rows are not filtered, their indexes being no
// quantities.
void FillFilteredRows(const TViewerHost& v, const OutputPlan& plan, int64_t first, int64_t last, uint8_t* out) {
    const int64_t n = plan.RowBytes;
    std::vector<uint8_t> scratch(static_cast<size_t>(n) * 4), candidate(static_cast<size_t>(n));
    uint8_t* rowCopy = scratch.data();
    uint8_t* prevCopy = rowCopy + n;
    uint8_t* convert = prevCopy + n;
    uint8_t* best = convert + n;
    std::fill(prevCopy, prevCopy + n, uint8_t(0));
    if (!plan.Palette && first > 0) std::memcpy(prevCopy, FileRow(v, plan, int32_t(first - 1), convert), size_t(n));
    for (int64_t y = first; y < last; ++y, out += n + 1) {
        if (plan.Palette) {
            out[0] = 0;
            std::memcpy(out + 1, FileRow(v, plan, int32_t(y), convert), size_t(n));
            continue;
        }
        // A truecolour row is always converted into the scratch it is given.
        FileRow(v, plan, int32_t(y), rowCopy);
        uint64_t bestSum = UINT64_MAX;
        int bestType = 0;
        for (int type = 0; type < 5; ++type) {
            uint64_t sum = FilterRow(type, rowCopy, prevCopy, n, 3, candidate.data());
            if (sum < bestSum) {
                bestSum = sum;
                bestType = type;
                std::swap_ranges(candidate.begin(), candidate.end(), best);
            }
        }
        out[0] = uint8_t(bestType);
        std::memcpy(out + 1, best, size_t(n));
        std::swap(rowCopy, prevCopy);
    }
}

bool WriteChunk(SafeOutputFile& file, const char* type, const uint8_t* data, size_t length) {
    uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                       uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    if (length > 0) crc = crc32_z(crc, data, length);
    uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    return file.Write(head, sizeof head) && (length == 0 || file.Write(data, length)) && file.Write(tail, sizeof tail);
}

void WriteBody() {
    const TViewerHost& v = *Viewer;
    WriterState& w = *Writer;
    OutputPlan plan = PlanOutput();
    int level = std::clamp<int>(v.PngLevel, 0, 9);
    if (!w.Row.Allocate(std::max<int64_t>(plan.RowBytes, int64_t(v.ImageWidth) * 3))) {
        Viewer->ReportOutOfMemory();
        AbortPngWrite();
    }
    int strategy = level > 0 ? ChooseStrategy(plan, level, w.Row.get()) : Z_DEFAULT_STRATEGY;
    int error = 0;
    w.Context = NewEncoder(plan, uint32_t(v.ImageHeight), level, strategy, false, error);
    if (!w.Context) EncoderFailure(error);
    spng_ctx_free(w.Context);
    w.Context = nullptr;
    CodecProgress progress(AbortPngWrite);
    progress.StartPass();
    bool writeFailed = false;
    bool packed = deflate_pieces::ZlibStream(
        v.ImageHeight, plan.RowBytes + 1, level, strategy, kPieceBytes,
        [&v, &plan](int64_t first, int64_t last, uint8_t* out) { FillFilteredRows(v, plan, first, last, out); },
        [&w, &writeFailed](const uint8_t* bytes, size_t n) {
            writeFailed = !WriteChunk(w.File, "IDAT", bytes, n);
            return !writeFailed;
        },
        [&](int64_t rowsDone) { progress.Step(rowsDone, v.ImageHeight); });
    if (writeFailed) WriteFailure(WriteError);
    if (!packed) {
        Viewer->ReportOutOfMemory();
        AbortPngWrite();
    }
    if (!WriteChunk(w.File, "IEND", nullptr, 0)) WriteFailure(WriteError);
    w.Release();
    if (!w.File.Commit()) WriteFailure(CloseError);
}

}  // namespace

int16_t ReadPngFile(const std::string& path) {
    CodecRun<ReaderState> run(Reader);
    TViewerHost& v = *Viewer;
    Reader->Release();
    Reader->Reset();
    Reader->Path = path;
    // The old picture goes first, so that even a file that cannot be opened
    // leaves the window empty.
    v.DiscardImage();
    if (!Reader->File.Open(path)) {
        v.ErrorBox(nullptr, kMessages[CantOpen], path.c_str());
        return 0;
    }
    RunCodecEntry(ReadBody);
    // Also after the chunk list could not grow, which unwinds past the abort routine.
    Reader->Release();
    // A reader that made its block returns success: after an error or a
    // cancel the rows decoded so far stay and are shown.
    return v.ImageBits ? 1 : 0;
}

int16_t WritePngFile(const std::string& path) {
    CodecRun<WriterState> run(Writer);
    Writer->Release();
    Writer->Path = path;
    if (!Writer->File.Create(path)) {
        Viewer->ErrorBox(nullptr, kMessages[CantCreate], path.c_str());
        return 0;
    }
    bool written = RunCodecEntry(WriteBody);
    Writer->Release();
    if (!written) Writer->File.Discard();
    return written ? 1 : 0;
}

void AbortPngRead() {
    if (Reader) {
        KeepPartialPicture();
        Reader->Release();
    }
    UnwindToCodecEntry();
}

void AbortPngWrite() {
    if (Writer) {
        Writer->Release();
        Writer->File.Discard();
    }
    UnwindToCodecEntry();
}

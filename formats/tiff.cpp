// TIFF files through the system libtiff, which is called and never copied.
//
// Reading. The first page (directory) of the file, or the one asked for
// (`RequestedPage`), its pages counted (`PageCount`), with every compression
// the library decodes, in one of two ways:
// - Strips of interleaved samples of grey, palette, RGB or CMYK pictures,
//   top row first, are read a scanline at a time and their samples brought
//   to 8 bits here: 1 to 32 bits of unsigned or signed integers, 32- and
//   64-bit floating point (0 to 1). The working memory is one row, however
//   large the strips, and a row the library cannot decode costs only itself.
// - Everything else (tiles, separate planes, YCbCr, CIE Lab, alpha at 8 or
//   16 bits) goes through libtiff's RGBA
//   interface, which renders 1 to 16 bits per sample a band of strips or
//   tiles at a time and goes on past a strip it cannot decode.
// libtiff reads through our checked file access and is limited to the one
// block limit for any single allocation; the picture is checked against the
// largest-picture limit from the header before anything sized by it exists,
// and refused when the file cannot hold an eighth of its samples at the
// best its compression could do (a damaged or hostile file that would be
// nearly all background). Progress and cancel come between rows or bands.
// - Grey pictures of one sample (no alpha) become 8-bit pictures with a grey
//   table of 256 steps (16-bit samples rounded as the library rounds them);
//   palette pictures of up to 8 bits become 8-bit pictures with the file's
//   palette.
// - Everything else becomes 24 bits, or 8 bits through the colour cube with
//   `Read8Bit`; alpha, associated or not, is composited over white; CMYK
//   becomes RGB as the library's own rendering does.
// - The library's first error of a read is the message shown; every row it
//   could decode stays, the others are background.
//
// Writing. Deflate-compressed, one strip per band of about 256 KB: a 24-bit
// picture as 8-bit RGB with the horizontal predictor, an 8-bit picture as a
// palette file with its own colour table. The strips are differenced and
// compressed here, on every core (libdeflate, at the level libtiff's own
// deflate would use), and handed to libtiff raw. libtiff seeks back while it writes
// (the first directory's offset lives in the header), so it writes into
// memory, and the finished file goes to the safe writer. Progress and cancel
// come between strips, in this file's own frames, while no worker runs.
#include "formats/tiff.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <libdeflate.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "core/codec.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/viewer_host.h"
#include "formats/exif.h"
#include "formats/library_rows.h"
#include "formats/parallel_deflate.h"

namespace {

// ---- Messages ----------------------------------------------------------------------

enum class TiffMessage {
    CantOpen,
    NotTiff,
    Unsupported,
    LibraryError,
    CantCreate,
    WriteError,
    // The two with a reason, for when the library gave none.
    UnsupportedNoReason,
    LibraryErrorNoReason,
};

constexpr const char* kTiffMessages[] = {
    "Can't open: '%s'.",
    "Not a TIFF file: '%s'.",
    "Unsupported TIFF file: '%s' (%s).",
    "Error in TIFF file: '%s' (%s).",
    "Can't create: '%s'.",
    "Write error on: '%s'.",
    "Unsupported TIFF file: '%s'.",
    "Error in TIFF file: '%s'.",
};

static_assert(std::size(kTiffMessages) == size_t(TiffMessage::LibraryErrorNoReason) + 1, "one text per message");

const char* Text(TiffMessage m) { return kTiffMessages[int(m)]; }

// The library's first error of an operation, kept for the message box: its
// handlers run inside the library and may do nothing but record.
struct LibraryError {
    char Text[256] = {};
    bool Seen = false;
};

int RecordError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* e = static_cast<LibraryError*>(user);
    if (!e->Seen) {
        e->Seen = true;
        char body[200];
        std::vsnprintf(body, sizeof body, format, args);
        std::snprintf(e->Text, sizeof e->Text, "%s%s%s", module ? module : "", module ? ": " : "", body);
    }
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// ---- Reading -----------------------------------------------------------------------

// libtiff's view of our checked file.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n) {
    if (n < 0) return -1;
    return tmsize_t(static_cast<InputFile*>(h)->Read(buffer, size_t(n)));
}
tmsize_t NoWriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<InputFile*>(h);
    int64_t base = whence == SEEK_CUR ? f->Tell() : whence == SEEK_END ? f->Size() : 0;
    int64_t to = base + int64_t(offset);
    if (int64_t(offset) < 0 && whence == SEEK_SET) return toff_t(-1);
    if (!f->Seek(to)) return toff_t(-1);
    return toff_t(to);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return toff_t(static_cast<InputFile*>(h)->Size()); }
int NoMapProc(thandle_t, void**, toff_t*) { return 0; }
void NoUnmapProc(thandle_t, void*, toff_t) {}

enum class ReadKind { TrueColor, Grey, Palette };

struct ReaderState {
    std::string Path;
    InputFile File;
    TIFF* Tiff = nullptr;
    TIFFOpenOptions* Options = nullptr;
    TIFFRGBAImage Image;
    bool ImageBegun = false;
    LibraryError Error;
    RowBuffer Raster;   // one band of rows as the library renders them
    RowBuffer IndexRow;
    LibraryRows Rows;

    void Release() {
        if (ImageBegun) TIFFRGBAImageEnd(&Image);
        ImageBegun = false;
        if (Tiff) TIFFClose(Tiff);
        Tiff = nullptr;
        if (Options) TIFFOpenOptionsFree(Options);
        Options = nullptr;
        Raster.Release();
        IndexRow.Release();
        Rows.Release();
        File.Close();
    }
};

// The state of the read under way on this thread (CodecRun).
thread_local ReaderState* Reader = nullptr;

[[noreturn]] void FailRead(TiffMessage m) {
    // A message with a reason and no reason to give leaves out its "()".
    const bool reason = Reader->Error.Seen && Reader->Error.Text[0];
    if (!reason && m == TiffMessage::Unsupported) m = TiffMessage::UnsupportedNoReason;
    if (!reason && m == TiffMessage::LibraryError) m = TiffMessage::LibraryErrorNoReason;
    Viewer->ErrorBox(nullptr, Text(m), Reader->Path.c_str(), reason ? Reader->Error.Text : "");
    AbortTiffRead();
}

[[noreturn]] void FailReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortTiffRead();
}

// The palette as the library renders it: 8-bit entries where every entry
// The file's colour profile (tag 34675); an RGB one that lcms2 accepts goes
// with the picture, anything else is dropped without a word.
void KeepColourProfile(TIFF* tif) {
    uint32_t size = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) && data)
        KeepIccProfile(*Viewer, static_cast<const uint8_t*>(data), size);
}

// fits in 8 bits (some writers store them so), else the top 8 bits.
int32_t ReadPalette(TIFF* tif, uint16_t bits, plat::RGBQUAD* colors) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return 0;
    int32_t count = int32_t(1) << bits;
    bool wide = false;
    for (int32_t i = 0; i < count; ++i)
        if (r[i] >= 256 || g[i] >= 256 || b[i] >= 256) wide = true;
    for (int32_t i = 0; i < count; ++i) {
        auto cvt = [wide](uint16_t x) { return uint8_t(wide ? x >> 8 : x); };
        colors[i] = {cvt(b[i]), cvt(g[i]), cvt(r[i]), 0};
    }
    return count;
}

uint32_t PackRgb(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// The camera's tags (the first directory's and the Exif and GPS
// directories, through exiv2 over the mapped file), the XMP packet (tag 700)
// and the IPTC block (tag 33723), within the metadata limits.
void TakeMetadata(TIFF* tif) {
    PictureMetadata& m = Viewer->Metadata;
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &count, &data) && data && count <= kMaxXmpBytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m.Xmp.assign(p, p + count);
    }
    if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &count, &data) && data) {
        const TIFFField* f = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
        const uint64_t bytes = uint64_t(count) * uint64_t(f ? std::max(TIFFDataWidth(TIFFFieldDataType(f)), 1) : 1);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (bytes <= kMaxIptcBytes) m.Iptc.assign(p, p + bytes);
    }
    int fd = open(Reader->Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) <= UINT32_MAX) {
        void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            m.Exif = ExifOfTiff(static_cast<const uint8_t*>(map), size_t(st.st_size));
            munmap(map, size_t(st.st_size));
        }
    }
    close(fd);
}

// ---- Samples of any depth, a scanline at a time ------------------------------------

// What the scanline reader needs to know of a file it takes.
struct ScanlineLayout {
    uint16_t Bits = 8, Format = SAMPLEFORMAT_UINT, Photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t PerPixel = 1;   // samples per pixel, extra ones included
    uint16_t Colour = 1;     // colour samples: 1 grey or palette, 3 RGB, 4 CMYK
    int Alpha = -1;          // the alpha sample's place, -1 without
    bool Associated = false;
};

// Whether the scanline reader takes this file, and how its samples lie.
bool ScanlinesTake(TIFF* tif, ScanlineLayout& l) {
    uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    uint16_t extra = 0, inkset = INKSET_CMYK;
    uint16_t* extraTypes = nullptr;
    if (TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.Photometric)) return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.PerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.Bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.Format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    if ((planar != PLANARCONFIG_CONTIG && l.PerPixel > 1) || compression == COMPRESSION_OJPEG)
        return false;
    switch (l.Photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: l.Colour = 1; break;
    case PHOTOMETRIC_PALETTE:
        if (l.Bits > 8 || l.Format != SAMPLEFORMAT_UINT) return false;
        l.Colour = 1;
        break;
    case PHOTOMETRIC_RGB: l.Colour = 3; break;
    case PHOTOMETRIC_SEPARATED:
        if (inkset != INKSET_CMYK) return false;
        l.Colour = 4;
        break;
    default: return false;
    }
    if (l.PerPixel < l.Colour || l.PerPixel - l.Colour != extra) return false;
    switch (l.Format) {
    case SAMPLEFORMAT_VOID: l.Format = SAMPLEFORMAT_UINT; [[fallthrough]];
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_INT:
        if (l.Bits < 1 || l.Bits > 32) return false;
        break;
    case SAMPLEFORMAT_IEEEFP:
        if (l.Bits != 32 && l.Bits != 64) return false;
        break;
    default: return false;
    }
    const bool integral = l.Format == SAMPLEFORMAT_UINT;
    if (extra > 0) {
        // As the library's rendering takes them: an unspecified extra sample
        // after three or more is associated alpha.
        const uint16_t t = extraTypes[0];
        if (t == EXTRASAMPLE_ASSOCALPHA || t == EXTRASAMPLE_UNASSALPHA ||
            (t == EXTRASAMPLE_UNSPECIFIED && l.PerPixel > 3)) {
            l.Alpha = l.Colour;
            l.Associated = t != EXTRASAMPLE_UNASSALPHA;
        }
        // Alpha of 8 and 16 bits the library renders, and its rounding is
        // the one pictures were always read with.
        if (l.Alpha >= 0 && integral && (l.Bits == 8 || l.Bits == 16)) return false;
        if (l.Photometric == PHOTOMETRIC_PALETTE) return false;
    }
    return true;
}

// Sample i of a decoded row (the library hands over 16-, 24- and 32-bit
// samples in the machine's order, the others packed from the high bit),
// brought to 8 bits: integers scaled from their range, rounded as the
// library rounds 16 bits; signed ones from their lowest value up; floating
// point from 0 to 1.
uint8_t SampleTo8(const uint8_t* row, uint64_t i, const ScanlineLayout& l) {
    if (l.Format == SAMPLEFORMAT_IEEEFP) {
        double f;
        if (l.Bits == 32) {
            float x;
            std::memcpy(&x, row + i * 4, 4);
            f = x;
        } else {
            std::memcpy(&f, row + i * 8, 8);
        }
        if (!(f > 0)) return 0;   // NaN too
        return f >= 1 ? 255 : uint8_t(f * 255 + 0.5);
    }
    uint32_t v;
    switch (l.Bits) {
    case 8: v = row[i]; break;
    case 16: {
        uint16_t x;
        std::memcpy(&x, row + i * 2, 2);
        v = x;
        break;
    }
    case 24: {
        const uint8_t* p = row + i * 3;
        uint8_t b[4] = {p[0], p[1], p[2], 0};
        if constexpr (std::endian::native == std::endian::big) b[3] = p[2], b[2] = p[1], b[1] = p[0], b[0] = 0;
        std::memcpy(&v, b, 4);
        break;
    }
    case 32: std::memcpy(&v, row + i * 4, 4); break;
    default: {
        uint64_t bit = i * l.Bits, got = 0;
        for (unsigned k = 0; k < l.Bits; ++k, ++bit) got = got << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
        v = uint32_t(got);
    }
    }
    const uint64_t top = (uint64_t(1) << l.Bits) - 1;
    if (l.Format == SAMPLEFORMAT_INT) v ^= uint32_t(1) << (l.Bits - 1);
    if (l.Bits == 8) return uint8_t(v);
    if (l.Bits < 8) return uint8_t(v * 255 / top);
    return uint8_t((uint64_t(v) * 255 + top / 2) / top);
}

// The rows of a file the scanline reader takes, into the picture begun.
void ReadScanlines(TIFF* tif, const ScanlineLayout& l, uint32_t width, uint32_t height, bool indexed) {
    ReaderState& r = *Reader;
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    if (lineBytes <= 0 || !r.Raster.Allocate(lineBytes) || !r.IndexRow.Allocate(CheckedMul(width, indexed ? 1 : 3)))
        FailReadOutOfMemory();
    uint8_t* line = r.Raster.get();
    uint8_t* out = r.IndexRow.get();
    const bool white = l.Photometric == PHOTOMETRIC_MINISWHITE;
    const bool fast = l.Bits == 8 && l.Format == SAMPLEFORMAT_UINT;
    bool damaged = false;
    CodecProgress progress(AbortTiffRead);
    progress.StartPass();
    for (uint32_t y = 0; y < height; ++y) {
        if ((y & 63) == 0) progress.Step(y, height);
        // A row the library cannot decode stays background; the next one is
        // tried all the same (a fax file finds its way at the next line).
        if (TIFFReadScanline(tif, line, y, 0) < 0) {
            damaged = true;
            continue;
        }
        if (indexed) {
            if (fast && !white) {
                std::memcpy(out, line, width);
            } else {
                for (uint32_t x = 0; x < width; ++x) {
                    if (l.Photometric == PHOTOMETRIC_PALETTE) {
                        // Indexes are the samples themselves, not scaled.
                        const uint64_t bit = uint64_t(x) * l.Bits;
                        out[x] = uint8_t((line[bit >> 3] >> (8 - l.Bits - (bit & 7))) & ((1u << l.Bits) - 1));
                        continue;
                    }
                    const uint8_t g = SampleTo8(line, x, l);
                    out[x] = white ? uint8_t(255 - g) : g;
                }
            }
            r.Rows.PutIndexRow(int32_t(y), out);
            continue;
        }
        if (fast && l.Colour == 3 && l.PerPixel == 3) {
            r.Rows.PutRow(int32_t(y), line, LibraryLayout::Rgb);
            continue;
        }
        uint64_t at = 0;
        for (uint32_t x = 0; x < width; ++x, at += l.PerPixel) {
            unsigned c[4];
            for (unsigned k = 0; k < l.Colour; ++k) c[k] = SampleTo8(line, at + k, l);
            if (l.Colour == 1) c[0] = white ? 255 - c[0] : c[0], c[1] = c[2] = c[0];
            if (l.Colour == 4) {
                // As the library renders CMYK: each ink taken from white, then the black.
                const unsigned k = 255 - c[3];
                c[0] = k * (255 - c[0]) / 255, c[1] = k * (255 - c[1]) / 255, c[2] = k * (255 - c[2]) / 255;
            }
            if (l.Alpha >= 0) {
                const unsigned a = SampleTo8(line, at + unsigned(l.Alpha), l);
                for (int k = 0; k < 3; ++k)
                    c[k] = l.Associated ? std::min(255u, c[k] + 255 - a) : OverWhite(c[k], a);
            }
            out[x * 3] = uint8_t(c[0]), out[x * 3 + 1] = uint8_t(c[1]), out[x * 3 + 2] = uint8_t(c[2]);
        }
        r.Rows.PutRow(int32_t(y), out, LibraryLayout::Rgb);
    }
    // A decoder may find its way again after an error and say the row is
    // whole; the error still says the picture is damaged.
    if (damaged || r.Error.Seen) FailRead(TiffMessage::LibraryError);
}

// ---- What a file can hold ----------------------------------------------------------

// The most bytes of samples one byte of this compression can decode to
// (deflate's 1032, LZW's longest string per 12-bit code, PackBits' 128 from
// 2, a fax line of white in one bit); 0 where the compression sets no bound.
int64_t MostExpansion(TIFF* tif) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 2730;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return std::max<int64_t>(1, int64_t(TIFFScanlineSize64(tif))) * 8;
    default: return 0;
    }
}

// True when the strips or tiles in the file, at the most their compression
// can expand, hold at least an eighth of the picture's samples. A file
// short of that would be a picture of background it has no data for.
bool HoldsThePicture(TIFF* tif, uint32_t height, int64_t fileSize) {
    const int64_t ratio = MostExpansion(tif);
    if (ratio == 0) return true;
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    int64_t held = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        const int64_t at = int64_t(TIFFGetStrileOffset(tif, i)), count = int64_t(TIFFGetStrileByteCount(tif, i));
        if (at < 0 || count < 0 || at >= fileSize) continue;
        held += std::min(count, fileSize - at);
        if (held > INT64_MAX / 4 / ratio) return true;
    }
    uint16_t planar = PLANARCONFIG_CONTIG, spp = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    const uint64_t piece = tiled ? TIFFTileSize64(tif) : 0;
    const double needed = tiled ? double(piece) * pieces
                                : double(TIFFScanlineSize64(tif)) * height * (planar == PLANARCONFIG_SEPARATE ? spp : 1);
    return double(held) * double(ratio) * 8 + 65536 >= needed;
}

void ReadImage() {
    ReaderState& r = *Reader;
    r.Options = TIFFOpenOptionsAlloc();
    if (!r.Options) FailReadOutOfMemory();
    TIFFOpenOptionsSetMaxSingleMemAlloc(r.Options, tmsize_t(std::min<int64_t>(kMaxBlockBytes, INT64_MAX / 2)));
    TIFFOpenOptionsSetErrorHandlerExtR(r.Options, RecordError, &r.Error);
    TIFFOpenOptionsSetWarningHandlerExtR(r.Options, IgnoreWarning, nullptr);
    r.Tiff = TIFFClientOpenExt(r.Path.c_str(), "rm", &r.File, ReadProc, NoWriteProc, SeekProc, CloseProc, SizeProc,
                               NoMapProc, NoUnmapProc, r.Options);
    if (!r.Tiff) FailRead(TiffMessage::NotTiff);
    TIFF* tif = r.Tiff;
    // A scan of many pages, a fax: the pages are counted (the title and
    // --info say how many) and the one asked for is read, the first unless
    // a page was turned.
    TViewerHost& host = *Viewer;
    host.PageCount = int32_t(std::min<int64_t>(TIFFNumberOfDirectories(tif), INT32_MAX));
    if (host.RequestedPage > 0 && !TIFFSetDirectory(tif, tdir_t(host.RequestedPage))) {
        std::snprintf(r.Error.Text, sizeof r.Error.Text, "no page %d of %d", int(host.RequestedPage) + 1,
                      int(host.PageCount));
        r.Error.Seen = true;
        FailRead(TiffMessage::LibraryError);
    }

    uint32_t width = 0, height = 0;
    uint16_t photometric = 0, spp = 1, bps = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) FailRead(TiffMessage::NotTiff);
    TakeMetadata(tif);

    ScanlineLayout layout;
    const bool scanlines = ScanlinesTake(tif, layout);
    char why[1024] = {};
    // The RGBA interface is asked before the picture exists, so that what
    // it cannot render is refused before a block is made for it.
    if (!scanlines && (!TIFFRGBAImageOK(tif, why) || !TIFFRGBAImageBegin(&r.Image, tif, 0, why))) {
        if (!r.Error.Seen) std::snprintf(r.Error.Text, sizeof r.Error.Text, "%s", why), r.Error.Seen = true;
        FailRead(TiffMessage::Unsupported);
    }
    r.ImageBegun = !scanlines;
    if (!HoldsThePicture(tif, height, r.File.Size())) {
        std::snprintf(r.Error.Text, sizeof r.Error.Text, "its data is too short for a %ux%u picture", width, height);
        r.Error.Seen = true;
        FailRead(TiffMessage::LibraryError);
    }
    // Rows are read as stored, top row first; the loading command turns
    // the picture as the tag says.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation >= 2 && orientation <= 8) Viewer->CameraOrientation = int16_t(orientation);

    KeepColourProfile(tif);
    ReadKind kind = ReadKind::TrueColor;
    if (hasPhotometric && spp == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE))
        kind = ReadKind::Grey;
    if (hasPhotometric && spp == 1 && photometric == PHOTOMETRIC_PALETTE && bps <= 8) kind = ReadKind::Palette;

    // The picture first: the header alone decides whether it can be had.
    bool made = false;
    plat::RGBQUAD colors[256];
    std::unordered_map<uint32_t, uint8_t> paletteIndex;
    if (kind == ReadKind::Grey) {
        for (int i = 0; i < 256; ++i) colors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        made = r.Rows.BeginIndexed(int32_t(width), int32_t(height), colors, 256);
    } else if (kind == ReadKind::Palette) {
        int32_t count = ReadPalette(tif, bps, colors);
        if (count == 0) FailRead(TiffMessage::NotTiff);
        // The first entry of each colour stands for it: equal entries show alike.
        for (int32_t i = count - 1; i >= 0; --i)
            paletteIndex[uint32_t(colors[i].rgbRed) | uint32_t(colors[i].rgbGreen) << 8 | uint32_t(colors[i].rgbBlue) << 16] =
                uint8_t(i);
        made = r.Rows.BeginIndexed(int32_t(width), int32_t(height), colors, count);
    } else {
        made = r.Rows.BeginTrueColor(int32_t(width), int32_t(height));
    }
    if (!made) FailReadOutOfMemory();
    // Only the rows' own errors say the picture is damaged.
    r.Error = LibraryError{};
    if (scanlines) return ReadScanlines(tif, layout, width, height, kind != ReadKind::TrueColor);
    if (kind != ReadKind::TrueColor && !r.IndexRow.Allocate(int64_t(width))) FailReadOutOfMemory();
    // The pixels are read as they are stored, and the file's orientation is
    // left to the loading command, which turns the picture upright as it
    // turns a camera's JPEG (libtiff itself would only mirror: it cannot
    // exchange rows and columns). The tag then travels with the pixels.
    r.Image.req_orientation = r.Image.orientation;

    // A band is whole strips or whole rows of tiles, so that no strip is
    // decoded twice, and at least 64 rows.
    uint32_t unit = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<uint32_t>(unit, 1, height);
    uint32_t band = std::min<uint32_t>(height, std::max<uint32_t>(unit, (63 / unit + 1) * unit));
    if (!r.Raster.Allocate(CheckedMul(CheckedMul(band, width), 4))) FailReadOutOfMemory();
    auto* raster = reinterpret_cast<uint32_t*>(r.Raster.get());

    CodecProgress progress(AbortTiffRead);
    progress.StartPass();
    uint8_t lastKey[3] = {0, 0, 0};
    uint8_t lastIndex = 0;
    bool haveLast = false;
    bool damaged = false;
    for (uint32_t y = 0; y < height; y += band) {
        progress.Step(y, height);
        uint32_t rows = std::min(band, height - y);
        r.Image.row_offset = int(y);
        r.Image.col_offset = 0;
        // What a strip that cannot be decoded leaves is white.
        std::memset(raster, 0xFF, size_t(rows) * width * 4);
        damaged |= TIFFRGBAImageGet(&r.Image, raster, width, rows) == 0;
        for (uint32_t k = 0; k < rows; ++k) {
            const uint8_t* in = r.Raster.get() + size_t(k) * width * 4;
            int32_t row = int32_t(y + k);
            if (kind == ReadKind::TrueColor) {
                r.Rows.PutRow(row, in, LibraryLayout::RgbaPremultiplied);
                continue;
            }
            uint8_t* out = r.IndexRow.get();
            for (uint32_t x = 0; x < width; ++x, in += 4) {
                if (kind == ReadKind::Grey) {
                    out[x] = in[0];
                    continue;
                }
                if (!haveLast || std::memcmp(in, lastKey, 3) != 0) {
                    auto it = paletteIndex.find(PackRgb(in));
                    lastIndex = it == paletteIndex.end() ? 0 : it->second;
                    std::memcpy(lastKey, in, 3);
                    haveLast = true;
                }
                out[x] = lastIndex;
            }
            r.Rows.PutIndexRow(row, out);
        }
    }
    if (damaged || r.Error.Seen) FailRead(TiffMessage::LibraryError);
}

// ---- Writing -----------------------------------------------------------------------

// The picture's colour profile, as tag 34675.
void WriteColourProfile(TIFF* tif) {
    const std::vector<uint8_t>& icc = Viewer->Metadata.IccProfile;
    if (!icc.empty() && icc.size() <= kLargestIccProfile)
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
}

// The file in memory as libtiff writes it, seeks included. Its procedures
// run inside the library and never throw: a failed growth is a short write.
struct MemoryFile {
    std::vector<uint8_t> Bytes;
    size_t Position = 0;
};

tmsize_t MemoryRead(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<MemoryFile*>(h);
    if (n < 0 || m->Position >= m->Bytes.size()) return 0;
    size_t k = std::min(size_t(n), m->Bytes.size() - m->Position);
    std::memcpy(buffer, m->Bytes.data() + m->Position, k);
    m->Position += k;
    return tmsize_t(k);
}
tmsize_t MemoryWrite(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<MemoryFile*>(h);
    if (n < 0) return -1;
    try {
        size_t end = m->Position + size_t(n);
        if (end > m->Bytes.size()) {
            if (end > m->Bytes.capacity()) m->Bytes.reserve(std::max(end, m->Bytes.capacity() * 2));
            m->Bytes.resize(end);
        }
    } catch (...) {
        return -1;
    }
    std::memcpy(m->Bytes.data() + m->Position, buffer, size_t(n));
    m->Position += size_t(n);
    return n;
}
toff_t MemorySeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    int64_t base = whence == SEEK_CUR ? int64_t(m->Position) : whence == SEEK_END ? int64_t(m->Bytes.size()) : 0;
    int64_t to = base + int64_t(offset);
    if (to < 0) return toff_t(-1);
    m->Position = size_t(to);
    return toff_t(to);
}
toff_t MemorySize(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->Bytes.size()); }

struct WriterState {
    std::string Path;
    SafeOutputFile File;
    MemoryFile Memory;
    TIFF* Tiff = nullptr;
    TIFFOpenOptions* Options = nullptr;
    LibraryError Error;

    void Release() {
        // Without flushing: what was written is dropped anyway.
        if (Tiff) TIFFCleanup(Tiff);
        Tiff = nullptr;
        if (Options) TIFFOpenOptionsFree(Options);
        Options = nullptr;
        std::vector<uint8_t>().swap(Memory.Bytes);
        Memory.Position = 0;
    }
};

// The state of the write under way on this thread (CodecRun).
thread_local WriterState* Writer = nullptr;

[[noreturn]] void FailWrite(TiffMessage m) {
    Viewer->ErrorBox(nullptr, Text(m), Writer->Path.c_str());
    AbortTiffWrite();
}

[[noreturn]] void FailWriteOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortTiffWrite();
}

// Strip rows [first, first + count) of the picture (clipped to it) in the
// file's form, horizontally differenced unless palette, deflated as one
// zlib stream at the level libtiff would use (6) into out.
bool PackStrip(const TViewerHost& v, bool palette, int64_t rowBytes, int64_t first, int64_t count,
               std::vector<uint8_t>& out) {
    const int64_t last = std::min<int64_t>(first + count, v.ImageHeight);
    std::vector<uint8_t> raw(static_cast<size_t>((last - first) * rowBytes));
    for (int64_t y = first; y < last; ++y) {
        const uint8_t* in = v.ImageBits + (int64_t(v.ImageHeight) - 1 - y) * v.RowBytes;
        uint8_t* row = raw.data() + (y - first) * rowBytes;
        if (palette) {
            std::memcpy(row, in, size_t(rowBytes));
            continue;
        }
        for (int32_t x = 0; x < v.ImageWidth; ++x, in += 3) row[3 * x] = in[2], row[3 * x + 1] = in[1], row[3 * x + 2] = in[0];
        for (int64_t k = rowBytes - 1; k >= 3; --k) row[k] = uint8_t(row[k] - row[k - 3]);
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    if (!c) return false;
    out.resize(libdeflate_zlib_compress_bound(c, raw.size()));
    size_t n = libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return n != 0;
}

void WriteImage() {
    const TViewerHost& v = *Viewer;
    WriterState& w = *Writer;
    w.Error = LibraryError{};
    w.Options = TIFFOpenOptionsAlloc();
    if (!w.Options) FailWriteOutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(w.Options, RecordError, &w.Error);
    TIFFOpenOptionsSetWarningHandlerExtR(w.Options, IgnoreWarning, nullptr);
    // A classic TIFF holds offsets of 32 bits; a larger file is BigTIFF.
    bool big = v.ImageBytes > (int64_t(1) << 31);
    w.Tiff = TIFFClientOpenExt(w.Path.c_str(), big ? "w8m" : "wm", &w.Memory, MemoryRead, MemoryWrite, MemorySeek,
                               CloseProc, MemorySize, NoMapProc, NoUnmapProc, w.Options);
    if (!w.Tiff) FailWriteOutOfMemory();
    TIFF* tif = w.Tiff;

    bool palette = v.HasColorTable != 0;
    uint16_t spp = palette ? 1 : 3;
    int64_t rowBytes = int64_t(v.ImageWidth) * spp;
    uint32_t rowsPerStrip = uint32_t(std::clamp<int64_t>((int64_t(256) << 10) / std::max<int64_t>(rowBytes, 1), 1, v.ImageHeight));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(v.ImageWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(v.ImageHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 6);
    // Differences between neighbours pack photographs better; indexes
    // have no such order.
    TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(palette ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    WriteColourProfile(tif);
    if (palette) {
        // The table always has 256 entries in the file; unused ones are black.
        uint16_t red[256] = {}, green[256] = {}, blue[256] = {};
        for (int32_t i = 0; i < std::min<int32_t>(v.NumColors, 256); ++i) {
            red[i] = uint16_t(v.ImageColors[i].rgbRed * 257);
            green[i] = uint16_t(v.ImageColors[i].rgbGreen * 257);
            blue[i] = uint16_t(v.ImageColors[i].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
    }

    // The strips are independent deflate streams: made on every core, a
    // group at a time, and handed to libtiff raw in order.
    CodecProgress progress(AbortTiffWrite);
    progress.StartPass();
    const int64_t strips = (int64_t(v.ImageHeight) + rowsPerStrip - 1) / rowsPerStrip;
    bool writeFailed = false;
    bool packed = deflate_pieces::InOrderOnCores(
        strips,
        [&v, palette, rowBytes, rowsPerStrip](int64_t i, std::vector<uint8_t>& out) {
            return PackStrip(v, palette, rowBytes, int64_t(i) * rowsPerStrip, rowsPerStrip, out);
        },
        [&](int64_t i, const std::vector<uint8_t>& out) {
            writeFailed = TIFFWriteRawStrip(tif, uint32_t(i), const_cast<uint8_t*>(out.data()), tmsize_t(out.size())) < 0;
            return !writeFailed;
        },
        [&](int64_t done) { progress.Step(std::min<int64_t>(done * rowsPerStrip, v.ImageHeight), v.ImageHeight); });
    if (writeFailed) FailWrite(TiffMessage::WriteError);
    if (!packed) FailWriteOutOfMemory();
    if (!TIFFWriteDirectory(tif)) FailWrite(TiffMessage::WriteError);
    TIFFCleanup(tif);
    w.Tiff = nullptr;
    progress.CheckPendingAbort();
    // The camera's tags, XMP and IPTC join what libtiff wrote. Should exiv2
    // fail on them, the picture is written without them rather than not at all.
    PictureMetadata blocks = MetadataToWrite(v);
    blocks.IccProfile.clear();
    if (!blocks.Empty() && !big) AddMetadataToTiff(w.Memory.Bytes, blocks);
    if (!w.File.Write(w.Memory.Bytes.data(), w.Memory.Bytes.size())) FailWrite(TiffMessage::WriteError);
    w.Release();
    if (!w.File.Commit()) FailWrite(TiffMessage::WriteError);
}

}  // namespace

int16_t ReadTiffFile(const std::string& path) {
    CodecRun<ReaderState> run(Reader);
    TViewerHost& v = *Viewer;
    Reader->Path = path;
    Reader->Error = LibraryError{};
    if (!Reader->File.Open(path)) {
        v.ErrorBox(nullptr, Text(TiffMessage::CantOpen), path.c_str());
        return 0;
    }
    v.DiscardImage();
    RunCodecEntry(ReadImage);
    Reader->Release();
    return v.ImageBits ? 1 : 0;
}

int16_t WriteTiffFile(const std::string& path) {
    CodecRun<WriterState> run(Writer);
    Writer->Path = path;
    if (!Writer->File.Create(path)) {
        Viewer->ErrorBox(nullptr, Text(TiffMessage::CantCreate), path.c_str());
        return 0;
    }
    bool ok = RunCodecEntry(WriteImage);
    Writer->Release();
    return ok ? 1 : 0;
}

void AbortTiffRead() {
    if (Reader) Reader->Release();
    UnwindToCodecEntry();
}

void AbortTiffWrite() {
    if (Writer) {
        Writer->Release();
        Writer->File.Discard();
    }
    UnwindToCodecEntry();
}

#include "formats/registry.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/viewer_host.h"
#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "formats/heif.h"
#include "formats/jxl.h"
#include "formats/targa.h"
#include "formats/tiff.h"
#include "formats/webp.h"

namespace {

// Every usual extension of a format, as patterns in both cases: the
// dialogs of some desktops match names exactly.
std::string Patterns(std::initializer_list<const char*> extensions) {
    std::string lower, upper;
    for (const char* e : extensions) {
        std::string p = std::string("*.") + e;
        lower += (lower.empty() ? "" : ";") + p;
        for (char& c : p) c = char(std::toupper(static_cast<unsigned char>(c)));
        upper += ";" + p;
    }
    return lower + upper;
}

struct FormatPatterns {
    std::string Jpeg = Patterns({"jpg", "jpeg", "jpe", "jfif"});
    std::string Bmp = Patterns({"bmp", "dib"});
    std::string Gif = Patterns({"gif"});
    std::string Targa = Patterns({"tga", "icb", "vda", "vst"});
    std::string Png = Patterns({"png"});
    std::string Webp = Patterns({"webp"});
    std::string Tiff = Patterns({"tif", "tiff"});
    std::string Heif = Patterns({"heic", "heif", "avif"});
    std::string Jxl = Patterns({"jxl"});
};

const FormatPatterns& Pattern() {
    static const FormatPatterns p;
    return p;
}

}  // namespace

const std::vector<plat::FileFilter>& OpenFilters() {
    const FormatPatterns& p = Pattern();
    static const std::vector<plat::FileFilter> filters = {
        {"JPEG (*.jpg,*.jpeg,*.jpe,*.jfif)", p.Jpeg},
        {"Windows (*.bmp,*.dib)", p.Bmp},
        {"OS/2 (*.bmp,*.dib)", p.Bmp},
        {"GIF 87a/89a (*.gif)", p.Gif},
        {"TARGA (*.tga,*.icb,*.vda,*.vst)", p.Targa},
        {"PNG (*.png)", p.Png},
        {"WebP (*.webp)", p.Webp},
        {"TIFF (*.tif,*.tiff)", p.Tiff},
        {"HEIF (*.heic,*.heif,*.avif)", p.Heif},
        {"JPEG XL (*.jxl)", p.Jxl},
        {"All pictures", p.Jpeg + ";" + p.Bmp + ";" + p.Gif + ";" + p.Targa + ";" + p.Png + ";" + p.Webp + ";" + p.Tiff +
                             ";" + p.Heif + ";" + p.Jxl},
        {"All files", "*"},
    };
    return filters;
}

const std::vector<plat::FileFilter>& SaveFilters() {
    const FormatPatterns& p = Pattern();
    static const std::vector<plat::FileFilter> filters = {
        {"JPEG (*.jpg,*.jpeg,*.jpe,*.jfif)", p.Jpeg},
        {"Windows (*.bmp,*.dib)", p.Bmp},
        {"OS/2 (*.bmp,*.dib)", p.Bmp},
        {"GIF 87a (*.gif)", p.Gif},
        {"TARGA (*.tga,*.icb,*.vda,*.vst)", p.Targa},
        {"PNG (*.png)", p.Png},
        {"WebP (*.webp)", p.Webp},
        {"TIFF (*.tif,*.tiff)", p.Tiff},
        {"All files", "*"},
    };
    return filters;
}

bool IsWritableFormat(int16_t format) { return format >= FormatJpeg && format <= FormatTiff; }

int16_t FormatOfOpenFilter(int index) { return index >= FormatJpeg && index <= FormatJxl ? int16_t(index) : 0; }
int16_t FormatOfSaveFilter(int index) { return IsWritableFormat(int16_t(index)) ? int16_t(index) : 0; }

namespace {

// The first bytes of a file: enough for every signature below and for the
// whole TARGA header.
struct FileHead {
    bool Opened = false;
    size_t Size = 0;
    unsigned char Bytes[18] = {};
    bool Starts(const void* signature, size_t n, size_t at = 0) const {
        return Size >= at + n && std::memcmp(Bytes + at, signature, n) == 0;
    }
};

FileHead ReadHead(const std::string& path) {
    FileHead h;
    InputFile f;
    if (!f.Open(path)) return h;
    h.Opened = true;
    h.Size = f.Read(h.Bytes, sizeof h.Bytes);
    return h;
}

// The signatures of the formats read through their libraries.
int16_t LibraryFormatOf(const FileHead& h) {
    if (h.Starts("RIFF", 4) && h.Starts("WEBP", 4, 8)) return FormatWebp;
    // Classic TIFF (42) and BigTIFF (43), in either byte order. No TARGA
    // file has a colour-map type of 'I' or 'M'.
    if (h.Starts("II*\0", 4) || h.Starts("MM\0*", 4) || h.Starts("II+\0", 4) || h.Starts("MM\0+", 4)) return FormatTiff;
    // The bare codestream, and the container's signature box.
    if (h.Starts("\xFF\x0A", 2)) return FormatJxl;
    if (h.Starts("\0\0\0\x0cJXL \r\n\x87\n", 12)) return FormatJxl;
    // An ISO media file whose brand is one of HEIF's or AVIF's.
    if (h.Starts("ftyp", 4, 4)) {
        static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs",
                                              "mif1", "msf1", "avif", "avis"};
        for (const char* b : kBrands)
            if (h.Starts(b, 4, 8)) return FormatHeif;
    }
    return 0;
}

// A TARGA file has no signature; these are the header fields every TARGA
// file that any program writes has: a colour map type of 0 or 1, an image
// type that holds pixels (colour-mapped, true-colour or grey, plain or
// run-length; 32 and 33 are the old compressed types, which the reader
// refuses in its own words) and a pixel depth of the standard's.
bool LooksLikeTarga(const FileHead& h) {
    if (h.Size < 3 || h.Bytes[1] > 1) return false;
    switch (h.Bytes[2]) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 32: case 33: break;
    default: return false;
    }
    if (h.Size < 17) return true;   // the reader reports the file that ends too soon
    switch (h.Bytes[16]) {
    case 1: case 8: case 15: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// The signatures of the common kinds of picture that no reader here takes.
const char* UnreadableByHead(const FileHead& h) {
    static const unsigned char kIco[4] = {0, 0, 1, 0}, kCur[4] = {0, 0, 2, 0};
    static const unsigned char kJp2Box[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const unsigned char kJ2kStream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    // An icon directory: reserved 0, type 1 (icon) or 2 (cursor), then at
    // least one image.
    if ((h.Starts(kIco, 4) || h.Starts(kCur, 4)) && h.Size >= 6 && (h.Bytes[4] | h.Bytes[5]) != 0) return "ICO";
    if (h.Starts(kJp2Box, sizeof kJp2Box) || h.Starts(kJ2kStream, sizeof kJ2kStream)) return "JPEG 2000";
    if (h.Starts("8BPS", 4)) return "Photoshop";
    return nullptr;
}

int16_t ReadableByHead(const FileHead& h) {
    if (h.Starts("GIF87a", 6) || h.Starts("GIF89a", 6)) return FormatGif;
    if (h.Starts("BM", 2)) return FormatWindowsBmp;
    if (h.Starts("\xFF\xD8", 2)) return FormatJpeg;
    // The libraries' signatures are whole and exact, so they go before
    // PNG's halves (a RIFF size field could hold PNG's second half).
    if (int16_t library = LibraryFormatOf(h)) return library;
    // Either half of the PNG signature, "PNG" after the first byte or the
    // line ends and end-of-file mark after it: the reader checks the whole,
    // so that a signature mangled in transfer is reported as what it is. No
    // TARGA file has a colour-map type of 'P' or colour-map entries of 10 bits.
    if (h.Starts("PNG", 3, 1) || h.Starts("\r\n\x1a\n", 4, 4)) return FormatPng;
    if (UnreadableByHead(h)) return FormatUnreadable;
    if (LooksLikeTarga(h)) return FormatTarga;
    return FormatUnreadable;
}

// Below 10 bytes the head cannot tell (the rule the fallback serves).
constexpr size_t kBytesToTell = 10;

}  // namespace

int16_t DetectFileFormat(const std::string& path, int16_t fallback) {
    FileHead h = ReadHead(path);
    if (!h.Opened || h.Size < kBytesToTell) return fallback;
    return ReadableByHead(h);
}

int16_t ReadableFormat(const std::string& path) {
    FileHead h = ReadHead(path);
    if (!h.Opened || h.Size < kBytesToTell) return FormatUnreadable;
    return ReadableByHead(h);
}

const char* UnreadableKind(const std::string& path) { return UnreadableByHead(ReadHead(path)); }

void ReportUnreadableFile(const std::string& path) {
    std::string name = FileNamePart(path);
    if (const char* kind = UnreadableKind(path))
        Viewer->ErrorBox(nullptr, "Orvik cannot read %s files: '%s'.", kind, name.c_str());
    else
        Viewer->ErrorBox(nullptr, "Not a picture Orvik can read: '%s'.", name.c_str());
}

namespace {

// Every extension the program knows, with the format it stands for. The
// file dialogs' filters are in format-code order, and ".dib" as a name to
// write stands for the OS/2 variant unless the Windows filter is chosen.
struct KnownExtension {
    const char* Extension;
    int16_t Format;
};
const KnownExtension kExtensions[] = {
    {".jpg", FormatJpeg}, {".bmp", FormatWindowsBmp}, {".dib", FormatOs2Bmp}, {".gif", FormatGif}, {".tga", FormatTarga},
    {".png", FormatPng},
    {".webp", FormatWebp}, {".tif", FormatTiff}, {".tiff", FormatTiff}, {".heic", FormatHeif}, {".heif", FormatHeif},
    {".avif", FormatHeif}, {".jxl", FormatJxl},
    {".jpeg", FormatJpeg}, {".jpe", FormatJpeg}, {".jfif", FormatJpeg},
    {".icb", FormatTarga}, {".vda", FormatTarga}, {".vst", FormatTarga},
};

bool IsBmp(int16_t format) { return format == FormatWindowsBmp || format == FormatOs2Bmp; }

// The format the extension stands for, or 0.
int16_t FormatOfExtension(const std::string& path) {
    std::string ext = FileExtension(path);
    for (const KnownExtension& k : kExtensions)
        if (strcasecmp(ext.c_str(), k.Extension) == 0) return k.Format;
    return 0;
}

}  // namespace

int16_t FormatFromExtension(const std::string& path, int16_t chosen) {
    int16_t format = FormatOfExtension(path);
    // A format that is only read cannot be written: the name then says nothing.
    if (format == 0 || !IsWritableFormat(format)) return chosen;
    // A BMP name keeps the BMP variant the user chose.
    if (IsBmp(format) && IsBmp(chosen)) return chosen;
    return format;
}

int16_t FormatFromName(const std::string& path) {
    int16_t format = FormatOfExtension(path);
    if (format == 0) return FormatTarga;
    return IsBmp(format) ? int16_t(FormatWindowsBmp) : format;
}

int16_t ReadImageFile(int16_t format, const std::string& path) {
    // The helper that faults the block in stops with the read, on every way out.
    struct EndFill {
        ~EndFill() { Viewer->EndBlockFill(); }
    } endFill;
    switch (format) {
    case FormatJpeg: Viewer->SetOperation(OpLoadJpeg); return ReadJpegFile(path);
    case FormatWindowsBmp:
    case FormatOs2Bmp: Viewer->SetOperation(OpLoadBmp); return ReadBmpFile(path);
    case FormatGif: Viewer->SetOperation(OpLoadGif); return ReadGifFile(path);
    case FormatTarga: Viewer->SetOperation(OpLoadTarga); return ReadTargaFile(path);
    case FormatPng: Viewer->SetOperation(OpLoadPng); return ReadPngFile(path);
    case FormatWebp: Viewer->SetOperation(OpLoadWebp); return ReadWebpFile(path);
    case FormatTiff: Viewer->SetOperation(OpLoadTiff); return ReadTiffFile(path);
    case FormatHeif: Viewer->SetOperation(OpLoadHeif); return ReadHeifFile(path);
    case FormatJxl: Viewer->SetOperation(OpLoadJxl); return ReadJxlFile(path);
    default: return 0;
    }
}

int16_t WriteImageFile(int16_t format, const std::string& path) {
    switch (format) {
    case FormatJpeg: Viewer->SetOperation(OpSaveJpeg); return WriteJpegFile(path);
    case FormatWindowsBmp: Viewer->SetOperation(OpSaveBmp); return WriteBmpFile(path, 0);
    case FormatOs2Bmp: Viewer->SetOperation(OpSaveBmp); return WriteBmpFile(path, 1);
    case FormatGif: Viewer->SetOperation(OpSaveGif); return WriteGifFile(path);
    case FormatTarga: Viewer->SetOperation(OpSaveTarga); return WriteTargaFile(path);
    case FormatPng: Viewer->SetOperation(OpSavePng); return WritePngFile(path);
    case FormatWebp: Viewer->SetOperation(OpSaveWebp); return WriteWebpFile(path);
    case FormatTiff: Viewer->SetOperation(OpSaveTiff); return WriteTiffFile(path);
    default: return 0;
    }
}


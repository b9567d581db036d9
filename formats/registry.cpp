#include "formats/registry.h"

#include <strings.h>

#include <cstring>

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

const std::vector<plat::FileFilter>& OpenFilters() {
    static const std::vector<plat::FileFilter> filters = {
        {"JPEG (*.jpg)", "*.jpg"},
        {"Windows (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"OS/2 (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"GIF 87a/89a (*.gif)", "*.gif"},
        {"TARGA (*.tga)", "*.tga"},
        {"PNG (*.png)", "*.png"},
        {"WebP (*.webp)", "*.webp"},
        {"TIFF (*.tif,*.tiff)", "*.tif;*.tiff"},
        {"HEIF (*.heic,*.heif,*.avif)", "*.heic;*.heif;*.avif"},
        {"JPEG XL (*.jxl)", "*.jxl"},
    };
    return filters;
}

const std::vector<plat::FileFilter>& SaveFilters() {
    static const std::vector<plat::FileFilter> filters = {
        {"JPEG (*.jpg)", "*.jpg"},
        {"Windows (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"OS/2 (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"GIF 87a (*.gif)", "*.gif"},
        {"TARGA (*.tga)", "*.tga"},
        {"PNG (*.png)", "*.png"},
        {"WebP (*.webp)", "*.webp"},
        {"TIFF (*.tif,*.tiff)", "*.tif;*.tiff"},
    };
    return filters;
}

bool IsWritableFormat(int16_t format) { return format >= FormatJpeg && format <= FormatTiff; }

namespace {

// The signatures of the formats read through their libraries, from the
// first 16 bytes of a file (n of them there).
int16_t LibraryFormatOf(const unsigned char* head, size_t n) {
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) return FormatWebp;
    // Classic TIFF (42) and BigTIFF (43), in either byte order. No TARGA
    // file has a colour-map type of 'I' or 'M'.
    if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 || std::memcmp(head, "II+\0", 4) == 0 ||
        std::memcmp(head, "MM\0+", 4) == 0)
        return FormatTiff;
    // The bare codestream, and the container's signature box.
    if (head[0] == 0xFF && head[1] == 0x0A) return FormatJxl;
    if (n >= 12 && std::memcmp(head, "\0\0\0\x0cJXL \r\n\x87\n", 12) == 0) return FormatJxl;
    // An ISO media file whose brand is one of HEIF's or AVIF's.
    if (n >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) {
        static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs",
                                              "mif1", "msf1", "avif", "avis"};
        for (const char* b : kBrands)
            if (std::memcmp(head + 8, b, 4) == 0) return FormatHeif;
    }
    return 0;
}

}  // namespace

int16_t DetectFileFormat(const std::string& path, int16_t fallback) {
    InputFile f;
    unsigned char head[16] = {};
    if (!f.Open(path)) return fallback;
    size_t n = f.Read(head, sizeof head);
    if (n < 10) return fallback;
    if (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) return FormatGif;
    if (head[0] == 0x42 && head[1] == 0x4D) return FormatWindowsBmp;
    if (head[0] == 0xFF && head[1] == 0xD8) return FormatJpeg;
    // Either half of the PNG signature, "PNG" after the first byte or the
    // line ends and end-of-file mark after it: the reader checks the whole,
    // so that a signature mangled in transfer is reported as what it is. No
    // TARGA file has a colour-map type of 'P' or colour-map entries of 10 bits.
    // The libraries' signatures are whole and exact, so they go before PNG's
    // halves (a RIFF size field could hold PNG's second half).
    if (int16_t library = LibraryFormatOf(head, n)) return library;
    if (std::memcmp(head + 1, "PNG", 3) == 0 || std::memcmp(head + 4, "\r\n\x1a\n", 4) == 0) return FormatPng;
    return FormatTarga;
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


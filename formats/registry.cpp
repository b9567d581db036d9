#include "formats/registry.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <sstream>

#include "core/file_io.h"
#include "core/icc.h"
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

bool FileHead::Starts(const void* signature, size_t n, size_t at) const {
    return Size >= at + n && std::memcmp(Bytes + at, signature, n) == 0;
}

namespace {

// ---- The signatures ------------------------------------------------------------------

bool IsJpeg(const FileHead& h) { return h.Starts("\xFF\xD8", 2); }
bool IsBmp(const FileHead& h) { return h.Starts("BM", 2); }
bool IsGif(const FileHead& h) { return h.Starts("GIF87a", 6) || h.Starts("GIF89a", 6); }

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

// Either half of the PNG signature, "PNG" after the first byte or the line
// ends and end-of-file mark after it: the reader checks the whole, so that a
// signature mangled in transfer is reported as what it is. Loose, so it
// comes after the exact signatures (a RIFF size field could hold PNG's
// second half). No TARGA file has a colour-map type of 'P' or colour-map
// entries of 10 bits.
bool LooksLikePng(const FileHead& h) { return h.Starts("PNG", 3, 1) || h.Starts("\r\n\x1a\n", 4, 4); }

bool IsWebp(const FileHead& h) { return h.Starts("RIFF", 4) && h.Starts("WEBP", 4, 8); }

// Classic TIFF (42) and BigTIFF (43), in either byte order. No TARGA file
// has a colour-map type of 'I' or 'M'.
bool IsTiff(const FileHead& h) {
    return h.Starts("II*\0", 4) || h.Starts("MM\0*", 4) || h.Starts("II+\0", 4) || h.Starts("MM\0+", 4);
}

// An ISO media file whose brand is one of HEIF's or AVIF's.
bool IsHeif(const FileHead& h) {
    if (!h.Starts("ftyp", 4, 4)) return false;
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs",
                                          "mif1", "msf1", "avif", "avis"};
    for (const char* b : kBrands)
        if (h.Starts(b, 4, 8)) return true;
    return false;
}

// The bare codestream, and the container's signature box.
bool IsJxl(const FileHead& h) { return h.Starts("\xFF\x0A", 2) || h.Starts("\0\0\0\x0cJXL \r\n\x87\n", 12); }

int16_t WriteWindowsBmp(const std::string& path) { return WriteBmpFile(path, 0); }
int16_t WriteOs2Bmp(const std::string& path) { return WriteBmpFile(path, 1); }

// ---- The table -------------------------------------------------------------------------

using R = SignatureRank;
// A file dialog's filter index is its format's number, so the rows are in
// number order and the writable formats come first; a new format takes the
// next number (and its filters go after the others').
constexpr FormatRow kFormats[] = {
    {.Format = FormatJpeg, .Name = "JPEG", .ConvertNames = "jpeg jpg", .Extensions = "jpg jpeg jpe jfif",
     .MimeTypes = "image/jpeg", .OpenFilter = "JPEG (*.jpg,*.jpeg,*.jpe,*.jfif)",
     .SaveFilter = "JPEG (*.jpg,*.jpeg,*.jpe,*.jfif)", .Rank = R::Exact, .Signature = IsJpeg,
     .LoadOperation = OpLoadJpeg, .SaveOperation = OpSaveJpeg, .Read = ReadJpegFile, .Write = WriteJpegFile,
     .Carries = {.SampleBits = 8, .Icc = true}},
    // Both BMP variants are read by one reader, which tells them apart by the
    // info header: a "BM" file is given to it as the Windows variant.
    {.Format = FormatWindowsBmp, .Name = "BMP", .ConvertNames = "bmp", .Extensions = "bmp dib", .NamedBy = "bmp",
     .MimeTypes = "image/bmp image/x-bmp", .OpenFilter = "Windows (*.bmp,*.dib)", .SaveFilter = "Windows (*.bmp,*.dib)",
     .Rank = R::Exact, .Signature = IsBmp, .LoadOperation = OpLoadBmp, .SaveOperation = OpSaveBmp,
     .Read = ReadBmpFile, .Write = WriteWindowsBmp, .Carries = {.SampleBits = 8, .Palette = true, .Alpha = true}},
    // ".dib" as a name to write stands for this variant unless the Windows
    // filter is chosen.
    {.Format = FormatOs2Bmp, .Name = "OS/2 BMP", .ConvertNames = "os2bmp", .Extensions = "bmp dib", .NamedBy = "dib",
     .MimeTypes = "image/bmp image/x-bmp", .OpenFilter = "OS/2 (*.bmp,*.dib)", .SaveFilter = "OS/2 (*.bmp,*.dib)",
     .Rank = R::None, .LoadOperation = OpLoadBmp, .SaveOperation = OpSaveBmp, .Read = ReadBmpFile,
     .Write = WriteOs2Bmp, .Carries = {.SampleBits = 8, .Palette = true}},
    {.Format = FormatGif, .Name = "GIF", .ConvertNames = "gif", .Extensions = "gif", .MimeTypes = "image/gif",
     .OpenFilter = "GIF 87a/89a (*.gif)", .SaveFilter = "GIF 87a (*.gif)", .Rank = R::Exact, .Signature = IsGif,
     .LoadOperation = OpLoadGif, .SaveOperation = OpSaveGif, .Read = ReadGifFile, .Write = WriteGifFile,
     .WritesCopy = true, .Carries = {.SampleBits = 8, .Palette = true, .Alpha = true}, .OpenFrames = OpenGifFrames},
    // TARGA has no signature of its own: only a file that looks like one,
    // and that no other reader or known kind takes, goes to its reader; a
    // name that says nothing goes there too (FormatFromName).
    {.Format = FormatTarga, .Name = "TARGA", .ConvertNames = "tga targa", .Extensions = "tga icb vda vst",
     .MimeTypes = "image/x-tga image/x-targa", .OpenFilter = "TARGA (*.tga,*.icb,*.vda,*.vst)",
     .SaveFilter = "TARGA (*.tga,*.icb,*.vda,*.vst)", .Rank = R::LastResort, .Signature = LooksLikeTarga,
     .LoadOperation = OpLoadTarga, .SaveOperation = OpSaveTarga, .Read = ReadTargaFile, .Write = WriteTargaFile,
     .Carries = {.SampleBits = 8, .Palette = true, .Alpha = true}},
    {.Format = FormatPng, .Name = "PNG", .ConvertNames = "png", .Extensions = "png", .MimeTypes = "image/png",
     .OpenFilter = "PNG (*.png)", .SaveFilter = "PNG (*.png)", .Rank = R::Loose, .Signature = LooksLikePng,
     .LoadOperation = OpLoadPng, .SaveOperation = OpSavePng, .Read = ReadPngFile, .Write = WritePngFile,
     .Carries = {.SampleBits = 16, .Palette = true, .Alpha = true, .Icc = true}, .OpenFrames = OpenPngFrames},
    {.Format = FormatWebp, .Name = "WebP", .ConvertNames = "webp", .Extensions = "webp", .MimeTypes = "image/webp",
     .OpenFilter = "WebP (*.webp)", .SaveFilter = "WebP (*.webp)", .Rank = R::Exact, .Signature = IsWebp,
     .LoadOperation = OpLoadWebp, .SaveOperation = OpSaveWebp, .Read = ReadWebpFile, .Write = WriteWebpFile,
     .Carries = {.SampleBits = 8, .Alpha = true, .Icc = true}, .OpenFrames = OpenWebpFrames},
    {.Format = FormatTiff, .Name = "TIFF", .ConvertNames = "tiff tif", .Extensions = "tif tiff",
     .MimeTypes = "image/tiff", .OpenFilter = "TIFF (*.tif,*.tiff)", .SaveFilter = "TIFF (*.tif,*.tiff)",
     .Rank = R::Exact, .Signature = IsTiff, .LoadOperation = OpLoadTiff, .SaveOperation = OpSaveTiff,
     .Read = ReadTiffFile, .Write = WriteTiffFile,
     .Carries = {.SampleBits = 16, .Palette = true, .Alpha = true, .Icc = true}},
    {.Format = FormatHeif, .Name = "HEIF", .Extensions = "heic heif avif",
     .MimeTypes = "image/heif image/heic image/avif", .OpenFilter = "HEIF (*.heic,*.heif,*.avif)", .Rank = R::Exact,
     .Signature = IsHeif, .LoadOperation = OpLoadHeif, .Read = ReadHeifFile,
     .Carries = {.SampleBits = 16, .Alpha = true, .Icc = true}},
    {.Format = FormatJxl, .Name = "JPEG XL", .Extensions = "jxl", .MimeTypes = "image/jxl",
     .OpenFilter = "JPEG XL (*.jxl)", .Rank = R::Exact, .Signature = IsJxl, .LoadOperation = OpLoadJxl,
     .Read = ReadJxlFile, .Carries = {.SampleBits = 16, .Alpha = true, .Icc = true}, .OpenFrames = OpenJxlFrames},
};

// A writable format is told by its Save As filter here: the address of a
// writer is no constant expression where the sanitizers instrument the build.
constexpr int16_t kWritableFormats = [] {
    int16_t n = 0;
    while (n < int16_t(std::size(kFormats)) && kFormats[n].SaveFilter) ++n;
    return n;
}();
constexpr bool NumbersInOrder() {
    for (size_t i = 0; i < std::size(kFormats); ++i)
        if (kFormats[i].Format != int16_t(i + 1)) return false;
    return true;
}
constexpr bool WritableFirst() {
    for (size_t i = kWritableFormats; i < std::size(kFormats); ++i)
        if (kFormats[i].SaveFilter) return false;
    return true;
}
static_assert(NumbersInOrder(), "a row's place is its format's number, less one");
static_assert(WritableFirst(), "the Save As list's indexes are the formats' numbers");
static_assert(OpenFilterAllPictures == std::size(kFormats) + 1 && OpenFilterAllFiles == OpenFilterAllPictures + 1,
              "the Open list's own filters follow the formats'");
static_assert(SaveFilterAllFiles == kWritableFormats + 1, "the Save As list's own filter follows the formats'");

// Every usual extension of a format, as patterns in both cases: the
// dialogs of some desktops match names exactly.
std::string Patterns(const char* extensions) {
    std::string lower, upper, e;
    std::istringstream in(extensions);
    while (in >> e) {
        std::string p = "*." + e;
        lower += (lower.empty() ? "" : ";") + p;
        for (char& c : p) c = char(std::toupper(static_cast<unsigned char>(c)));
        upper += ";" + p;
    }
    return lower + upper;
}

std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text ? text : "");
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The row of a format whose reader reads an earlier row's files too (the
// BMP variants): its first row.
const FormatRow& FirstRowOfReader(const FormatRow& row) {
    for (const FormatRow& r : kFormats)
        if (r.Read == row.Read) return r;
    return row;
}

}  // namespace

std::span<const FormatRow> FormatTable() { return kFormats; }

const FormatRow* FormatRowOf(int16_t format) {
    return format >= 1 && format <= int16_t(std::size(kFormats)) ? &kFormats[format - 1] : nullptr;
}

int16_t LoadOperationOf(int16_t format) {
    const FormatRow* row = FormatRowOf(format);
    return row ? row->LoadOperation : int16_t(OpIdle);
}

bool IsWritableFormat(int16_t format) {
    const FormatRow* row = FormatRowOf(format);
    return row && row->Write;
}

std::vector<std::string> ReadableMimeTypes() {
    std::vector<std::string> types;
    for (const FormatRow& r : kFormats)
        for (const std::string& t : Words(r.MimeTypes))
            if (std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
    return types;
}

int16_t FormatOfMimeType(const std::string& type) {
    for (const FormatRow& r : kFormats)
        for (const std::string& t : Words(r.MimeTypes))
            if (t == type) return r.Format;
    return FormatUnreadable;
}

std::string ReadableFormatList() {
    std::vector<const char*> names;
    for (const FormatRow& r : kFormats)
        if (&FirstRowOfReader(r) == &r) names.push_back(r.Name);
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

std::string FormatNameOfFile(int16_t format, const std::string& path) {
    const FormatRow* row = FormatRowOf(format);
    if (!row) return "";
    if (row->Read != ReadBmpFile) return row->Name;
    // An OS/2 file's info header is 12 bytes long.
    uint8_t head[18];
    if (ReadFileHead(path, head, sizeof head) == long(sizeof head) && head[14] == 12 && !head[15] && !head[16] && !head[17])
        return FormatRowOf(FormatOs2Bmp)->Name;
    return FormatRowOf(FormatWindowsBmp)->Name;
}

const std::vector<plat::FileFilter>& OpenFilters() {
    static const std::vector<plat::FileFilter> filters = [] {
        std::vector<plat::FileFilter> f;
        std::string all;
        for (const FormatRow& r : kFormats) {
            std::string p = Patterns(r.Extensions);
            f.push_back({r.OpenFilter, p});
            if (&FirstRowOfReader(r) == &r) all += (all.empty() ? "" : ";") + p;
        }
        f.push_back({"All pictures", all});
        f.push_back({"All files", "*"});
        return f;
    }();
    return filters;
}

const std::vector<plat::FileFilter>& SaveFilters() {
    static const std::vector<plat::FileFilter> filters = [] {
        std::vector<plat::FileFilter> f;
        for (const FormatRow& r : kFormats)
            if (r.Write) f.push_back({r.SaveFilter, Patterns(r.Extensions)});
        f.push_back({"All files", "*"});
        return f;
    }();
    return filters;
}

int16_t FormatOfOpenFilter(int index) { return FormatRowOf(int16_t(index)) ? int16_t(index) : 0; }
int16_t FormatOfSaveFilter(int index) { return IsWritableFormat(int16_t(index)) ? int16_t(index) : 0; }

namespace {

// Only the head is read, without a stream's buffer: a folder's walk tells
// its pictures apart by this, and a buffered stream read a quarter of a
// megabyte of every file for its 18 bytes.
FileHead ReadHead(const std::string& path) {
    FileHead h;
    long n = ReadFileHead(path, h.Bytes, sizeof h.Bytes);
    if (n < 0) return h;
    h.Opened = true;
    h.Size = size_t(n);
    return h;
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

// The first row of the rank whose signature takes the file, or 0.
int16_t FormatOfRank(const FileHead& h, SignatureRank rank) {
    for (const FormatRow& r : kFormats)
        if (r.Rank == rank && r.Signature(h)) return r.Format;
    return 0;
}

int16_t ReadableByHead(const FileHead& h) {
    if (int16_t exact = FormatOfRank(h, SignatureRank::Exact)) return exact;
    if (int16_t loose = FormatOfRank(h, SignatureRank::Loose)) return loose;
    if (UnreadableByHead(h)) return FormatUnreadable;
    return FormatOfRank(h, SignatureRank::LastResort);
}

// Below 10 bytes the head cannot tell (the rule the fallback serves).
constexpr size_t kBytesToTell = 10;

}  // namespace

namespace {
int16_t FormatOfExtension(const std::string& path);
}

int16_t DetectFileFormat(const std::string& path, int16_t fallback) {
    FileHead h = ReadHead(path);
    if (!h.Opened) return fallback;
    if (h.Size < kBytesToTell) {
        // Too short for its bytes to tell. A name that says some other kind
        // of file ("notes.txt") is no picture, and the message that says so
        // names it; a name that says nothing, or a picture's name, goes to
        // the reader the fallback gives, whose short-file message follows.
        if (!FileExtension(path).empty() && FormatOfExtension(path) == 0) return FormatUnreadable;
        return fallback;
    }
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

// The format the extension stands for, or 0: a row that it names before
// any other, else the first row that lists it.
int16_t FormatOfExtension(const std::string& path) {
    std::string ext = FileExtension(path);
    if (ext.empty() || ext[0] != '.') return 0;
    const char* bare = ext.c_str() + 1;
    for (const FormatRow& r : kFormats)
        if (r.NamedBy && strcasecmp(bare, r.NamedBy) == 0) return r.Format;
    for (const FormatRow& r : kFormats)
        for (const std::string& e : Words(r.Extensions))
            if (strcasecmp(bare, e.c_str()) == 0) return r.Format;
    return 0;
}

// The variants of one format, read by one reader (the BMP variants).
bool SameReader(int16_t a, int16_t b) {
    const FormatRow *ra = FormatRowOf(a), *rb = FormatRowOf(b);
    return ra && rb && ra->Read == rb->Read;
}

}  // namespace

int16_t FormatFromExtension(const std::string& path, int16_t chosen) {
    int16_t format = FormatOfExtension(path);
    // A format that is only read cannot be written: the name then says nothing.
    if (format == 0 || !IsWritableFormat(format)) return chosen;
    // A BMP name keeps the BMP variant the user chose.
    if (SameReader(format, chosen) && IsWritableFormat(chosen)) return chosen;
    return format;
}

int16_t FormatFromName(const std::string& path) {
    int16_t format = FormatOfExtension(path);
    if (format == 0) {
        for (const FormatRow& r : kFormats)
            if (r.Rank == SignatureRank::LastResort) return r.Format;
        return FormatUnreadable;
    }
    return FirstRowOfReader(*FormatRowOf(format)).Format;
}

int16_t ReadImageFile(int16_t format, const std::string& path) {
    // The helper that faults the block in stops with the read, on every way out.
    struct EndFill {
        ~EndFill() { Viewer->EndBlockFill(); }
    } endFill;
    const FormatRow* row = FormatRowOf(format);
    if (!row) return 0;
    Viewer->SetOperation(row->LoadOperation);
    return row->Read(path);
}

int16_t WriteImageFile(int16_t format, const std::string& path) {
    const FormatRow* row = FormatRowOf(format);
    if (!row || !row->Write) return 0;
    // A file that cannot say what its colours are is read as sRGB by every
    // program, so the picture becomes sRGB first; the window then shows what
    // the file holds.
    if (!row->Carries.Icc) ConvertPictureToSrgb(*Viewer);
    Viewer->SetOperation(row->SaveOperation);
    return row->Write(path);
}

// The table of formats, one row each, and what is made of it: the dialogs'
// filters, how a file is routed (to a reader by its first bytes, to a
// writer by its extension), the operation kinds of the readers and writers,
// the converter's --format names and the help texts' lists. Adding a format
// is its codec's files, its row and its fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/services.h"

// The formats' numbers: a file dialog's filter index, the OpenFormat,
// SaveFormat and FileFormat settings and the converter's --format all give
// a format by these. Everything else about a format is its row in the
// table below (formats/registry.cpp).
enum : int16_t {
    FormatUnreadable = 0,   // what DetectFileFormat answers for a file no reader takes
    FormatJpeg = 1,
    FormatWindowsBmp = 2,
    FormatOs2Bmp = 3,
    FormatGif = 4,
    FormatTarga = 5,
    FormatPng = 6,
    // The formats of the web and of phones, after PNG. WebP and TIFF are
    // read and written; HEIF (HEIC and AVIF) and JPEG XL only read, so their
    // filters are in the Open list alone, after every writable format's.
    FormatWebp = 7,
    FormatTiff = 8,
    FormatHeif = 9,
    FormatJxl = 10,
};

// The first bytes of a file: enough for every signature and for the whole
// TARGA header.
struct FileHead {
    bool Opened = false;
    size_t Size = 0;
    unsigned char Bytes[18] = {};
    bool Starts(const void* signature, size_t n, size_t at = 0) const;
};

// How a format's signature test ranks among the others': the exact ones
// are tried first (no two of them take the same file), a loose one after
// every exact one, and the last resort after the kinds no reader takes.
enum class SignatureRank : uint8_t { None, Exact, Loose, LastResort };

// What a file of the format can hold, whatever the reader keeps of it.
struct FormatCarries {
    int16_t SampleBits = 8;   // the deepest sample, in bits
    bool Palette = false;
    bool Alpha = false;
    bool Icc = false;
    bool Exif = false;
    bool Xmp = false;
};

class FrameSequence;

// One format: all the program knows of it, and the only place it says so.
struct FormatRow {
    int16_t Format = 0;
    const char* Name = nullptr;           // as --info prints it and the help lists it
    // The converter's --format names, blank-separated, the first the one
    // --help shows; null for a format that is only read.
    const char* ConvertNames = nullptr;
    const char* Extensions = nullptr;     // blank-separated, in the order of the filter's patterns
    // An extension that names this format, in a file to write, before any
    // other row that lists it; null when its own list says enough.
    const char* NamedBy = nullptr;
    const char* MimeTypes = nullptr;      // blank-separated
    const char* OpenFilter = nullptr;     // the Open dialog's filter text
    const char* SaveFilter = nullptr;     // the Save As dialog's, null for a format that is only read
    SignatureRank Rank = SignatureRank::None;
    // Null: the file is given to this row's reader under another row's
    // signature, and the reader tells them apart.
    bool (*Signature)(const FileHead&) = nullptr;
    int16_t LoadOperation = 0;            // the operation kinds (core/viewer_host.h)
    int16_t SaveOperation = 0;            // 0 (OpIdle) for a format that is only read
    int16_t (*Read)(const std::string& path) = nullptr;
    int16_t (*Write)(const std::string& path) = nullptr;   // null: only read
    // A file written in it is a copy, and the window keeps its file's name
    // (GIF keeps 256 colours of a true-colour picture).
    bool WritesCopy = false;
    FormatCarries Carries = {};
    // The frames of an animated file (formats/frames.h); null for a format
    // without animation.
    std::unique_ptr<FrameSequence> (*OpenFrames)(const std::string& path) = nullptr;
};

// Every format, in format-number order (the row of format n is FormatTable()[n - 1]).
std::span<const FormatRow> FormatTable();
// The format's row, null for a number that is none.
const FormatRow* FormatRowOf(int16_t format);
// The operation kind of the format's reader, OpIdle for a number that is none.
int16_t LoadOperationOf(int16_t format);
// True for the formats that have a writer.
bool IsWritableFormat(int16_t format);
// Every MIME type of a readable format, each once, in format order.
std::vector<std::string> ReadableMimeTypes();
// The first format whose row has the MIME type, FormatUnreadable for none.
int16_t FormatOfMimeType(const std::string& type);
// The readable formats for a sentence: "JPEG, BMP, ... and JPEG XL" (the
// variants of one reader named once).
std::string ReadableFormatList();
// The name of the file's format as --info prints it: the BMP reader's file
// is told by its info header, which says which of the variants it is.
std::string FormatNameOfFile(int16_t format, const std::string& path);

// The filters of the Open and the Save As dialogs. First the formats in
// format-code order, so that a filter's index is its format's code (Open
// has every format, Save as the writable ones); after them Open has "All
// pictures" and "All files", Save as "All files". The Open dialog shows "All
// pictures" first (OpenFiltersShownFirst).
const std::vector<plat::FileFilter>& OpenFilters();
const std::vector<plat::FileFilter>& SaveFilters();
enum : int16_t { OpenFilterAllPictures = 11, OpenFilterAllFiles = 12, SaveFilterAllFiles = 9 };
constexpr int OpenFiltersShownFirst = OpenFilterAllPictures;
// The format a filter index of the Open (or the Save As) list stands for,
// 0 for an "All ..." filter.
int16_t FormatOfOpenFilter(int index);
int16_t FormatOfSaveFilter(int index);

// The format of the file by its first bytes; fallback when it cannot be
// opened or is shorter than 10 bytes. A file of a kind Orvik does not read
// (UnreadableKind), or one that nothing recognises, is FormatUnreadable:
// only a file that looks like a TARGA file goes to the TARGA reader, which
// has no signature of its own.
int16_t DetectFileFormat(const std::string& path, int16_t fallback);
// The format a reader takes the file in, by its first bytes alone (a file
// too short to tell is 0, like one no reader takes): how the folder's
// next and previous pictures are told from its other files.
int16_t ReadableFormat(const std::string& path);
// The name of a common kind of picture that no reader here takes, by the
// file's first bytes ("ICO", "JPEG 2000", "Photoshop"), or null.
const char* UnreadableKind(const std::string& path);
// The message for a file DetectFileFormat found unreadable, shown by the
// host: "Orvik cannot read ICO files: 'NAME'." for a known kind, "Not a
// picture Orvik can read: 'NAME'." otherwise (NAME is the file's name).
void ReportUnreadableFile(const std::string& path);
// The format for a file to write, by its extension; chosen breaks the tie
// between the two BMP variants and serves when no extension matches.
int16_t FormatFromExtension(const std::string& path, int16_t chosen);
// The reader to try by a name alone, for a file too short to tell: by its
// extension (either BMP extension to the BMP reader), anything else to the
// TARGA reader.
int16_t FormatFromName(const std::string& path);

// Sets the operation kind of the format's reader and runs it on path; the
// reader's result. A number that is no format reads nothing and returns 0.
int16_t ReadImageFile(int16_t format, const std::string& path);
// Sets the operation kind of the format's writer and writes the image to
// path (2 the Windows, 3 the OS/2 BMP variant); the writer's result.
int16_t WriteImageFile(int16_t format, const std::string& path);

// The file formats by number, their dialog filters, and how a file is
// routed: to a reader by its first bytes, to a writer by its extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

enum : int16_t {
    FormatJpeg = 1,
    FormatWindowsBmp = 2,
    FormatOs2Bmp = 3,
    FormatGif = 4,
    FormatTarga = 5,
    FormatPng = 6,
};
// The formats of the web and of phones, after PNG (6). WebP and TIFF are read
// and written; HEIF (HEIC and AVIF) and JPEG XL only read, so their filters
// are in the Open list alone, after every writable format's.
enum : int16_t { FormatWebp = 7, FormatTiff = 8, FormatHeif = 9, FormatJxl = 10 };
// True for the formats that have a writer.
bool IsWritableFormat(int16_t format);
// What DetectFileFormat answers for a file no reader takes.
enum : int16_t { FormatUnreadable = 0 };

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
// reader's result. A code outside 1 to 10 reads nothing and returns 0.
int16_t ReadImageFile(int16_t format, const std::string& path);
// Sets the operation kind of the format's writer and writes the image to
// path (2 the Windows, 3 the OS/2 BMP variant); the writer's result.
int16_t WriteImageFile(int16_t format, const std::string& path);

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

// The filters of the Open and the Save As dialogs, in format-code order.
const std::vector<plat::FileFilter>& OpenFilters();
const std::vector<plat::FileFilter>& SaveFilters();

// The format of the file by its first 10 bytes; fallback when it cannot be
// opened or is shorter than 10 bytes; 5 (TARGA) for anything unrecognised.
int16_t DetectFileFormat(const std::string& path, int16_t fallback);
// The format for a file to write, by its extension; chosen breaks the tie
// between the two BMP variants and serves when no extension matches.
int16_t FormatFromExtension(const std::string& path, int16_t chosen);
// The reader to try by a name alone, for a file too short to tell: by its
// extension (either BMP extension to the BMP reader), anything else to the
// TARGA reader.
int16_t FormatFromName(const std::string& path);

// Sets the operation kind of the format's reader and runs it on path; the
// reader's result. A code outside 1 to 5 reads nothing and returns 0.
int16_t ReadImageFile(int16_t format, const std::string& path);
// Sets the operation kind of the format's writer and writes the image to
// path (2 the Windows, 3 the OS/2 BMP variant); the writer's result.
int16_t WriteImageFile(int16_t format, const std::string& path);

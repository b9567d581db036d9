// Lossless turns of JPEG files: a picture that is still a JPEG file's
// pixels, turned, flipped or cut since, written as a JPEG by moving the
// file's DCT coefficients (libjpeg's jpeg_read_coefficients and
// jpeg_write_coefficients) rather than decoding and encoding them again.
#pragma once

#include <cstdint>
#include <string>

#include "core/picture_metadata.h"

class TViewerHost;

// Writes the host's picture to path from the file its Origin names, with
// metadata's markers: 1 when written, 0 after a reported failure (the
// target untouched), -1 when it cannot be done losslessly and the caller
// encodes the pixels instead: the pixels are not a file's (or it changed
// since), nothing was turned or cut, the options ask for grey, or a turn
// would move a partial block (see the .cpp). Once written, the picture is
// that file's as stored: its Origin and blocks are the new file's.
int16_t WriteTurnedJpeg(TViewerHost& host, const std::string& path, const PictureMetadata& metadata);

// The same for a file given by name: the picture of source turned by turn
// (an Exif orientation number) and then cut to left, top, width, height of
// the turned picture (width 0: not cut), written to target. The result is
// as WriteTurnedJpeg's; why says what stopped it.
int16_t TurnJpegFile(const std::string& source, const std::string& target, int16_t turn, int32_t left, int32_t top,
                     int32_t width, int32_t height, const PictureMetadata& metadata, std::string& why);

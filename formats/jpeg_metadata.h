// The metadata markers of JPEG files: Exif and XMP in APP1, IPTC in the
// Photoshop resources of APP13. Shared by the JPEG reader and writer and by
// the lossless turns, which write the same markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs FILE and size_t before it.
#include <jpeglib.h>

#include "core/picture_metadata.h"

// Takes one APPn marker's contents (the bytes after its length) into
// metadata, when it is a kind kept and the first of its kind; sets
// orientation from the first Exif block that gives one. Never throws.
void TakeJpegMarker(int marker, const uint8_t* data, size_t size, PictureMetadata& metadata, int16_t& orientation);

// Writes metadata's Exif, XMP and IPTC blocks as markers, right after the
// compressor's own header (between jpeg_start_compress or
// jpeg_write_coefficients and the first row). A block too large for one
// marker is left out. Runs inside the library's frames: nothing it calls
// throws.
void WriteJpegMetadataMarkers(j_compress_ptr c, const PictureMetadata& metadata);

// The camera's Exif block, read and edited through exiv2, which is called
// and never copied: what the picture-information window shows, the edits a
// changed picture needs before its block is written again (orientation,
// pixel sizes, thumbnail), and the Exif of a TIFF file, whose own
// directories are where its camera data lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/picture_metadata.h"

class TViewerHost;

// Whether a reader keeps size bytes as an Exif block: a TIFF structure
// (after any "Exif\0\0" prefix, which the caller removes) within
// kMaxExifBytes that exiv2 reads without fault. A block that loops, points
// outside itself or counts past its end is refused here, once, at reading.
bool ExifBlockSound(const uint8_t* data, size_t size);

// The metadata a writer writes for the picture the host holds: nothing with
// `StripMetadata` on (the colour profile aside, which is colour, not
// metadata); otherwise the file's blocks, the Exif one edited as the
// pixels' history requires: orientation 1 once the pixels were turned (the
// picture is then stored as it is shown), the Exif pixel sizes set to the
// picture's, and the thumbnail removed once the pixels are no longer the
// file's. An Exif block exiv2 cannot rewrite is left out.
PictureMetadata MetadataToWrite(const TViewerHost& host);

// The same edits on one block, for a picture of width x height (0: the
// sizes are left as they are): an empty result when the block cannot be read.
std::vector<uint8_t> EditedExif(const std::vector<uint8_t>& exif, const PictureOrigin& origin, int32_t width,
                                int32_t height);

// What the information window and `--info --verbose` show of the camera;
// empty strings for what the block does not say.
struct ExifFacts {
    std::string Make, Model, DateTaken, Exposure, Aperture, Iso, FocalLength, Gps;
    int16_t Orientation = 0;
};
bool ReadExifFacts(const std::vector<uint8_t>& exif, ExifFacts& facts);

// The camera's tags of a TIFF file of size bytes (its first directory's
// descriptive tags and its Exif and GPS directories) as an Exif block;
// empty when there are none or the file's directories cannot be read.
std::vector<uint8_t> ExifOfTiff(const uint8_t* file, size_t size);
// Puts exif, xmp and iptc into the TIFF file that bytes holds (as written
// by the TIFF writer), beside what is there; false, bytes unchanged, when
// exiv2 cannot.
bool AddMetadataToTiff(std::vector<uint8_t>& bytes, const PictureMetadata& metadata);

// An Exif item of a HEIF or JPEG XL file (a 4-byte big-endian offset to the
// TIFF structure, then the block) as the block a picture carries: empty
// when it is unsound or over the limit. Both libraries turn the pixels by
// the file's own orientation as they decode, so the block's orientation
// is set to 1: the pixels read are upright.
std::vector<uint8_t> ExifOfItem(const uint8_t* item, size_t size);

// What a file says about its picture beyond the pixels: the colour profile
// and the camera's and editors' blocks. Each is kept as the opaque bytes the
// file held, with its kind, so that a writer can carry it on unchanged and
// only what the picture's changes make untrue (orientation, pixel size, the
// thumbnail) is edited.
#pragma once

#include <cstdint>
#include <vector>

struct PictureMetadata {
    // An ICC profile, whole (a JPEG's APP2 chunks joined); empty: none.
    std::vector<uint8_t> IccProfile;
    // An Exif block as a TIFF structure (starting "II*\0" or "MM\0*"), without
    // JPEG's "Exif\0\0" prefix; empty: none.
    std::vector<uint8_t> Exif;
    // An XMP packet (UTF-8 XML); empty: none.
    std::vector<uint8_t> Xmp;
    // IPTC-IIM records (a JPEG's APP13 Photoshop resource 0x0404); empty: none.
    std::vector<uint8_t> Iptc;

    bool Empty() const { return IccProfile.empty() && Exif.empty() && Xmp.empty() && Iptc.empty(); }
    void Clear() { *this = PictureMetadata{}; }
};

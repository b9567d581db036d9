// What a file says about its picture beyond the pixels: the colour profile
// and the camera's and editors' blocks. Each is kept as the opaque bytes the
// file held, with its kind, so that a writer can carry it on unchanged and
// only what the picture's changes make untrue (orientation, pixel size, the
// thumbnail) is edited.
#pragma once

#include <cstdint>
#include <string>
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

// The largest block of each kind a reader keeps; a larger one is dropped
// unread. Cameras write Exif blocks of well under 64 KB (a JPEG marker's
// limit), and XMP packets of a few KB; these bounds leave room for editors'
// histories without letting a file make us hold tens of megabytes.
constexpr size_t kMaxExifBytes = size_t(1) << 20;
constexpr size_t kMaxXmpBytes = size_t(4) << 20;
constexpr size_t kMaxIptcBytes = size_t(1) << 20;

// How the pixels held stand to the file they were read from: what a writer
// may still say about them, and whether a JPEG can be saved again by moving
// its coefficients instead of decoding and re-encoding them.
//
// Kept true by hand, and part of the picture's state (whatever snapshot
// restores the pixels restores this with them): a reader sets it, the
// turns, flips and crops compose themselves into it (Turned, Cropped),
// a resize calls Reshaped, and every other change of pixels or colours
// calls Edited. DiscardImage clears it.
struct PictureOrigin {
    // The turn, numbered as the Exif orientations are (1: none, 6: a
    // quarter clockwise, ...), that takes the file's stored picture to the
    // pixels held, crop aside. Nothing but a turn or a flip changes it.
    int16_t Turn = 1;
    // The pixels are no longer of the file's size (a crop or a resize):
    // the Exif pixel sizes and its thumbnail no longer hold.
    bool SizeChanged = false;
    // Something besides turns, flips and crops changed the pixels or the
    // colours: the Exif thumbnail no longer shows them.
    bool PixelsEdited = false;
    // A JPEG file whose coefficients decode, turned by Turn and cut to the
    // crop, to exactly the pixels held; empty when there is none (another
    // format, an 8-bit or grey load of a colour file, a partial read, any
    // edit). With the file's size and change time when it was read, so a
    // file changed since is not mistaken for it.
    std::string JpegPath;
    int64_t JpegBytes = 0;
    int64_t JpegChanged = 0;
    // The file's picture size, and the crop in the turned picture (left,
    // top, width, height); the whole picture until a crop.
    int32_t FileWidth = 0, FileHeight = 0;
    int32_t CropLeft = 0, CropTop = 0, CropWidth = 0, CropHeight = 0;
    // A turn, flip or crop has been done since the read (even four turns
    // that end where they began): saving as JPEG then moves the file's
    // coefficients. A picture only read is encoded as the options say.
    bool Rearranged = false;

    void Clear() { *this = PictureOrigin{}; }
    // The reader's record of a plain JPEG decode of path, width x height.
    void FromJpegFile(const std::string& path, int32_t width, int32_t height);
    // The pixels were turned or flipped by turn (an orientation number);
    // byUser false for the turn upright that is part of a load.
    void Turned(int16_t turn, bool byUser = true);
    // The pixels were cut to left, top, width, height of themselves.
    void Cropped(int32_t left, int32_t top, int32_t width, int32_t height);
    void Resized();
    void Edited();
    // The picture's pixels are exactly the file's, turned at most.
    bool AsStored() const { return Turn == 1 && !SizeChanged && !PixelsEdited; }
};

// The turn that does first, then then (both orientation numbers).
int16_t ComposeTurns(int16_t first, int16_t then);
// Where turn takes the rectangle left, top, width, height of a picture of
// pictureWidth x pictureHeight (before the turn).
void TurnRectangle(int16_t turn, int32_t pictureWidth, int32_t pictureHeight, int32_t& left, int32_t& top,
                   int32_t& width, int32_t& height);

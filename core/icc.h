// A picture's colour profile, through lcms2: whether a file's ICC profile
// can be used, the name it goes by, the profiles that formats describe by
// numbers instead of an ICC block (HEIF's nclx, PNG's cHRM and gAMA), and
// transforms from a picture's profile to sRGB or to the display's.
//
// Nothing here does colour arithmetic of its own: lcms2 builds and runs
// every transform. A transform is built once per (source, target, layout)
// and kept in a small cache; it is made without lcms2's one-pixel cache, so
// one transform serves bands of rows on several threads at once.
//
// A profile that lcms2 cannot parse, that is too large, not of a class a
// picture can be tagged with or not RGB is refused: the picture is then
// treated as if it had none. lcms2's own error reports are silenced, so a
// hostile profile costs no message at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImageState;
class TViewerHost;

// The largest ICC profile taken from a file: a JPEG can chain 255 markers,
// but a real RGB profile is a few kilobytes, one with tables a few hundred.
constexpr size_t kLargestIccProfile = size_t(4) << 20;

enum class IccKind {
    None,      // no profile
    Srgb,      // a profile that describes sRGB: nothing to do
    Other,     // a usable RGB profile of another space
    Refused,   // damaged, too large, of the wrong class or colour space
};

IccKind ClassifyIccProfile(const std::vector<uint8_t>& icc);

// What a reader found, kept with the picture when usable: a refused
// profile is dropped here, so nothing downstream meets it.
void KeepIccProfile(ImageState& picture, const uint8_t* bytes, size_t size);

// The name a profile goes by, as its description tag says ("Display P3",
// "Adobe RGB (1998)"); "sRGB" for sRGB, "" for none or a refused one.
std::string IccProfileName(const std::vector<uint8_t>& icc);

// An ICC profile for colour described by ITU-T H.273 code points (HEIF and
// AVIF nclx boxes): primaries and transfer characteristics. Empty when the
// codes say sRGB, are unspecified, or name what no ICC profile can hold
// (PQ and HLG video).
std::vector<uint8_t> IccFromCodePoints(int primaries, int transfer);

// An ICC profile from PNG's cHRM chromaticities (white, red, green, blue as
// x, y pairs; null when the file has none: sRGB's) and gAMA (the file gamma,
// such as 0.45455; 0 when the file has none: sRGB's curve). Empty when both
// are missing, or when they are sRGB's primaries and a gamma of 1/2.2.
std::vector<uint8_t> IccFromChromaticities(const double* xy8, double fileGamma);

// Where the colours of a transform lie in memory: a picture's 24-bit rows
// (blue, green, red) or a window surface's 32-bit pixels (blue, green, red,
// one byte unused).
enum class PixelLayout { Bgr, Bgrx };

class IccTransform {
public:
    explicit IccTransform(void* handle) : handle_(handle) {}
    ~IccTransform();
    IccTransform(const IccTransform&) = delete;
    IccTransform& operator=(const IccTransform&) = delete;
    // count pixels from in to out (which may be in itself); safe on several
    // threads at once.
    void Apply(const void* in, void* out, size_t count) const;

private:
    void* handle_;
};

// The transform from source to target (an empty profile on either side is
// sRGB; a refused target too), relative colorimetric; null when none is
// needed (both sRGB, the source refused, the two the same) or it cannot be
// built.
std::shared_ptr<const IccTransform> TransformBetween(const std::vector<uint8_t>& source,
                                                     const std::vector<uint8_t>& target, PixelLayout layout);

// The picture's pixels (24-bit rows, or the colour table of an 8-bit
// picture) turned from its profile to sRGB, and the profile dropped; a
// picture without a profile, or with an sRGB one, keeps its pixels.
void ConvertPictureToSrgb(TViewerHost& picture);

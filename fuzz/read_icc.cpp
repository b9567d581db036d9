// A colour profile from any bytes, through our lcms2 glue as a picture's
// profile and as the display's: the check, the name, the transforms both
// ways and a ramp of pixels through each.
#include <cstdint>
#include <vector>

#include "core/icc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> icc(data, data + size);
    ClassifyIccProfile(icc);
    IccProfileName(icc);
    uint8_t pixels[256 * 4];
    for (int i = 0; i < 256 * 4; ++i) pixels[i] = uint8_t(i * 7);
    if (auto t = TransformBetween(icc, {}, PixelLayout::Bgr)) t->Apply(pixels, pixels, 256);
    if (auto t = TransformBetween({}, icc, PixelLayout::Bgrx)) t->Apply(pixels, pixels, 256);
    return 0;
}

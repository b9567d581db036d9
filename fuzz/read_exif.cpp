// The Exif orientation parser on any APP1 contents, and the orientation it
// finds applied to a small picture of each kind, as a load turns a photo.
#include <cstdlib>

#include "core/image.h"
#include "formats/jpeg.h"
#include "ops/orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int16_t orientation = ExifOrientation(data, size);
    if (orientation < 0 || orientation > 8) std::abort();
    if (orientation < 2) return 0;
    for (int16_t depth : {int16_t(8), int16_t(24)}) {
        const int32_t w = 5, h = 3;
        const int64_t rowBytes = RowBytesFor(w, depth);
        uint8_t bits[64];
        for (size_t i = 0; i < sizeof bits; ++i) bits[i] = uint8_t(i);
        ImageView v{bits, w, h, rowBytes, depth, nullptr, 0};
        PixelBlock out;
        if (!OrientBlock(v, orientation, out)) std::abort();
        // Every byte of the turned picture is one of the stored picture's.
        for (int32_t y = 0; y < out.Height; ++y)
            for (int32_t x = 0; x < out.Width * depth / 8; ++x)
                if (out.Row(y)[x] >= h * rowBytes) std::abort();
    }
    return 0;
}

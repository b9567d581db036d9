// The frames of an animated GIF, PNG, WebP or JPEG XL on any input: each format's
// sequence opened on the file and walked, forwards and back to the start,
// so that the compositing, disposal and restart paths see hostile frames.
#include <algorithm>

#include "formats/frames.h"
#include "formats/registry.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    for (int16_t format : {FormatGif, FormatPng, FormatWebp, FormatJxl}) {
        std::unique_ptr<FrameSequence> frames = OpenFrameSequence(format, path);
        if (!frames) continue;
        // A few frames are enough to reach every rule; a file may declare thousands.
        const int32_t walk = std::min(frames->Count(), int32_t(8));
        Frame f;
        std::string why;
        for (int32_t i = 0; i < walk; ++i)
            if (!frames->Decode(i, f, why)) break;
        frames->Decode(0, f, why);
    }
    return 0;
}

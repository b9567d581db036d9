// The HEIF (HEIC and AVIF) reader through our glue on any input, with true-colour pictures
// kept 24-bit and brought down to 8 bits.
#include "formats/heif.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    for (int16_t read8 : {0, 1}) {
        fuzz::Window().Read8Bit = read8;
        fuzz::LoadAndCheck(OpLoadHeif, ReadHeifFile, path);
    }
    return 0;
}

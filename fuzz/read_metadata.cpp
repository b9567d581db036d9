// The metadata paths that take a file's bytes on trust nowhere: an Exif
// block checked, read for the information window and rewritten as a save
// rewrites it; the same bytes as a HEIF or JPEG XL Exif item, as a whole
// TIFF file's directories, and as the contents of a JPEG APP1 or APP13
// marker. The first byte chooses; the readers' own targets reach these
// through their files.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/exif.h"
#include "formats/jpeg_metadata.h"

namespace {

void Check(const std::vector<uint8_t>& exif) {
    if (exif.size() > kMaxExifBytes) std::abort();
    ExifFacts facts;
    ReadExifFacts(exif, facts);
    if (facts.Orientation < 0 || facts.Orientation > 8) std::abort();
    PictureOrigin turned;
    turned.Turned(6);
    turned.Resized();
    for (const PictureOrigin& o : {PictureOrigin{}, turned}) {
        std::vector<uint8_t> edited = EditedExif(exif, o, 17, 9);
        // What a save writes is sound, and says upright once turned.
        if (!edited.empty() && !ExifBlockSound(edited.data(), edited.size())) std::abort();
        if (!edited.empty() && o.Turn != 1 && ReadExifFacts(edited, facts) && facts.Orientation > 1) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 4) {
    case 0:
        if (ExifBlockSound(body, n)) Check(std::vector<uint8_t>(body, body + n));
        break;
    case 1:
        Check(ExifOfItem(body, n));
        break;
    case 2:
        Check(ExifOfTiff(body, n));
        break;
    default: {
        PictureMetadata m;
        int16_t orientation = 0;
        TakeJpegMarker(data[0] & 4 ? JPEG_APP0 + 13 : JPEG_APP0 + 1, body, n, m, orientation);
        if (orientation < 0 || orientation > 8 || m.Xmp.size() > n || m.Iptc.size() > n) std::abort();
        if (!m.Exif.empty()) Check(m.Exif);
        break;
    }
    }
    return 0;
}

// APP1 holds Exif ("Exif\0\0" and a TIFF structure) or XMP (Adobe's
// namespace name, a zero, the packet); APP13 holds Photoshop's image
// resources ("Photoshop 3.0\0", then "8BIM" records), of which 0x0404 is
// the IPTC-IIM block. An XMP packet too large for one marker is continued
// in "extended XMP" markers, which are not kept: the main packet is.
#include "formats/jpeg_metadata.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "formats/exif.h"
#include "formats/jpeg.h"

namespace {

constexpr char kExifId[] = "Exif\0";            // with the array's zero: 6 bytes
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";   // and its zero: 29 bytes
constexpr char kPhotoshopId[] = "Photoshop 3.0";  // and its zero: 14 bytes
constexpr uint16_t kIptcResource = 0x0404;
// A marker's contents: 65535 less its two length bytes.
constexpr size_t kMarkerBytes = 65533;

bool StartsWith(const uint8_t* data, size_t size, const char* id, size_t n) {
    return size >= n && std::memcmp(data, id, n) == 0;
}

// The IPTC resource among Photoshop's records: "8BIM", its id, its name
// (a length byte and the name, padded to an even count), its size and its
// data (padded to even). Any record that runs past the end ends the walk.
bool FindIptc(const uint8_t* data, size_t size, const uint8_t*& iptc, size_t& iptcSize) {
    ByteReader r(data, size);
    r.SetBigEndian(true);
    for (;;) {
        static const uint8_t kRecord[4] = {'8', 'B', 'I', 'M'};
        uint16_t id;
        uint8_t nameLength;
        uint32_t length;
        if (!r.Expect(kRecord, 4) || !r.Read16(id) || !r.Read8(nameLength)) return false;
        if (!r.Skip(size_t(nameLength) + ((nameLength + 1) & 1)) || !r.Read32(length)) return false;
        size_t at = r.Offset();
        if (length > size - at) return false;
        if (id == kIptcResource) {
            iptc = data + at;
            iptcSize = length;
            return true;
        }
        if (!r.Skip(size_t(length) + (length & 1))) return false;
    }
}

bool Keep(std::vector<uint8_t>& into, const uint8_t* data, size_t size, size_t limit) {
    if (!into.empty() || size == 0 || size > limit) return false;
    try {
        into.assign(data, data + size);
        return true;
    } catch (const std::bad_alloc&) {
        into.clear();
        return false;
    }
}

void WriteMarker(j_compress_ptr c, int marker, const char* id, size_t idBytes, const uint8_t* data, size_t size) {
    if (size == 0 || idBytes + size > kMarkerBytes) return;
    jpeg_write_m_header(c, marker, unsigned(idBytes + size));
    for (size_t i = 0; i < idBytes; ++i) jpeg_write_m_byte(c, uint8_t(id[i]));
    for (size_t i = 0; i < size; ++i) jpeg_write_m_byte(c, data[i]);
}

}  // namespace

void TakeJpegMarker(int marker, const uint8_t* data, size_t size, PictureMetadata& metadata, int16_t& orientation) {
    if (marker == JPEG_APP0 + 1 && StartsWith(data, size, kExifId, sizeof kExifId)) {
        if (orientation == 0) orientation = ExifOrientation(data, size);
        const uint8_t* tiff = data + sizeof kExifId;
        const size_t tiffSize = size - sizeof kExifId;
        if (metadata.Exif.empty() && ExifBlockSound(tiff, tiffSize)) Keep(metadata.Exif, tiff, tiffSize, kMaxExifBytes);
    } else if (marker == JPEG_APP0 + 1 && StartsWith(data, size, kXmpId, sizeof kXmpId)) {
        Keep(metadata.Xmp, data + sizeof kXmpId, size - sizeof kXmpId, kMaxXmpBytes);
    } else if (marker == JPEG_APP0 + 13 && StartsWith(data, size, kPhotoshopId, sizeof kPhotoshopId)) {
        const uint8_t* iptc = nullptr;
        size_t iptcSize = 0;
        if (FindIptc(data + sizeof kPhotoshopId, size - sizeof kPhotoshopId, iptc, iptcSize))
            Keep(metadata.Iptc, iptc, iptcSize, kMaxIptcBytes);
    }
}

void WriteJpegMetadataMarkers(j_compress_ptr c, const PictureMetadata& m) {
    WriteMarker(c, JPEG_APP0 + 1, kExifId, sizeof kExifId, m.Exif.data(), m.Exif.size());
    WriteMarker(c, JPEG_APP0 + 1, kXmpId, sizeof kXmpId, m.Xmp.data(), m.Xmp.size());
    if (!m.Iptc.empty() && m.Iptc.size() + 26 <= kMarkerBytes) {
        // One record: "8BIM", 0x0404, an empty name padded to two bytes, the
        // size, the block padded to even.
        const size_t n = m.Iptc.size(), padded = n + (n & 1);
        jpeg_write_m_header(c, JPEG_APP0 + 13, unsigned(sizeof kPhotoshopId + 12 + padded));
        for (char ch : std::string_view(kPhotoshopId, sizeof kPhotoshopId)) jpeg_write_m_byte(c, uint8_t(ch));
        for (char ch : std::string_view("8BIM", 4)) jpeg_write_m_byte(c, uint8_t(ch));
        const uint8_t head[8] = {uint8_t(kIptcResource >> 8), uint8_t(kIptcResource & 0xFF), 0, 0,
                                 uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        for (uint8_t b : head) jpeg_write_m_byte(c, b);
        for (uint8_t b : m.Iptc) jpeg_write_m_byte(c, b);
        if (n & 1) jpeg_write_m_byte(c, 0);
    }
}

// Exif through exiv2. The blocks stay the file's own bytes everywhere else;
// exiv2 parses one only to check it as a reader takes it, to rewrite it
// where the picture changed what it says, and to read out the camera's
// facts. exiv2 throws its errors: every call is inside a try here, and
// nothing of it is called from inside another library's frames.
//
// XMP is never parsed here (exiv2's XMP toolkit is set up globally, which a
// read on the read-ahead thread must not race); a packet is carried whole.
#include "formats/exif.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <set>

#include "core/viewer_host.h"

namespace {

// exiv2 reports what it finds odd on standard error unless told otherwise;
// a file's oddities are no news to the user.
void Quiet() {
    static const bool once = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)once;
}

bool TiffHeader(const uint8_t* d, size_t n) {
    return n >= 8 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                      (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42));
}

bool Decode(const uint8_t* data, size_t size, Exiv2::ExifData& out, Exiv2::ByteOrder& order) {
    Quiet();
    if (!TiffHeader(data, size) || size > kMaxExifBytes) return false;
    try {
        order = Exiv2::ExifParser::decode(out, data, uint32_t(size));
        return order != Exiv2::invalidByteOrder;
    } catch (...) {
        return false;
    }
}

void SetIfPresent(Exiv2::ExifData& data, const char* key, uint32_t value) {
    auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end()) return;
    // The type the file gave (SHORT or LONG) is kept when the value fits.
    if (it->typeId() == Exiv2::unsignedShort && value <= 0xFFFF)
        it->setValue(std::to_string(value));
    else
        *it = value;
}

// The first directory's tags that describe a TIFF file's own pixels and
// strips rather than the scene: they belong to the file that holds them,
// never to a block carried to another.
const std::set<uint16_t>& StructureTags() {
    static const std::set<uint16_t> tags = {
        0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0111,
        0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011C, 0x0122, 0x0123, 0x0124, 0x0125, 0x013D, 0x0140, 0x0141,
        0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x014C, 0x014D, 0x014E, 0x0150, 0x0152, 0x0153, 0x0154,
        0x0155, 0x0156, 0x0157, 0x015B, 0x0200,
        0x0201, 0x0202, 0x0211, 0x0212, 0x0213, 0x0214, 0x02BC, 0x83BB, 0x8649, 0x8773, 0x935C,
    };
    return tags;
}

// A tag that describes the scene, not the file that holds it: neither one
// of the first directory's structure tags nor a thumbnail's (in a TIFF the
// second directory is the next page).
bool CarriedToAnotherFile(const Exiv2::Exifdatum& d) {
    if (d.groupName() == "Thumbnail") return false;
    return d.groupName() != "Image" || StructureTags().count(d.tag()) == 0;
}

// The block exiv2 writes for data, in its byte order; empty past the limit.
std::vector<uint8_t> Encoded(const Exiv2::ExifData& data, Exiv2::ByteOrder order) {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, data);
    if (blob.size() > kMaxExifBytes) return {};
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

std::string Text(const Exiv2::ExifData& data, const char* key, bool interpreted) {
    auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end()) return {};
    std::string s = interpreted ? it->print(&data) : it->toString();
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// XMP also has an orientation (tiff:Orientation), as an attribute or an
// element; once the pixels are upright it must say 1 too. The packet is
// edited as text: only the one value changes, in place.
void UprightXmp(std::vector<uint8_t>& xmp) {
    std::string s(xmp.begin(), xmp.end());
    bool changed = false;
    for (const char* open : {"tiff:Orientation=\"", "tiff:Orientation='", "<tiff:Orientation>"}) {
        size_t at = 0;
        while ((at = s.find(open, at)) != std::string::npos) {
            at += std::strlen(open);
            if (at < s.size() && s[at] >= '2' && s[at] <= '8' && (at + 1 >= s.size() || s[at + 1] < '0' || s[at + 1] > '9')) {
                s[at] = '1';
                changed = true;
            }
        }
    }
    if (changed) xmp.assign(s.begin(), s.end());
}

}  // namespace

bool ExifBlockSound(const uint8_t* data, size_t size) {
    Exiv2::ExifData parsed;
    Exiv2::ByteOrder order;
    return Decode(data, size, parsed, order) && !parsed.empty();
}

std::vector<uint8_t> EditedExif(const std::vector<uint8_t>& exif, const PictureOrigin& origin, int32_t width,
                                int32_t height) {
    Exiv2::ExifData data;
    Exiv2::ByteOrder order;
    if (!Decode(exif.data(), exif.size(), data, order)) return {};
    try {
        if (origin.Turn != 1) {
            auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            if (it != data.end()) it->setValue("1");
        }
        if (width > 0 && height > 0) {
            SetIfPresent(data, "Exif.Photo.PixelXDimension", uint32_t(width));
            SetIfPresent(data, "Exif.Photo.PixelYDimension", uint32_t(height));
            SetIfPresent(data, "Exif.Image.ImageWidth", uint32_t(width));
            SetIfPresent(data, "Exif.Image.ImageLength", uint32_t(height));
        }
        if (!origin.AsStored()) Exiv2::ExifThumb(data).erase();
        return Encoded(data, order);
    } catch (...) {
        return {};
    }
}

PictureMetadata MetadataToWrite(const TViewerHost& host) {
    PictureMetadata out;
    out.IccProfile = host.Metadata.IccProfile;
    if (host.StripMetadata) return out;
    const PictureOrigin& origin = host.Origin;
    if (!host.Metadata.Exif.empty()) out.Exif = EditedExif(host.Metadata.Exif, origin, host.ImageWidth, host.ImageHeight);
    out.Xmp = host.Metadata.Xmp;
    if (origin.Turn != 1) UprightXmp(out.Xmp);
    out.Iptc = host.Metadata.Iptc;
    return out;
}

bool ReadExifFacts(const std::vector<uint8_t>& exif, ExifFacts& facts) {
    Exiv2::ExifData data;
    Exiv2::ByteOrder order;
    facts = ExifFacts{};
    if (!Decode(exif.data(), exif.size(), data, order)) return false;
    try {
        facts.Make = Text(data, "Exif.Image.Make", false);
        facts.Model = Text(data, "Exif.Image.Model", false);
        facts.DateTaken = Text(data, "Exif.Photo.DateTimeOriginal", false);
        if (facts.DateTaken.empty()) facts.DateTaken = Text(data, "Exif.Image.DateTime", false);
        facts.Exposure = Text(data, "Exif.Photo.ExposureTime", true);
        facts.Aperture = Text(data, "Exif.Photo.FNumber", true);
        facts.Iso = Text(data, "Exif.Photo.ISOSpeedRatings", false);
        facts.FocalLength = Text(data, "Exif.Photo.FocalLength", true);
        std::string lat = Text(data, "Exif.GPSInfo.GPSLatitude", true);
        std::string lon = Text(data, "Exif.GPSInfo.GPSLongitude", true);
        if (!lat.empty() && !lon.empty())
            facts.Gps = lat + " " + Text(data, "Exif.GPSInfo.GPSLatitudeRef", false) + ", " + lon + " " +
                        Text(data, "Exif.GPSInfo.GPSLongitudeRef", false);
        auto o = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (o != data.end() && o->count() >= 1) {
            long v = o->toLong();
            facts.Orientation = v >= 1 && v <= 8 ? int16_t(v) : 0;
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<uint8_t> ExifOfTiff(const uint8_t* file, size_t size) {
    Quiet();
    if (!TiffHeader(file, size) || size > UINT32_MAX) return {};
    try {
        Exiv2::ExifData data;
        Exiv2::ByteOrder order = Exiv2::ExifParser::decode(data, file, uint32_t(size));
        if (order == Exiv2::invalidByteOrder) return {};
        Exiv2::ExifData camera;
        for (const Exiv2::Exifdatum& d : data) {
            // Orientation 1 is what a file says by saying nothing.
            if (!CarriedToAnotherFile(d)) continue;
            if (d.groupName() == "Image" && d.tag() == 0x0112 && d.count() >= 1 && d.toLong() == 1) continue;
            camera.add(d);
        }
        if (camera.empty()) return {};
        return Encoded(camera, order);
    } catch (...) {
        return {};
    }
}

bool AddMetadataToTiff(std::vector<uint8_t>& bytes, const PictureMetadata& metadata) {
    Quiet();
    if (metadata.Exif.empty() && metadata.Xmp.empty() && metadata.Iptc.empty()) return true;
    if (!TiffHeader(bytes.data(), bytes.size()) || bytes.size() > UINT32_MAX) return false;
    try {
        // What the writer put in (the pixels' own tags, a profile) stays;
        // the block's tags join it, its structure tags left out.
        Exiv2::ExifData merged;
        Exiv2::ByteOrder order = Exiv2::ExifParser::decode(merged, bytes.data(), uint32_t(bytes.size()));
        if (order == Exiv2::invalidByteOrder) return false;
        Exiv2::ExifData camera;
        Exiv2::ByteOrder cameraOrder;
        if (!metadata.Exif.empty() && Decode(metadata.Exif.data(), metadata.Exif.size(), camera, cameraOrder)) {
            for (const Exiv2::Exifdatum& d : camera) {
                if (!CarriedToAnotherFile(d)) continue;
                auto it = merged.findKey(Exiv2::ExifKey(d.key()));
                if (it != merged.end()) merged.erase(it);
                merged.add(d);
            }
        }
        Exiv2::IptcData iptc;
        if (!metadata.Iptc.empty() && Exiv2::IptcParser::decode(iptc, metadata.Iptc.data(), uint32_t(metadata.Iptc.size())) != 0)
            iptc.clear();
        Exiv2::XmpData xmp;
        if (!metadata.Xmp.empty()) {
            xmp.setPacket(std::string(metadata.Xmp.begin(), metadata.Xmp.end()));
            xmp.usePacket(true);
        }
        Exiv2::MemIo io;
        Exiv2::WriteMethod how = Exiv2::TiffParser::encode(io, bytes.data(), uint32_t(bytes.size()), order, merged, iptc, xmp);
        if (how == Exiv2::wmIntrusive) {
            if (io.size() == 0) return false;
            std::vector<uint8_t> rewritten(io.size());
            io.seek(0, Exiv2::BasicIo::beg);
            if (io.read(rewritten.data(), long(rewritten.size())) != long(rewritten.size())) return false;
            bytes.swap(rewritten);
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<uint8_t> ExifOfItem(const uint8_t* item, size_t size) {
    if (size < 4) return {};
    const uint32_t offset = uint32_t(item[0]) << 24 | uint32_t(item[1]) << 16 | uint32_t(item[2]) << 8 | item[3];
    if (offset > size - 4) return {};
    const uint8_t* tiff = item + 4 + offset;
    const size_t n = size - 4 - offset;
    Exiv2::ExifData data;
    Exiv2::ByteOrder order;
    if (!Decode(tiff, n, data, order)) return {};
    try {
        // An orientation of no value reads as none (exiv2 throws for it).
        auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it == data.end() || it->count() == 0 || it->toLong() == 1) return std::vector<uint8_t>(tiff, tiff + n);
    } catch (...) {
        return {};
    }
    PictureOrigin turned;
    turned.Turn = 6;   // any turn: "the pixels are no longer as stored"
    turned.PixelsEdited = false;
    std::vector<uint8_t> block(tiff, tiff + n);
    return EditedExif(block, turned, 0, 0);
}

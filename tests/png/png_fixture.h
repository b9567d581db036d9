// Shared by the PNG suites: a file builder that follows the format's own
// description with zlib (so the files are not our writer's), and a viewer
// fixture that loads and saves the way the Open and Save as commands do.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/png.h"
#include "support/viewer_fixture.h"

namespace png_test {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// One chunk: length, type, data and CRC (or the CRC given).
inline std::vector<uint8_t> Chunk(const std::string& type, const std::vector<uint8_t>& data, bool badCrc = false) {
    std::vector<uint8_t> c;
    PutBe32(c, uint32_t(data.size()));
    c.insert(c.end(), type.begin(), type.end());
    c.insert(c.end(), data.begin(), data.end());
    uLong crc = crc32(0L, c.data() + 4, uInt(c.size() - 4));
    PutBe32(c, uint32_t(crc) ^ (badCrc ? 1u : 0u));
    return c;
}

inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw, int level = 6) {
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), level) != Z_OK) return {};
    out.resize(size);
    return out;
}

// A PNG file, chunk by chunk: the header fields, the chunks before the
// image data, the scanlines (each with its filter byte) cut into IDAT
// chunks of idatBytes, and the chunks after.
struct PngFile {
    uint32_t width = 1, height = 1;
    uint8_t depth = 8, colorType = 2, interlace = 0;
    std::vector<std::vector<uint8_t>> before;
    std::vector<uint8_t> scanlines;
    size_t idatBytes = 1 << 20;
    std::vector<std::vector<uint8_t>> after;
    bool withEnd = true;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<uint8_t> ihdr;
        PutBe32(ihdr, width);
        PutBe32(ihdr, height);
        ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, interlace});
        Append(b, Chunk("IHDR", ihdr));
        for (const auto& c : before) Append(b, c);
        std::vector<uint8_t> z = Deflate(scanlines);
        for (size_t at = 0; at < z.size(); at += idatBytes)
            Append(b, Chunk("IDAT", std::vector<uint8_t>(z.begin() + at, z.begin() + std::min(z.size(), at + idatBytes))));
        for (const auto& c : after) Append(b, c);
        if (withEnd) Append(b, Chunk("IEND", {}));
        return b;
    }
    static void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }
};

class PngTest : public orvik_test::ViewerTest {
protected:
    // Loads as Open does: the operation registered, the reader run, and the
    // picture taken when the reader says one is held.
    int16_t Load(const std::vector<uint8_t>& bytes, const std::string& name = "in.png") {
        orvik_test::WriteFile(dir / name, bytes);
        return LoadPath(Path(name));
    }
    int16_t LoadPath(const std::string& path) {
        backend->Prompts.clear();
        viewer->SetOperation(OpLoadPng);
        int16_t ok = ReadPngFile(path);
        viewer->SetOperation(OpIdle);
        if (ok) viewer->HasImage = 1;
        return ok;
    }
    int16_t Save(const std::string& path) {
        backend->Prompts.clear();
        viewer->SetOperation(OpSavePng);
        int16_t ok = WritePngFile(path);
        viewer->SetOperation(OpIdle);
        return ok;
    }

    // The texts of the boxes shown since the last load or save.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& p : backend->Prompts) texts.push_back(p.Text);
        return texts;
    }

    // The pixel the user sees at column x of row y (counted from the top),
    // through the colour table for an 8-bit image.
    const uint8_t* At(int32_t x, int32_t y) const {
        int64_t stored = viewer->ImageHeight - 1 - y;
        int bpp = viewer->HasColorTable ? 1 : 3;
        return viewer->ImageBits + stored * viewer->RowBytes + int64_t(x) * bpp;
    }
    uint8_t* Mutable(int32_t x, int32_t y) { return const_cast<uint8_t*>(At(x, y)); }
    Rgb Pixel(int32_t x, int32_t y) const {
        const uint8_t* p = At(x, y);
        if (viewer->HasColorTable) {
            const plat::RGBQUAD& c = viewer->ImageColors[*p];
            return {c.rgbRed, c.rgbGreen, c.rgbBlue};
        }
        return {p[2], p[1], p[0]};
    }
    uint8_t Index(int32_t x, int32_t y) const { return *At(x, y); }
    std::vector<Rgb> AllPixels() const {
        std::vector<Rgb> all;
        for (int32_t y = 0; y < viewer->ImageHeight; ++y)
            for (int32_t x = 0; x < viewer->ImageWidth; ++x) all.push_back(Pixel(x, y));
        return all;
    }

    // An empty picture in the window, as a reader leaves one; padding bytes
    // hold a value that must not reach a file.
    void MakeImage(int32_t w, int32_t h, int16_t bits, int32_t colours = 0) {
        if (viewer->HasImage) viewer->FreeImageBits();
        viewer->HasColorTable = bits == 8;
        InitImageHeader(&viewer->ImageHeader, w, h, bits, int16_t(colours));
        viewer->SetImageGeometry(w, h, bits);
        viewer->SetColorTable(nullptr, colours);
        ASSERT_EQ(viewer->AllocateImageBits(), 1);
        std::fill(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes, 0xEE);
        viewer->HasImage = 1;
    }

    std::vector<std::filesystem::path> DirEntries() const {
        std::vector<std::filesystem::path> all;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "config") all.push_back(e.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    }
};

}  // namespace png_test

// Shared by the TARGA suites: a file builder that follows the format's own
// description (so the files are not our writer's), and a viewer fixture that
// loads and saves the way the Open and Save as commands do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/targa.h"
#include "support/viewer_fixture.h"

namespace targa_test {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// A TARGA file, field by field.
struct TgaFile {
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint16_t firstEntry = 0;
    uint16_t mapLength = 0;
    uint8_t entrySize = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    std::vector<uint8_t> id;
    std::vector<uint8_t> map;      // as stored
    std::vector<uint8_t> pixels;   // as stored: plain rows or packets

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b = {uint8_t(id.size()),
                                  colorMapType,
                                  imageType,
                                  uint8_t(firstEntry),
                                  uint8_t(firstEntry >> 8),
                                  uint8_t(mapLength),
                                  uint8_t(mapLength >> 8),
                                  entrySize,
                                  0,
                                  0,
                                  0,
                                  0,
                                  uint8_t(width),
                                  uint8_t(width >> 8),
                                  uint8_t(height),
                                  uint8_t(height >> 8),
                                  depth,
                                  descriptor};
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), map.begin(), map.end());
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
};

class TargaTest : public orvik_test::ViewerTest {
protected:
    // Loads as Open does: the operation registered, the reader run, and the
    // picture taken when the reader says one is held.
    int16_t Load(const std::vector<uint8_t>& bytes, const std::string& name = "in.tga") {
        orvik_test::WriteFile(dir / name, bytes);
        return LoadPath(Path(name));
    }
    int16_t LoadPath(const std::string& path) {
        backend->Prompts.clear();
        viewer->SetOperation(OpLoadTarga);
        int16_t ok = ReadTargaFile(path);
        viewer->SetOperation(OpIdle);
        if (ok) viewer->HasImage = 1;
        return ok;
    }
    int16_t Save(const std::string& path) {
        backend->Prompts.clear();
        viewer->SetOperation(OpSaveTarga);
        int16_t ok = WriteTargaFile(path);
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
};

}  // namespace targa_test

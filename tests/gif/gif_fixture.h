// The fixture of the GIF suites: a headless viewer, a file written from
// bytes, the reader and writer run as the Open and Save commands run them,
// and the picture read back top row first.
#pragma once

#include <string>
#include <vector>

#include "formats/gif.h"
#include "gif/gif_builder.h"
#include "support/viewer_fixture.h"

namespace gif_test {

class GifTest : public orvik_test::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        viewer->FileTitle = "picture.gif";
    }

    // Reads bytes as a file; a picture read is owned by the window as after Open.
    int16_t Load(const Bytes& bytes, const std::string& name = "in.gif") {
        orvik_test::WriteFile(dir / name, bytes);
        return LoadPath(Path(name));
    }
    int16_t LoadPath(const std::string& path) {
        viewer->SetOperation(OpLoadGif);
        int16_t ok = ReadGifFile(path);
        viewer->SetOperation(OpIdle);
        if (ok) viewer->HasImage = 1;
        return ok;
    }
    int16_t Save(const std::string& path) {
        viewer->SetOperation(OpSaveGif);
        int16_t ok = WriteGifFile(path);
        viewer->SetOperation(OpIdle);
        return ok;
    }

    // The picture's row y counted from the top.
    const uint8_t* Row(int32_t y) const { return viewer->ImageBits + viewer->ImageBytes - (int64_t(y) + 1) * viewer->RowBytes; }
    // Every pixel, top row first, no padding: the file order of a plain image.
    Bytes Pixels() const {
        Bytes out;
        for (int32_t y = 0; y < viewer->ImageHeight; ++y) out.insert(out.end(), Row(y), Row(y) + viewer->ImageWidth);
        return out;
    }
    std::vector<Rgb> Colors() const {
        std::vector<Rgb> c;
        for (int32_t i = 0; i < viewer->NumColors; ++i)
            c.push_back({viewer->ImageColors[i].rgbRed, viewer->ImageColors[i].rgbGreen, viewer->ImageColors[i].rgbBlue});
        return c;
    }
    // Puts an 8-bit picture in the window, pixels top row first.
    void SetPicture8(int32_t w, int32_t h, const Bytes& pixels, const std::vector<Rgb>& table) {
        SetPicture(w, h, 8);
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(pixels.begin() + std::ptrdiff_t(int64_t(y) * w), w, MutableRow(y));
        viewer->HasColorTable = 1;
        viewer->NumColors = int32_t(table.size());
        viewer->ColorTableBytes = 4 * viewer->NumColors;
        for (size_t i = 0; i < 256; ++i) {
            Rgb c = i < table.size() ? table[i] : Rgb{};
            viewer->ImageColors[i] = {c.b, c.g, c.r, 0};
        }
        viewer->ImageHeader.biClrUsed = uint32_t(table.size());
    }
    // A 24-bit picture; pixels are blue, green, red, top row first.
    void SetPicture24(int32_t w, int32_t h, const Bytes& bgr) {
        SetPicture(w, h, 24);
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(bgr.begin() + std::ptrdiff_t(int64_t(y) * w * 3), w * 3, MutableRow(y));
        viewer->HasColorTable = 0;
        viewer->NumColors = 0;
        viewer->ColorTableBytes = 0;
    }
    std::vector<std::string> PromptTexts() const {
        std::vector<std::string> t;
        for (const auto& p : backend->Prompts) t.push_back(p.Text);
        return t;
    }

private:
    uint8_t* MutableRow(int32_t y) { return const_cast<uint8_t*>(Row(y)); }
    void SetPicture(int32_t w, int32_t h, int16_t bits) {
        if (viewer->HasImage) viewer->FreeImageBits();
        viewer->ImageWidth = w;
        viewer->ImageHeight = h;
        viewer->RowBytes = RowBytesFor(w, bits);
        viewer->ImageBytes = viewer->RowBytes * h;
        InitImageHeader(&viewer->ImageHeader, w, h, bits, 0);
        ASSERT_TRUE(viewer->AllocateImageBits());
        viewer->HasImage = 1;
    }
};

// The question a warning asks.
inline std::string Question(const std::string& warning) { return warning + "\n\nDo you want to continue ?"; }

}  // namespace gif_test

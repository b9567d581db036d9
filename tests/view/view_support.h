// Pictures made in memory for the view, selection and file tests, put into
// the window as a reader leaves them, and a fixture that restores the
// current directory (opening a file makes its directory the current one).
#pragma once

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "support/viewer_fixture.h"

namespace orvik_test {

// The colour of picture pixel (x, y), rows counted from the top; distinct
// enough that a shifted or mirrored drawing shows.
inline plat::Color PictureColor(int32_t x, int32_t y) {
    return plat::MakeColor(uint8_t(x * 7 + y), uint8_t(y * 13 + 5), uint8_t((x + y) * 3 + 11));
}

// The colour table of the 8-bit pictures: entry i.
inline plat::RGBQUAD TableColor(int i) { return plat::RGBQUAD{uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 3 + 1), 0}; }
inline int PictureIndex(int32_t x, int32_t y, int colors) { return (x * 3 + y) % colors; }

// Replaces the window's picture by a w x h one of 24 bits (PictureColor) or
// 8 bits (PictureIndex into `colors` table entries), as a reader leaves it;
// the caller then does what the command would (HasImage, FitView, ...).
inline void PutPicture(TViewerWindow& v, int32_t w, int32_t h, int bits, int colors = 256) {
    if (v.ImageBits) v.FreeImageBits();
    v.HasImage = 0;
    v.ImageWidth = w;
    v.ImageHeight = h;
    v.HasColorTable = bits == 8;
    v.RowBytes = RowBytesFor(w, int16_t(bits));
    v.ImageBytes = v.RowBytes * h;
    v.NumColors = bits == 8 ? colors : 0;
    v.ColorTableBytes = v.NumColors * 4;
    InitImageHeader(&v.ImageHeader, w, h, int16_t(bits), int16_t(v.NumColors));
    for (int i = 0; i < 256; ++i) v.ImageColors[i] = i < v.NumColors ? TableColor(i) : plat::RGBQUAD{};
    ASSERT_TRUE(v.AllocateImageBits());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = v.ImageBits + (h - 1 - y) * v.RowBytes;
        for (int32_t x = 0; x < w; ++x) {
            if (bits == 8) {
                row[x] = uint8_t(PictureIndex(x, y, colors));
            } else {
                plat::Color c = PictureColor(x, y);
                row[3 * x] = uint8_t(c);
                row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c >> 16);
            }
        }
    }
    if (bits == 8) v.RebuildPalette();
}

// The colour a picture pixel should show on a true-colour display.
inline plat::Color ExpectedColor(const TViewerWindow& v, int32_t x, int32_t y) {
    if (!v.HasColorTable) return PictureColor(x, y);
    const plat::RGBQUAD& q = v.ImageColors[PictureIndex(x, y, v.NumColors)];
    return plat::MakeColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

class ShellTest : public ViewerTest {
protected:
    void SetUp() override {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf)) startDirectory = buf;
        ViewerTest::SetUp();
    }
    void TearDown() override {
        if (!startDirectory.empty() && chdir(startDirectory.c_str()) != 0) {
        }
        ViewerTest::TearDown();
    }

    // Shows a picture as a load does: the picture, the title, the fit, a paint.
    void Show(int32_t w, int32_t h, int bits = 24, int colors = 256) {
        PutPicture(*viewer, w, h, bits, colors);
        viewer->HasImage = 1;
        viewer->StartHistory();
        viewer->FileTitle = "picture.bmp";
        viewer->RestoreMainMenu();
        viewer->UpdateTitle();
        viewer->FitView();
        Pump();
    }
    plat::Rect Client() const { return viewer->GetClientRect(); }
    plat::Rect Window() const { return viewer->GetWindowRect(); }
    plat::TScroller& Active() const { return *viewer->ActiveScroller; }
    uint32_t SurfacePixel(int32_t x, int32_t y) { return viewer->GetSurface().Pixel(x, y); }

    // Every client pixel that shows the picture equals the picture's pixel
    // under it at the current scroll position.
    ::testing::AssertionResult SurfaceShowsPicture() {
        plat::Rect c = Client();
        long sx = Active().XPos, sy = Active().YPos;
        for (int32_t y = 0; y < c.Height(); ++y)
            for (int32_t x = 0; x < c.Width(); ++x) {
                int64_t ix = sx + x, iy = sy + y;
                if (ix >= viewer->ImageWidth || iy >= viewer->ImageHeight) continue;
                uint32_t want = ExpectedColor(*viewer, int32_t(ix), int32_t(iy));
                if (SurfacePixel(x, y) != want)
                    return ::testing::AssertionFailure() << "client pixel (" << x << ", " << y << ") is " << std::hex
                                                         << SurfacePixel(x, y) << ", picture " << want;
            }
        return ::testing::AssertionSuccess();
    }

    std::string startDirectory;
};

}  // namespace orvik_test

// Makes the sample picture that `make run` opens: a 24-bit BMP written by
// our own writer, so the first start shows something of ours. With a size
// and a number it makes other landscapes of the kind, for tests that need
// many different pictures (a contact sheet).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/bmp.h"
#include "platform/headless/headless.h"
#include "shell/viewer_window.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: orvik-make-sample OUTPUT.bmp [WIDTH HEIGHT VARIANT]\n");
        return 1;
    }
    const int32_t w = argc == 5 ? std::atoi(argv[2]) : 480, h = argc == 5 ? std::atoi(argv[3]) : 320;
    const int variant = argc == 5 ? std::atoi(argv[4]) : 0;
    if (w < 1 || h < 1 || w > 20000 || h > 20000) {
        std::fprintf(stderr, "orvik-make-sample: a size from 1 to 20000\n");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", "/nonexistent-orvik-sample", 1);
    plat::HeadlessBackend& backend = plat::InstallHeadlessBackend();
    backend.EchoPrompts = true;
    TViewerApp app(kProgramName, "");
    app.InitInstance();
    TViewerWindow& v = *ViewerWindow();

    InitImageHeader(&v.ImageHeader, w, h, 24);
    v.ImageWidth = w;
    v.ImageHeight = h;
    v.HasColorTable = 0;
    v.NumColors = 0;
    v.ColorTableBytes = 0;
    v.RowBytes = RowBytesFor(w, 24);
    v.ImageBytes = v.RowBytes * h;
    if (!v.AllocateImageBits()) return 1;
    // A soft sky over rolling hills: smooth gradients that show dithering
    // and colour reduction well. A variant moves the hills and the light.
    const double sx = 480.0 / w, sy = 320.0 / h, phase = variant * 1.7;
    const double level = variant ? 0.62 + 0.04 * ((variant * 3) % 5 - 2) : 0.62;
    const double dusk = (variant % 4) / 4.0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = v.ImageBits + (h - 1 - y) * v.RowBytes;
        for (int32_t x = 0; x < w; ++x) {
            double hill = h * level + 28 * std::sin(x * sx / 53.0 + phase) / sy + 14 * std::sin(x * sx / 17.0 + 1.3 + 2 * phase) / sy;
            uint8_t r, g, b;
            if (y < hill) {
                double t = double(y) / hill;
                r = uint8_t(70 + 120 * t + 60 * dusk * t);
                g = uint8_t(130 + 90 * t - 60 * dusk);
                b = uint8_t(230 - 20 * t - 110 * dusk);
            } else {
                double t = (y - hill) / (h - hill + 1);
                r = uint8_t(60 + 60 * t);
                g = uint8_t(150 - 50 * t);
                b = uint8_t(50 + 20 * std::sin(x / 9.0));
            }
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    v.HasImage = 1;
    v.SetOperation(OpSaveBmp);
    int16_t ok = WriteBmpFile(argv[1], 0);
    v.SetOperation(OpIdle);
    return ok ? 0 : 1;
}

// The view's scaled painting, in process: one window of 1280 x 1024 painted
// from a 24-Mpx picture (and with --huge an 800-Mpx one) at the zoom steps
// a user goes through, fit to window first, the way the window paints it
// (TDC::DrawScaledDib, from the reduced copies where the scale takes them).
// Also the reduced copies' making, by the box reduction the program uses
// beside pixman's own box filter doing the same first level, side by side.
// Medians of several runs; the targets are a zoom step of a 24-Mpx picture
// painted in at most 16 ms, and for 800 Mpx a fit (copies included) in at
// most 300 ms and a zoom step in at most 50 ms.
//
//   bench/zoom [--huge]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/scaling.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWindowW = 1280, kWindowH = 1024;

struct Picture {
    BITMAPINFOHEADER Header{};
    std::vector<uint8_t> Bits;
    int32_t W = 0, H = 0;
    size_t RowBytes = 0;
    ScaleSource Source() const {
        ScaleSource s;
        s.Bits = Bits.data();
        s.Width = W;
        s.Height = H;
        s.RowBytes = RowBytes;
        s.BitsPerPixel = 24;
        return s;
    }
};

// A photo-like picture: smooth gradients with fine detail over them.
Picture MakePicture(int32_t w, int32_t h) {
    Picture p;
    p.W = w;
    p.H = h;
    p.RowBytes = size_t((w * 3 + 3) / 4 * 4);
    p.Bits.resize(p.RowBytes * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = p.Bits.data() + size_t(y) * p.RowBytes;
        for (int32_t x = 0; x < w; ++x) {
            row[3 * x] = uint8_t(x * 255 / w + ((x ^ y) & 15));
            row[3 * x + 1] = uint8_t(y * 255 / h + ((x * 7 + y) & 7));
            row[3 * x + 2] = uint8_t((x + y) & 255);
        }
    }
    p.Header.biWidth = w;
    p.Header.biHeight = h;
    p.Header.biBitCount = 24;
    p.Header.biSizeImage = uint32_t(std::min<size_t>(p.Bits.size(), UINT32_MAX));
    return p;
}

double Median(int runs, const std::function<void()>& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The window's paint at a scale, centred on the picture's middle.
void PaintAt(Surface& window, const Picture& p, double scale, const ReducedCopies* copies) {
    TDC dc(window, window.Bounds());
    const double vw = p.W * scale, vh = p.H * scale;
    const int32_t left = int32_t(std::floor((kWindowW - vw) / 2)), top = int32_t(std::floor((kWindowH - vh) / 2));
    const Rect picture{left, top, left + int32_t(std::llround(vw)), top + int32_t(std::llround(vh))};
    if (scale == 1.0)
        dc.SetDIBitsToDevice(0, 0, kWindowW, kWindowH, (p.W - kWindowW) / 2, (p.H - kWindowH) / 2, 0, p.H, p.Bits.data(),
                             &p.Header, DIB_RGB_COLORS);
    else
        dc.DrawScaledDib(picture, scale, 0, 0, p.Bits.data(), &p.Header, DIB_RGB_COLORS, copies);
}

void Run(const char* name, int32_t w, int32_t h, const std::vector<double>& steps, double stepTarget, int runs) {
    std::printf("\n%s: %d x %d (%.0f Mpx), a window of %d x %d; medians of %d runs\n", name, w, h, w * double(h) / 1e6,
                kWindowW, kWindowH, runs);
    Picture p = MakePicture(w, h);
    Surface window;
    window.Resize(kWindowW, kWindowH, 0);
    ReducedCopies copies;

    double build = Median(runs, [&] { copies.Build(p.Source()); });
    std::printf("  reduced copies made              %8.1f ms   %6.1f MB (the picture %.1f MB)\n", build,
                copies.Bytes() / 1e6, p.Bits.size() / 1e6);
    if (int64_t(w) * h <= ReducedCopies::kHugePixels) {
        Surface level;
        double ours = Median(runs, [&] { ReduceByBox(p.Source(), 2, level); });
        double pixman = Median(runs, [&] {
            level.Resize((w + 1) / 2, (h + 1) / 2, 0);
            DrawScaled(level, level.Bounds(), 0.5, 0, 0, p.Source(), ScaleFilter::AreaAverage);
        });
        std::printf("  first copy (1/2): box reduction  %8.1f ms; pixman's box filter %.1f ms (%.2fx ours)\n", ours,
                    pixman, pixman / ours);
    }
    const double fit = std::min(double(kWindowW) / w, double(kWindowH) / h);
    double fitMs = Median(runs, [&] { PaintAt(window, p, fit, &copies); });
    std::printf("  fit to window (%6.2f%%) paint    %8.1f ms; with the copies made first %.1f ms\n", fit * 100, fitMs,
                fitMs + build);
    double worst = 0;
    for (double s : steps) {
        double ms = Median(runs, [&] { PaintAt(window, p, s, &copies); });
        worst = std::max(worst, ms);
        std::printf("  zoom step to %7.2f%% paint      %8.1f ms\n", s * 100, ms);
    }
    std::printf("  slowest zoom step %.1f ms: target at most %.0f ms: %s\n", worst, stepTarget,
                worst <= stepTarget ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    bool huge = argc > 1 && std::strcmp(argv[1], "--huge") == 0;
    Run("24 Mpx", 6000, 4000, {1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5, 2.0, 4.0}, 16, 9);
    if (huge)
        Run("800 Mpx", 40000, 20000, {1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 1.0}, 50,
            3);
    return 0;
}

// The paint path: a window's invalid rectangle of 1000 x 800 pixels, taken
// from the middle of a 6000 x 4000 picture, converted from the DIB into the
// window's 32-bit surface by SetDIBitsToDevice, 24-bit and 8-bit, against a
// memcpy of the same number of output bytes (the least any conversion must
// cost). All three run side by side in one process; the medians and the
// ratios are printed at the end. Target: a conversion costs at most three
// memcpys.
//
// That no byte outside the rectangle is read is shown by the platform tests
// (guard pages around the source rows); here the rectangle is simply the
// part of a far larger picture, as when a scrolled view repaints.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "median_reporter.h"
#include "platform/gdi.h"

namespace {

using namespace plat;

constexpr int32_t kPictureW = 6000, kPictureH = 4000;
constexpr int32_t kRectW = 1000, kRectH = 800;
constexpr int32_t kScrollX = 2500, kScrollY = 1600;   // top-left of the rectangle in the picture
constexpr double kTarget = 3.0;

#pragma pack(push, 1)
struct DibInfo {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[256];
};
#pragma pack(pop)

struct Picture {
    DibInfo Info{};
    std::vector<uint8_t> Bits;
};

Picture MakePicture(int bits) {
    Picture p;
    size_t rowBytes = size_t((kPictureW * bits + 31) / 32 * 4);
    p.Bits.resize(rowBytes * kPictureH);
    std::mt19937 random(bits);
    for (auto& b : p.Bits) b = uint8_t(random());
    p.Info.Header.biWidth = kPictureW;
    p.Info.Header.biHeight = kPictureH;
    p.Info.Header.biBitCount = uint16_t(bits);
    p.Info.Header.biSizeImage = uint32_t(p.Bits.size());
    if (bits == 8) {
        p.Info.Header.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) p.Info.Colors[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    }
    return p;
}

Surface& Target() {
    static Surface s = [] {
        Surface t;
        t.Resize(kRectW, kRectH, 0);
        return t;
    }();
    return s;
}

// What Paint does for an invalid rectangle at the window's top left.
void Paint(const Picture& p) {
    Surface& s = Target();
    TDC dc(s, s.Bounds());
    dc.SetDIBitsToDevice(0, 0, kRectW, kRectH, kScrollX, kPictureH - (kScrollY + kRectH), 0, kPictureH, p.Bits.data(),
                         &p.Info.Header, DIB_RGB_COLORS);
}

void MemcpyOfTheOutput(benchmark::State& state) {
    static const std::vector<uint32_t> source(size_t(kRectW) * kRectH, 0x00808080);
    for (auto _ : state) {
        std::memcpy(Target().Row(0), source.data(), source.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRectW * kRectH * 4);
}

void Convert24(benchmark::State& state) {
    static const Picture p = MakePicture(24);
    for (auto _ : state) {
        Paint(p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRectW * kRectH * 4);
}

void Convert8(benchmark::State& state) {
    static const Picture p = MakePicture(8);
    for (auto _ : state) {
        Paint(p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRectW * kRectH * 4);
}

BENCHMARK(MemcpyOfTheOutput)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(Convert24)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(Convert8)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& m = reporter.Medians;
    if (!m.count("MemcpyOfTheOutput") || !m.count("Convert24") || !m.count("Convert8")) return 0;
    double base = m["MemcpyOfTheOutput"];
    std::printf("\nPaint path: %d x %d of a %d x %d DIB into a 32-bit surface (medians)\n", kRectW, kRectH, kPictureW,
                kPictureH);
    std::printf("  memcpy of %.1f MB      %8.1f us\n", kRectW * kRectH * 4 / 1e6, base);
    bool ok = true;
    for (const char* name : {"Convert24", "Convert8"}) {
        double ratio = m[name] / base;
        ok = ok && ratio <= kTarget;
        std::printf("  %-22s %8.1f us   %.2fx memcpy\n", name[7] == '2' ? "24-bit conversion" : "8-bit conversion",
                    m[name], ratio);
    }
    std::printf("  target: at most %.0fx memcpy: %s\n", kTarget, ok ? "met" : "NOT MET");
    return 0;
}

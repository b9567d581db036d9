// The curves' benchmark (bench/curves runs it): what the RGB curves dialog's
// "&Function..." and the converter's --curve cost, and what applying a curve
// to a picture costs.
//
//   curves_bench [REPEATS]
//
// 1. A mapping function compiled and sampled 256 times (the converter's
//    curve; the dialog samples 128 times): the evaluator set up, x declared,
//    the text compiled into the dialog's 430-byte buffer, 256 evaluations,
//    the evaluator released. Target: under 1 ms for each function, from the
//    plainest to a text near the 255 characters the dialog takes (one
//    whose code still fits the buffer).
// 2. The curve applied to a 6000 x 4000 24-bit picture, from a backup into
//    the picture as "&Exec" does: the three maps made from the curves, then
//    the pass through them. Against one 256-entry table applied to every
//    byte from one block into the other, the plainest pass over the picture
//    there is. Target: within 2x of that pass (it is one table pass).
//
// Each figure is the median of REPEATS timed runs (default 15; the
// functions run 200 times per timed run). The exit status is 1 when a
// target is missed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ops/color_maps.h"
#include "ops/curves.h"
#include "ops/expr/expression.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianMs(int repeats, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr int64_t kRowBytes = (int64_t(kWidth) * 3 + 3) / 4 * 4;

// Smooth gradients with some grain: every level of every channel occurs.
void FillPicture(uint8_t* bits) {
    uint32_t seed = 2024;
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = bits + y * kRowBytes;
        for (int32_t x = 0; x < kWidth; ++x) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            row[3 * x] = uint8_t(x * 255 / kWidth + (seed & 7));
            row[3 * x + 1] = uint8_t(y * 255 / kHeight + ((seed >> 3) & 7));
            row[3 * x + 2] = uint8_t((x + y) * 255 / (kWidth + kHeight) + ((seed >> 6) & 7));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    bool failed = false;

    // A text of about 250 characters whose code fits the dialog's buffer.
    std::string longText;
    while (longText.size() < 245) longText += "Sin(x)*Cos(x)+Abs(x-0.5)+";
    longText += "x";
    const std::vector<std::pair<std::string, std::string>> functions = {
        {"x", "x"},
        {"1-x", "1-x"},
        {"gamma 0.45", "x^0.45"},
        {"s-curve", "x<0.5 ? 2*x*x : 1-2*(1-x)^2"},
        {"sine", "Sin(x*pi/2)"},
        {"log", "Log(1+9*x, 10)"},
        {"long (" + std::to_string(longText.size()) + " chars)", longText},
    };
    std::printf("mapping functions, compiled and sampled 256 times (median of %d runs of 200)\n", repeats);
    std::printf("%-22s %10s %8s\n", "function", "ms", "target");
    uint8_t curve[256];
    unsigned checksum = 0;
    for (const auto& [name, text] : functions) {
        const double ms = MedianMs(repeats, [&] {
                              for (int i = 0; i < 200; ++i) {
                                  const CurveFill f = CurveFromFunction(text, curve, 256);
                                  if (f.status != ExprNoErrors) {
                                      std::fprintf(stderr, "curves_bench: %s: %s\n", name.c_str(), ExprMessage(f.status));
                                      std::exit(2);
                                  }
                                  checksum += curve[i & 255];
                              }
                          }) /
                          200;
        const bool ok = ms < 1.0;
        failed |= !ok;
        std::printf("%-22s %10.4f %8s %s\n", name.c_str(), ms, "1", ok ? "ok" : "OVER");
    }

    std::vector<uint8_t> backup(size_t(kRowBytes * kHeight)), picture(backup.size());
    FillPicture(backup.data());
    ImageView from{};
    from.Width = kWidth;
    from.Height = kHeight;
    from.RowBytes = kRowBytes;
    from.Bits = backup.data();
    const ColorTarget to{picture.data(), nullptr};

    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    const int64_t bytes = kRowBytes * kHeight;
    const double lut = MedianMs(repeats, [&] {
        const uint8_t* s = backup.data();
        uint8_t* d = picture.data();
        for (int64_t i = 0; i < bytes; ++i) d[i] = table[s[i]];
    });
    checksum += picture[12345];

    uint8_t red[256], green[256], blue[256];
    std::string rising = "x^0.8", falling = "1-x", sine = "Sin(x*pi)";
    CurveFromFunction(rising, red, 256);
    CurveFromFunction(falling, green, 256);
    CurveFromFunction(sine, blue, 256);
    const double apply = MedianMs(repeats, [&] {
        BuildCurveMap(red, 256, RedMap);
        BuildCurveMap(green, 256, GreenMap);
        BuildCurveMap(blue, 256, BlueMap);
        MapThroughTables(from, to, RedMap, GreenMap, BlueMap);
    });
    checksum += picture[54321];
    const double ratio = apply / lut;
    failed |= ratio > 2.0;
    std::printf("\n6000 x 4000 24-bit, median of %d runs\n", repeats);
    std::printf("%-22s %10.1f ms\n", "table pass", lut);
    std::printf("%-22s %10.1f ms %6.2fx (target 2x) %s\n", "curves applied", apply, ratio, ratio <= 2.0 ? "ok" : "OVER");
    std::printf("(checksum %u)\n", checksum);
    return failed ? 1 : 0;
}

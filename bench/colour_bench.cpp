// The colour operations' benchmark program: one process per task, timed from
// outside by hyperfine (bench/colour runs it).
//
//   colour_bench TASK [REPEATS]
//
// Every run makes the same photo-like 6000 x 4000 24-bit picture and a
// second block of its size (a preview's backup and the picture it writes),
// then runs TASK REPEATS times (default 5) and prints a checksum so that
// nothing is optimised away. "setup" runs nothing: its time is what every
// task pays before its first repeat, subtracted by bench/colour.
//
// The reference a table operation is measured against is "lut": one
// 256-entry table applied to every byte of the picture, from one block into
// the other, the plainest pass over the picture there is. "lut-in-place"
// is the same pass writing over its own input, the reference of the two
// one-step commands, which change the picture in place.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ops/color_maps.h"
#include "ops/grayscale.h"
#include "ops/hsv.h"
#include "ops/ycbcr.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr int64_t kRowBytes = (int64_t(kWidth) * 24 + 31) / 32 * 4;

// Smooth waves of different lengths per channel with a little noise: large
// areas of slowly changing colour, edges where the waves cross, grain, and
// every hue, as in a photograph (the HSV kernel's branches see what they
// would see there).
void FillPhoto(uint8_t* bits) {
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        return int32_t(seed & 15) - 8;
    };
    auto wave = [](int32_t v, int32_t period) {
        int32_t p = v % (2 * period);
        return (p < period ? p : 2 * period - p) * 255 / period;
    };
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = bits + y * kRowBytes;
        for (int32_t x = 0; x < kWidth; ++x) {
            int32_t b = (wave(x + 2 * y, 1300) + wave(3 * x + y, 2900)) / 2 + noise();
            int32_t g = (wave(2 * x + y, 1700) + wave(x + 3 * y, 2300)) / 2 + noise();
            int32_t r = (wave(x + y, 1100) + wave(4 * x + 5 * y, 3700)) / 2 + noise();
            row[3 * x] = uint8_t(b < 0 ? 0 : (b > 255 ? 255 : b));
            row[3 * x + 1] = uint8_t(g < 0 ? 0 : (g > 255 ? 255 : g));
            row[3 * x + 2] = uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
        }
    }
}

uint8_t kLimitTable[768];

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: colour_bench TASK [REPEATS]\n");
        return 1;
    }
    const std::string task = argv[1];
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;

    const size_t bytes = size_t(kRowBytes) * kHeight;
    std::vector<uint8_t> backup(bytes), picture(bytes);
    FillPhoto(backup.data());
    std::memcpy(picture.data(), backup.data(), bytes);
    for (int i = 0; i < 256; ++i) kLimitTable[i] = 0, kLimitTable[256 + i] = uint8_t(i), kLimitTable[512 + i] = 255;
    const uint8_t* limit = kLimitTable + 256;
    if (!BuildForwardTable() || !BuildInverseTables()) return 1;

    ImageView fromBackup;
    fromBackup.Bits = backup.data();
    fromBackup.Width = kWidth;
    fromBackup.Height = kHeight;
    fromBackup.RowBytes = kRowBytes;
    fromBackup.Depth = 24;
    ImageView inPlace = fromBackup;
    inPlace.Bits = picture.data();
    const ColorTarget target{picture.data(), nullptr};

    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);

    const std::map<std::string, std::function<void()>> tasks = {
        {"setup", [] {}},
        {"lut",
         [&] {
             for (int32_t y = 0; y < kHeight; ++y) {
                 const uint8_t* s = backup.data() + y * kRowBytes;
                 uint8_t* d = picture.data() + y * kRowBytes;
                 for (int32_t x = 0; x < 3 * kWidth; ++x) d[x] = table[s[x]];
             }
         }},
        {"lut-in-place",
         [&] {
             for (int32_t y = 0; y < kHeight; ++y) {
                 uint8_t* d = picture.data() + y * kRowBytes;
                 for (int32_t x = 0; x < 3 * kWidth; ++x) d[x] = table[d[x]];
             }
         }},
        // The previews, from the backup into the picture, as a dialog runs them.
        {"balance", [&] { BalanceColors(fromBackup, target, 40, -30, 25); }},
        {"contrast",
         [&] {
             BuildContrastCurve(24, RedMap);
             MapThroughTables(fromBackup, target, RedMap, RedMap, RedMap);
         }},
        {"gamma",
         [&] {
             BuildGammaMap(GammaOf(60), RedMap);
             BuildGammaMap(GammaOf(-30), GreenMap);
             BuildGammaMap(GammaOf(120), BlueMap);
             MapThroughTables(fromBackup, target, RedMap, GreenMap, BlueMap);
         }},
        {"hsv", [&] { AdjustHSV(fromBackup, target, 40, -60, 30, true, true); }},
        {"ycbcr", [&] { AdjustYCbCr(fromBackup, target, 20, -15, 30, limit); }},
        // The one-step commands, in place.
        {"negative", [&] { NegativeColors(inPlace, target, limit); }},
        {"grayscale", [&] { GrayColors(inPlace, target); }},
    };
    auto it = tasks.find(task);
    if (it == tasks.end()) {
        std::fprintf(stderr, "colour_bench: unknown task %s\n", task.c_str());
        return 1;
    }
    double fastest = 1e9;
    for (int i = 0; i < repeats && task != "setup"; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        it->second();
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; i += 4093) sum = sum * 31 + picture[i];
    std::printf("%s: checksum %llu, fastest repeat %.1f ms\n", task.c_str(), (unsigned long long)sum,
                task == "setup" ? 0.0 : fastest);
    return 0;
}

// The colour operations' benchmark program: one process per task, timed from
// outside by hyperfine (bench/colour runs it).
//
//   colour_bench TASK [REPEATS]
//
// Every run makes the same photo-like 6000 x 4000 24-bit picture and a
// second block of its size (a preview's backup and the picture it writes),
// then runs TASK REPEATS times (default 20) and prints a checksum so that
// nothing is optimised away. "setup" runs nothing: its time is what every
// task pays before its first repeat, subtracted by bench/colour.
//
// The reference a table operation is measured against is "lut": one
// 256-entry table applied to every byte of the picture, from one block into
// the other, the plainest pass over the picture there is. "lut-in-place"
// is the same pass writing over its own input, the reference of the two
// one-step commands, which change the picture in place.
#include <algorithm>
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
// every hue, as in a photograph. The waves come from tables, so that making
// the picture costs little beside the operations timed after it.
void FillPhoto(uint8_t* bits) {
    auto wave = [](int32_t period) {
        std::vector<int16_t> t(size_t(5 * kWidth + 5 * kHeight));
        for (size_t v = 0; v < t.size(); ++v) {
            int32_t p = int32_t(v) % (2 * period);
            t[v] = int16_t((p < period ? p : 2 * period - p) * 255 / period);
        }
        return t;
    };
    const std::vector<int16_t> w1 = wave(1300), w2 = wave(2900), w3 = wave(1700), w4 = wave(2300), w5 = wave(1100),
                               w6 = wave(3700);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = bits + y * kRowBytes;
        for (int32_t x = 0; x < kWidth; ++x) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            const int32_t noise = int32_t(seed & 15) - 8;
            const int32_t b = (w1[x + 2 * y] + w2[3 * x + y]) / 2 + noise;
            const int32_t g = (w3[2 * x + y] + w4[x + 3 * y]) / 2 - noise;
            const int32_t r = (w5[x + y] + w6[4 * x + 5 * y]) / 2 + (noise >> 1);
            row[3 * x] = uint8_t(std::clamp(b, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(r, 0, 255));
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
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;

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

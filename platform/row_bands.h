// Work over the rows of a large picture, split into bands run side by side.
//
// The first touch of fresh memory (a new surface, a new backing store)
// costs more here than the copy into it: every 4 KB page is a fault, and a
// window-sized buffer is two thousand of them. Faults of different threads
// proceed in parallel, so a big paint or fill splits its rows into a few
// bands, one per thread; small ones stay on the calling thread, where a
// thread would cost more than it saves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

// Calls band(first, last) for bands of [0, rows) that together cover it
// once; bytes is what the rows write, which decides how many bands.
// Returns when every band is done. band must be safe to run on several
// threads at once for disjoint rows.
// Calls band(first, last) for `bands` bands of [0, rows) side by side, the
// first on the calling thread; returns when every band is done.
template <class Band>
void ForBands(int64_t rows, int64_t bands, Band&& band) {
    bands = std::min(bands, rows);
    if (bands <= 1) {
        band(int64_t(0), rows);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    int64_t b = 1;
    try {
        for (; b < bands; ++b)
            helpers.emplace_back([&band, b, rows, bands] { band(rows * b / bands, rows * (b + 1) / bands); });
    } catch (const std::system_error&) {
        // No thread to be had: the calling thread does the rest itself.
        band(rows * b / bands, rows);
    }
    band(int64_t(0), rows / bands);
    for (std::thread& t : helpers) t.join();
}

// Calls band(first, last) for bands of [0, rows) that together cover it
// once; bytes is what the rows write, which decides how many bands.
// Returns when every band is done. band must be safe to run on several
// threads at once for disjoint rows.
template <class Band>
void ForRowBands(int64_t rows, int64_t bytes, Band&& band) {
    constexpr int64_t kBytesPerBand = int64_t(2) << 20;
    constexpr int64_t kMostBands = 4;
    static const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
    ForBands(rows, std::min({bytes / kBytesPerBand, cores, kMostBands, rows}), band);
}

}  // namespace plat

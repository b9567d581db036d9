// The geometric operations on a 6000 x 4000 picture, each against the
// yardstick it must meet, side by side in one run; medians and ratios are
// printed at the end.
//
//   rotation (8- and 24-bit, each way)  at most 1.0x a cache-blocked reference
//                                        loop (tiles of kReferenceTile pixels,
//                                        a pixel copied at a time); a naive
//                                        column walk is shown for comparison
//   flips (both, both depths)           at most 2x a memcpy of the picture
//   resize to half (24-bit)             at most 2x a memcpy of the result (into
//                                        a new block, as the result is)
//
// The rotations, like the command, allocate their new block each time; so
// do the reference and the naive walk, through the same allocation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "median_reporter.h"
#include "core/image.h"
#include "core/image_state.h"
#include "core/viewer_host.h"
#include "ops/driver.h"
#include "ops/geometry.h"

// The kernels need no host; the picture helpers look at one for the
// picture limit, and find none.
thread_local TViewerHost* Viewer = nullptr;

namespace {

constexpr int32_t kW = 6000, kH = 4000;
constexpr int32_t kReferenceTile = 64;

struct Picture {
    std::unique_ptr<uint8_t, FreePixelBlock> Bits;
    ImageView View;
    int64_t Bytes = 0;
};

const Picture& Source(int16_t depth) {
    static std::map<int16_t, Picture> pictures;
    Picture& p = pictures[depth];
    if (!p.Bits) {
        int64_t rowBytes = RowBytesFor(kW, depth);
        p.Bytes = rowBytes * kH;
        p.Bits.reset(AllocatePixelBlock(BitsBlockSizeFor(p.Bytes, rowBytes, kH)));
        std::mt19937 random{uint32_t(depth)};
        for (int64_t i = 0; i < p.Bytes; ++i) p.Bits.get()[i] = uint8_t(random());
        p.View.Bits = p.Bits.get();
        p.View.Width = kW;
        p.View.Height = kH;
        p.View.RowBytes = rowBytes;
        p.View.Depth = depth;
    }
    return p;
}

// A touched destination for the memcpys, as large as the picture.
uint8_t* Scratch() {
    static std::vector<uint8_t> s(size_t(RowBytesFor(kW, 24) * kH), 1);
    return s.data();
}

// ---- Yardsticks ---------------------------------------------------------------------

void Memcpy(benchmark::State& state, int16_t depth) {
    const Picture& p = Source(depth);
    for (auto _ : state) {
        std::memcpy(Scratch(), p.Bits.get(), size_t(p.Bytes));
        benchmark::ClobberMemory();
    }
}

// The least a resize to half must do: a new block of the result's size,
// filled with the result's number of bytes. The bytes come from each
// quarter of the picture in turn, so that they are no more in cache than a
// resize's are; resize reads twice as many (every other row, and every
// cache line of it, for every other pixel).
void MemcpyOfTheResult(benchmark::State& state, int16_t depth) {
    const Picture& p = Source(depth);
    int quarter = 0;
    for (auto _ : state) {
        PixelBlock out;
        out.Allocate(kW / 2, kH / 2, depth);
        std::memcpy(out.Bits.get(), p.Bits.get() + quarter * (p.Bytes / 4), size_t(out.ImageBytes));
        quarter = (quarter + 1) % 4;
        benchmark::DoNotOptimize(out.Bits.get());
        benchmark::ClobberMemory();
    }
}

// Clockwise, in memory terms: new row i, column c = old row c, column
// (w - 1 - i). The pixel size is a constant of the loop, so each copy is a
// plain load and store.
template <int Px>
void ReferenceRotate(const ImageView& s, PixelBlock& out) {
    for (int32_t i0 = 0; i0 < out.Height; i0 += kReferenceTile)
        for (int32_t c0 = 0; c0 < out.Width; c0 += kReferenceTile) {
            const int32_t i1 = std::min(out.Height, i0 + kReferenceTile), c1 = std::min(out.Width, c0 + kReferenceTile);
            for (int32_t i = i0; i < i1; ++i) {
                uint8_t* d = out.Row(i) + int64_t(c0) * Px;
                const uint8_t* q = s.Row(c0) + int64_t(s.Width - 1 - i) * Px;
                for (int32_t c = c0; c < c1; ++c, d += Px, q += s.RowBytes) std::memcpy(d, q, Px);
            }
        }
}

// The same copies one whole new row at a time: a walk down an old column.
template <int Px>
void NaiveRotate(const ImageView& s, PixelBlock& out) {
    FillRows(out, [&](uint8_t* d, int32_t i) {
        const uint8_t* q = s.Row(0) + int64_t(s.Width - 1 - i) * Px;
        for (int32_t c = 0; c < out.Width; ++c, d += Px, q += s.RowBytes) std::memcpy(d, q, Px);
    });
}

// ---- The operations ------------------------------------------------------------------

void Rotate(benchmark::State& state, int16_t depth, int kind) {
    const Picture& p = Source(depth);
    for (auto _ : state) {
        PixelBlock out;
        if (kind == 0) {
            if (!RotateBlock(p.View, true, out)) state.SkipWithError("no memory");
        } else if (kind == 1) {
            if (!RotateBlock(p.View, false, out)) state.SkipWithError("no memory");
        } else {
            out.Allocate(p.View.Height, p.View.Width, depth);
            if (kind == 2) depth == 8 ? ReferenceRotate<1>(p.View, out) : ReferenceRotate<3>(p.View, out);
            else depth == 8 ? NaiveRotate<1>(p.View, out) : NaiveRotate<3>(p.View, out);
        }
        benchmark::DoNotOptimize(out.Bits.get());
        benchmark::ClobberMemory();
    }
}

void Flip(benchmark::State& state, int16_t depth, bool vertical) {
    Picture& p = const_cast<Picture&>(Source(depth));
    for (auto _ : state) {
        if (vertical) FlipRowsVertical(p.Bits.get(), kH, p.View.RowBytes);
        else FlipRowsHorizontal(p.Bits.get(), kW, kH, p.View.RowBytes, depth);
        benchmark::ClobberMemory();
    }
}

// Allocating and writing a block of the picture's size: the part of every
// new-block operation that no kernel can avoid.
void FreshBlock(benchmark::State& state, int16_t depth) {
    for (auto _ : state) {
        PixelBlock out;
        out.Allocate(kH, kW, depth);
        std::memset(out.Bits.get(), 1, size_t(out.ImageBytes));
        benchmark::ClobberMemory();
    }
}

void ResizeHalf(benchmark::State& state, int16_t depth) {
    const Picture& p = Source(depth);
    for (auto _ : state) {
        PixelBlock out;
        if (!ResizeBlock(p.View, kW / 2, kH / 2, out)) state.SkipWithError("no memory");
        benchmark::DoNotOptimize(out.Bits.get());
        benchmark::ClobberMemory();
    }
}

#define GEOMETRY_BENCH(name, ...) \
    BENCHMARK_CAPTURE(__VA_ARGS__)->Name(name)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)

GEOMETRY_BENCH("memcpy/24", Memcpy, m24, 24);
GEOMETRY_BENCH("memcpy/8", Memcpy, m8, 8);
GEOMETRY_BENCH("memcpy-result/24", MemcpyOfTheResult, h24, 24);
GEOMETRY_BENCH("fresh-block/24", FreshBlock, fb24, 24);
GEOMETRY_BENCH("fresh-block/8", FreshBlock, fb8, 8);
GEOMETRY_BENCH("rotate-cw/24", Rotate, cw24, 24, 0);
GEOMETRY_BENCH("rotate-ccw/24", Rotate, ccw24, 24, 1);
GEOMETRY_BENCH("reference/24", Rotate, ref24, 24, 2);
GEOMETRY_BENCH("naive/24", Rotate, naive24, 24, 3);
GEOMETRY_BENCH("rotate-cw/8", Rotate, cw8, 8, 0);
GEOMETRY_BENCH("rotate-ccw/8", Rotate, ccw8, 8, 1);
GEOMETRY_BENCH("reference/8", Rotate, ref8, 8, 2);
GEOMETRY_BENCH("naive/8", Rotate, naive8, 8, 3);
GEOMETRY_BENCH("flip-v/24", Flip, fv24, 24, true);
GEOMETRY_BENCH("flip-h/24", Flip, fh24, 24, false);
GEOMETRY_BENCH("flip-v/8", Flip, fv8, 8, true);
GEOMETRY_BENCH("flip-h/8", Flip, fh8, 8, false);
GEOMETRY_BENCH("resize-half/24", ResizeHalf, r24, 24);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& m = reporter.Medians;
    struct Check {
        const char* name;
        const char* yardstick;
        double target;
    };
    const Check checks[] = {
        {"rotate-cw/24", "reference/24", 1.0}, {"rotate-ccw/24", "reference/24", 1.0},
        {"rotate-cw/8", "reference/8", 1.0},   {"rotate-ccw/8", "reference/8", 1.0},
        {"naive/24", "reference/24", 0},       {"naive/8", "reference/8", 0},
        {"fresh-block/24", "reference/24", 0}, {"fresh-block/8", "reference/8", 0},
        {"flip-v/24", "memcpy/24", 2.0},       {"flip-h/24", "memcpy/24", 2.0},
        {"flip-v/8", "memcpy/8", 2.0},         {"flip-h/8", "memcpy/8", 2.0},
        {"resize-half/24", "memcpy-result/24", 2.0},
    };
    std::printf("\nGeometry on a %d x %d picture (medians)\n", kW, kH);
    bool all = true;
    for (const Check& c : checks) {
        if (!m.count(c.name) || !m.count(c.yardstick)) continue;
        double ratio = m[c.name] / m[c.yardstick];
        bool ok = c.target == 0 || ratio <= c.target;
        all = all && ok;
        if (c.target > 0)
            std::printf("  %-16s %8.2f ms  %5.2fx %-16s target %.1fx: %s\n", c.name, m[c.name], ratio, c.yardstick, c.target,
                        ok ? "met" : "NOT MET");
        else
            std::printf("  %-16s %8.2f ms  %5.2fx %-16s (for comparison)\n", c.name, m[c.name], ratio, c.yardstick);
    }
    std::printf("  all targets: %s\n", all ? "met" : "NOT MET");
    return 0;
}

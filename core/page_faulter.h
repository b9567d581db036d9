// Faulting in a large pixel block's pages beside the decoder that fills it.
//
// The system's first touch of a fresh block (a page fault that zeroes each
// 4 KB page) is a third of a large picture's load. A helper thread asks the
// kernel to populate the pages, a few megabytes at a time from the block's
// start, while the decoder writes its rows; readers that fill the block from
// its end (top-down rows of a bottom-up block) meet it in the middle, so the
// faults are shared between the two. The helper reads and writes no byte of
// the block; it is stopped and joined before anything can free it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23   // Linux 5.14; older kernels refuse it and nothing happens
#endif

// Faults in the pages of a large block on a helper thread, a few
// megabytes at a time, from the block's start.
class PageFaulter {
public:
    static constexpr int64_t kWorthBytes = int64_t(4) << 20;
    static constexpr int64_t kStepBytes = int64_t(4) << 20;

    void Start(uint8_t* block, int64_t bytes) {
        Stop();
        if (bytes < kWorthBytes) return;
        uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        uintptr_t first = (uintptr_t(block) + page - 1) & ~(page - 1);
        uintptr_t end = (uintptr_t(block) + uintptr_t(bytes)) & ~(page - 1);
        if (end <= first) return;
        stop_ = false;
        try {
            thread_ = std::thread([this, first, end] {
                for (uintptr_t at = first; at < end && !stop_; at += uintptr_t(kStepBytes))
                    if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(uintptr_t(kStepBytes), end - at),
                                MADV_POPULATE_WRITE) != 0)
                        break;
            });
        } catch (...) {
            // Without a thread the rows fault the pages in themselves.
        }
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~PageFaulter() { Stop(); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

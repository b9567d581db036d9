// Faulting in a large pixel block's pages beside the decoder that fills it.
//
// The system's first touch of a fresh block (a page fault that zeroes each
// 4 KB page) is a third of a large picture's load. Two helper threads, one
// per half of the block, ask the kernel to populate the pages a few
// megabytes at a time while the decoder writes its rows; populating runs
// ahead of any decoder, whichever end it fills from. The helpers read and
// write no byte of the block; they are stopped and joined before anything
// can free it. Every reader's block has them (ImageState::AllocateImageBits),
// and a read stops them as it ends (ReadImageFile).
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

// Faults in the pages of a large block on two helper threads, a few
// megabytes at a time.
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
        // Two helpers, one on each half: page faults of separate threads
        // proceed side by side.
        const uintptr_t mid = first + ((end - first) / 2 & ~(page - 1));
        const uintptr_t from[kHelpers] = {first, mid}, to[kHelpers] = {mid, end};
        for (int i = 0; i < kHelpers; ++i) {
            try {
                threads_[i] = std::thread([this, a = from[i], b = to[i]] {
                    for (uintptr_t at = a; at < b && !stop_; at += uintptr_t(kStepBytes))
                        if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(uintptr_t(kStepBytes), b - at),
                                    MADV_POPULATE_WRITE) != 0)
                            break;
                });
            } catch (...) {
                // Without a helper the rows fault the pages in themselves.
            }
        }
    }
    void Stop() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    ~PageFaulter() { Stop(); }

private:
    static constexpr int kHelpers = 2;
    std::thread threads_[kHelpers];
    std::atomic<bool> stop_{false};
};

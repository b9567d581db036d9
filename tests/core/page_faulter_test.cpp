// The helpers that fault a large block's pages in run beside the reader
// that writes the rows: they change no byte, and they are gone once
// stopped, whenever that is (the thread sanitizer's run holds them to it).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/page_faulter.h"

namespace {

constexpr int64_t kBlockBytes = int64_t(40) << 20;

// Writes every page's first byte as the reader would, while the helpers
// may still be at work, and checks them all once they are stopped.
void WriteAndCheck(PageFaulter& faulter, uint8_t* block) {
    for (int64_t at = 0; at < kBlockBytes; at += 4096) block[at] = uint8_t(at >> 12);
    faulter.Stop();
    for (int64_t at = 0; at < kBlockBytes; at += 4096) ASSERT_EQ(block[at], uint8_t(at >> 12)) << at;
}

// Started once or again (a start stops the last one's helpers first), or
// stopped before the rows come.
TEST(PageFaulterTest, RowsWrittenBesideTheHelpersStayAsWritten) {
    for (int starts : {1, 2, 4, 0}) {
        SCOPED_TRACE(starts == 0 ? "stopped before the rows" : "started " + std::to_string(starts));
        std::unique_ptr<uint8_t[]> block(new uint8_t[kBlockBytes]);
        PageFaulter faulter;
        for (int i = 0; i < std::max(starts, 1); ++i) faulter.Start(block.get(), kBlockBytes);
        if (starts == 0) faulter.Stop();
        WriteAndCheck(faulter, block.get());
    }
}

}  // namespace

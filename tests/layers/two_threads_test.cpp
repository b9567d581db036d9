// Reads and writes on two threads at once, each on a host of its own: a
// codec's state belongs to one read or write, so the two share nothing and
// each gives what it gives alone (the thread sanitizer's run holds them to
// sharing nothing at all).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/registry.h"
#include "layers/plain_host.h"

namespace orvik_test {
namespace {

namespace fs = std::filesystem;

// A picture of its own size for each thread, so that a read that met the
// other's state would show it.
void MakePicture(PlainHost& host, int32_t w, int32_t h) {
    host.SetImageGeometry(w, h, 8);
    InitImageHeader(&host.ImageHeader, w, h, 8, 16);
    ASSERT_TRUE(host.AllocateImageBits());
    for (int i = 0; i < 16; ++i) host.ImageColors[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7), 0};
    host.SetColorTable(nullptr, 16);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) host.ImageBits[y * host.RowBytes + x] = uint8_t((x / 3 + y) % 16);
    host.HasImage = 1;
}

// What a read of path gives: its result, its size and its pixels.
std::vector<uint8_t> Read(PlainHost& host, int16_t format, const std::string& path) {
    std::vector<uint8_t> shown{uint8_t(ReadImageFile(format, path)), uint8_t(host.ImageWidth), uint8_t(host.ImageHeight)};
    if (host.ImageBits) shown.insert(shown.end(), host.ImageBits, host.ImageBits + host.ImageBytes);
    return shown;
}

TEST(CodecsOnTwoThreads, EveryFormatReadsAndWritesOnTwoThreadsAtOnce) {
    plat::HeadlessBackend& backend = plat::InstallHeadlessBackend();
    const fs::path temp = fs::temp_directory_path() / ("orvik-two-threads-" + std::to_string(getpid()));
    fs::create_directories(temp);
    const fs::path fixtures = fs::path(ORVIK_SOURCE_DIR) / "tests" / "fixtures" / "webformats";
    for (const FormatRow& row : FormatTable()) {
        SCOPED_TRACE(row.Name);
        std::string in[2], out[2];
        std::vector<uint8_t> alone[2];
        for (int i = 0; i < 2; ++i) {
            out[i] = (temp / (std::to_string(row.Format) + "-out" + std::to_string(i))).string();
            PlainHost host;
            if (row.Write) {
                in[i] = (temp / (std::to_string(row.Format) + "-in" + std::to_string(i))).string();
                MakePicture(host, 150 + 40 * i, 90 - 30 * i);
                ASSERT_TRUE(WriteImageFile(row.Format, in[i]));
            } else {
                // A format only read: a file of another program's, the same for both.
                for (const auto& e : fs::directory_iterator(fixtures))
                    if (in[i].empty() && DetectFileFormat(e.path().string(), 0) == row.Format) in[i] = e.path().string();
                ASSERT_FALSE(in[i].empty()) << "no fixture of the format";
            }
            alone[i] = Read(host, row.Format, in[i]);
            ASSERT_EQ(alone[i][0], 1);
        }
        bool same[2] = {true, true};
        std::thread threads[2];
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread([&, i] {
                PlainHost host;   // this thread's Viewer
                for (int k = 0; k < 4; ++k) {
                    same[i] = same[i] && Read(host, row.Format, in[i]) == alone[i];
                    if (row.Write) same[i] = same[i] && WriteImageFile(row.Format, out[i]) == 1;
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_TRUE(same[0]);
        EXPECT_TRUE(same[1]);
        EXPECT_TRUE(backend.Prompts.empty());
    }
    fs::remove_all(temp);
}

}  // namespace
}  // namespace orvik_test

// What a file declares against what it holds. A header may declare a picture
// as large as the block limit allows, and the pixel block is made for it; no
// other allocation of a reader may grow with the declared size before the
// data is there, or a few bytes of header could make the program reserve
// memory many times the file's size. The files here declare wide pictures
// and hold no rows: each read ends short, with the block, and every other
// allocation it made stays small. The allocations are seen through the
// sanitizer's allocator hooks, so the sanitizer run measures them; without
// the sanitizer only the outcome is checked.
#include <algorithm>
#include <string>
#include <vector>

#include "robustness/robustness_support.h"

extern "C" {
// The sanitizer runtime's allocator hooks; absent without it.
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
}

namespace {

using namespace robustness;

// The largest allocations made while watching, apart from the block; the
// hooks run inside malloc, so they only compare and store.
struct Watch {
    bool on = false;
    size_t largest[4] = {};
};
Watch TheWatch;

void OnMalloc(const volatile void*, size_t n) {
    if (!TheWatch.on) return;
    size_t* smallest = std::min_element(std::begin(TheWatch.largest), std::end(TheWatch.largest));
    if (n > *smallest) *smallest = n;
}
void OnFree(const volatile void*) {}

bool WatchAvailable() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}

// Room for the fixed buffers of a read: the file buffers, the decoder
// tables, rows of the widest picture a 16-bit field can declare.
constexpr int64_t kFixedBytes = int64_t(1) << 20;

Bytes WindowsBitmapHeader(int32_t width, int32_t height, int depth, uint32_t compression = 0) {
    int colors = depth <= 8 ? 1 << depth : 0;
    Bytes b = {'B', 'M'};
    uint32_t offBits = uint32_t(54 + 4 * colors);
    Put32(b, offBits);
    Put32(b, 0);
    Put32(b, offBits);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, uint32_t(depth));
    Put32(b, compression);
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    for (int i = 0; i < 4 * colors; ++i) Put8(b, uint32_t(i));
    // A few bytes of pixels: far less than one row.
    for (int i = 0; i < 8; ++i) Put8(b, 0x5A);
    return b;
}

Bytes GifHeader(uint16_t width, uint16_t height) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    Bytes rest = {0, 2, 2, 0x44, 0x01, 0};   // code size 2, then one sub-block of two bytes
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes TargaHeader(uint16_t width, uint16_t height, int depth) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    Put8(b, uint32_t(depth));
    Put8(b, 0);
    for (int i = 0; i < 8; ++i) Put8(b, 0x5A);
    return b;
}

struct DeclaredCase {
    const char* name;
    Reader reader;
    int16_t read8Bit;
    Bytes file;
    int32_t width, height;
};

const DeclaredCase kCases[] = {
    {"Bmp24BitThroughTheCube", kBmp, 1, WindowsBitmapHeader(4 << 20, 2, 24), 4 << 20, 2},
    {"Bmp1Bit", kBmp, 0, WindowsBitmapHeader(16 << 20, 1, 1), 16 << 20, 1},
    {"Bmp4Bit", kBmp, 0, WindowsBitmapHeader(4 << 20, 2, 4), 4 << 20, 2},
    {"Bmp24Bit", kBmp, 0, WindowsBitmapHeader(4 << 20, 1, 24), 4 << 20, 1},
    {"Bmp16Bit", kBmp, 0, WindowsBitmapHeader(4 << 20, 2, 16), 4 << 20, 2},
    {"Bmp32BitThroughTheCube", kBmp, 1, WindowsBitmapHeader(4 << 20, 2, 32), 4 << 20, 2},
    {"BmpRunLength8", kBmp, 0, WindowsBitmapHeader(16 << 20, 1, 8, 1), 16 << 20, 1},
    {"Gif", kGif, 0, GifHeader(4000, 4000), 4000, 4000},
    {"TargaThroughTheCube", kTarga, 1, TargaHeader(65535, 64, 24), 65535, 64},
    {"Targa32Bit", kTarga, 0, TargaHeader(65535, 16, 32), 65535, 16},
    {"Targa16Bit", kTarga, 0, TargaHeader(65535, 16, 16), 65535, 16},
};

void PrintTo(const DeclaredCase& c, std::ostream* os) { *os << c.name; }

class DeclaredSize : public orvik_test::ViewerTest, public ::testing::WithParamInterface<DeclaredCase> {};

TEST_P(DeclaredSize, OnlyThePixelBlockGrowsBeforeTheDataIsThere) {
    const DeclaredCase& c = GetParam();
    std::string path = Path("declared");
    orvik_test::WriteFile(path, c.file);
    viewer->Read8Bit = c.read8Bit;
    backend->DefaultAnswer = plat::IDYES;
    bool watching = WatchAvailable();
    TheWatch = Watch{};
    viewer->SetOperation(c.reader.kind);
    TheWatch.on = watching;
    int16_t ok = c.reader.read(path);
    TheWatch.on = false;
    viewer->SetOperation(OpIdle);

    // The picture of the declared size, with the little the file held.
    ASSERT_EQ(ok, 1);
    viewer->HasImage = 1;
    EXPECT_EQ(Inconsistency(*viewer, ok), "");
    EXPECT_EQ(viewer->ImageWidth, c.width);
    EXPECT_EQ(viewer->ImageHeight, c.height);
    if (c.reader.kind != OpLoadTarga) {
        EXPECT_FALSE(backend->Prompts.empty());   // the short data said so
    }
    if (!watching) return;
    int64_t block = viewer->BitsBlockSize();
    int64_t bound = kFixedBytes + 4 * int64_t(c.file.size());
    for (size_t n : TheWatch.largest)
        EXPECT_TRUE(int64_t(n) == block || int64_t(n) <= bound) << "an allocation of " << n << " bytes besides the block";
}

INSTANTIATE_TEST_SUITE_P(Files, DeclaredSize, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Decompression bombs: files of a few hundred bytes whose headers declare
// pictures of billions of pixels. Each reader refuses them from the header,
// with its own out-of-memory message, before any pixel block is made or any
// data decoded (the GIF reader never starts its LZW decoder, so no question
// about the data comes). The limit is the MaxMegapixels option, bounded by
// the machine; bench/bombs.sh measures the same files' time and memory.
#include <zlib.h>

#include <algorithm>

#include "robustness/robustness_support.h"

namespace {

using namespace robustness;

Bytes GreyTarga(uint16_t w, uint16_t h) {
    Bytes b = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, w);
    Put16(b, h);
    Put8(b, 8);
    Put8(b, 0);
    return b;
}

// LZW codes of the reader's widths, packed LSB first: a clear code, pixel 0,
// then each next code defined by the one before it (every expansion one byte
// longer than the last), then the end code.
Bytes LzwData(int minCodeSize, int codes) {
    int clear = 1 << minCodeSize, size = minCodeSize + 1, limit = 1 << size, next = clear + 2;
    std::vector<std::pair<int, int>> out = {{clear, size}, {0, size}};
    for (int i = 0; i < codes && next < 4095; ++i) {
        out.push_back({next, size});
        if (++next >= limit && size < 12) {
            ++size;
            limit <<= 1;
        }
    }
    out.push_back({clear + 1, size});
    Bytes data;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, width] : out) {
        acc |= uint32_t(code) << bits;
        for (bits += width; bits >= 8; bits -= 8, acc >>= 8) data.push_back(uint8_t(acc));
    }
    if (bits) data.push_back(uint8_t(acc));
    return data;
}

Bytes LzwGif(uint16_t w, uint16_t h) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, w);
    Put16(b, h);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
    Put16(b, w);
    Put16(b, h);
    b.insert(b.end(), {0, 2});
    Bytes data = LzwData(2, 560);
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
    }
    b.insert(b.end(), {0, 0x3B});
    return b;
}

Bytes PaletteBmp(int32_t w, int32_t h) {
    Bytes b = {'B', 'M'};
    Put32(b, 62);
    Put32(b, 0);
    Put32(b, 62);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, 8);
    for (uint32_t v : {0u, 0u, 0u, 0u, 2u, 2u}) Put32(b, v);
    b.insert(b.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    return b;
}

Bytes Bmp24(int32_t w, int32_t h) {
    Bytes b = PaletteBmp(w, h);
    b[28] = 24;
    return b;
}

// A small grey JPEG of the library's whose frame header says w x h.
Bytes GreyJpeg(uint16_t w, uint16_t h) {
    Bytes b = LibraryJpeg(16, 16, true, false);
    for (size_t i = 0; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = uint8_t(h >> 8);
            b[i + 6] = uint8_t(h);
            b[i + 7] = uint8_t(w >> 8);
            b[i + 8] = uint8_t(w);
            break;
        }
    }
    return b;
}

// An RGB PNG whose header says w x h, with a few rows of image data.
Bytes RgbPng(uint32_t w, uint32_t h) {
    auto be32 = [](Bytes& b, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    };
    auto chunk = [&](Bytes& b, const char* type, const Bytes& data) {
        be32(b, uint32_t(data.size()));
        size_t at = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        be32(b, uint32_t(crc32(0L, b.data() + at, uInt(b.size() - at))));
    };
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(b, "IHDR", ihdr);
    Bytes zeros(size_t(64) << 10, 0);
    uLongf size = compressBound(uLong(zeros.size()));
    Bytes z(size);
    compress2(z.data(), &size, zeros.data(), uLong(zeros.size()), 9);
    z.resize(size);
    chunk(b, "IDAT", z);
    chunk(b, "IEND", {});
    return b;
}

constexpr const char* kOutOfMemory = "Not enough memory for this operation ...";

struct Bomb {
    const char* name;
    Reader reader;
    Bytes file;
    int16_t maxMegapixels;   // 0: the default
    int16_t read8Bit;
    const char* message;
};

const Bomb kBombs[] = {
    {"TargaGrey65535", kTarga, GreyTarga(65535, 65535), 0, 0, kOutOfMemory},
    {"GifLzw65535", kGif, LzwGif(65535, 65535), 0, 0, "Not enough memory"},
    {"Bmp8Bit65535", kBmp, PaletteBmp(65535, 65535), 0, 0, kOutOfMemory},
    {"Bmp24BitThroughTheCube", kBmp, Bmp24(40000, 30000), 0, 1, kOutOfMemory},
    {"JpegGrey65500", kJpeg, GreyJpeg(65500, 65500), 0, 0, kOutOfMemory},
    {"Targa30000Under500", kTarga, GreyTarga(30000, 30000), 500, 0, kOutOfMemory},
    {"Gif30000Under500", kGif, LzwGif(30000, 30000), 500, 0, "Not enough memory"},
    {"Jpeg30000Under500", kJpeg, GreyJpeg(30000, 30000), 500, 0, kOutOfMemory},
    {"TargaJustOverOneMegapixel", kTarga, GreyTarga(1000, 1001), 1, 0, kOutOfMemory},
    {"PngRgb65535", kPng, RgbPng(65535, 65535), 0, 0, kOutOfMemory},
    {"PngThroughTheCube", kPng, RgbPng(40000, 30000), 0, 1, kOutOfMemory},
    {"Png30000Under500", kPng, RgbPng(30000, 30000), 500, 0, kOutOfMemory},
    {"PngJustOverOneMegapixel", kPng, RgbPng(1000, 1001), 1, 0, kOutOfMemory},
};

void PrintTo(const Bomb& b, std::ostream* os) { *os << b.name; }

class Bombs : public orvik_test::ViewerTest, public ::testing::WithParamInterface<Bomb> {};

TEST_P(Bombs, AreRefusedFromTheHeaderBeforeAnyBlock) {
    const Bomb& b = GetParam();
    ASSERT_LT(b.file.size(), 1000u);
    std::string path = Path("bomb");
    orvik_test::WriteFile(path, b.file);
    if (b.maxMegapixels) viewer->MaxMegapixels = b.maxMegapixels;
    viewer->Read8Bit = b.read8Bit;
    backend->DefaultAnswer = plat::IDYES;
    viewer->SetOperation(b.reader.kind);
    int16_t ok = b.reader.read(path);
    viewer->SetOperation(OpIdle);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    ASSERT_EQ(backend->Prompts.size(), 1u) << "one message, and no question about data never decoded";
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(backend->Prompts[0].Text, b.message);
}

INSTANTIATE_TEST_SUITE_P(Files, Bombs, ::testing::ValuesIn(kBombs), [](const auto& info) { return std::string(info.param.name); });

class PictureLimit : public orvik_test::ViewerTest {};

TEST_F(PictureLimit, AllowsExactlyTheMegapixelsSet) {
    viewer->MaxMegapixels = 1;
    struct Case {
        uint16_t w, h;
        int16_t ok;
    };
    for (Case c : {Case{1000, 1000, 1}, Case{1000, 1001, 0}, Case{2000, 500, 1}, Case{1, 65535, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        orvik_test::WriteFile(Path("p.tga"), GreyTarga(c.w, c.h));
        viewer->SetOperation(OpLoadTarga);
        EXPECT_EQ(ReadTargaFile(Path("p.tga")), c.ok);
        viewer->SetOperation(OpIdle);
    }
}

TEST_F(PictureLimit, IsBoundedByTheMachineAndTheBlockLimit) {
    EXPECT_EQ(LargestPicturePixels(1000), std::min<int64_t>(1000000000, LargestPicturePixels(32767)));
    EXPECT_EQ(LargestPicturePixels(0), LargestPicturePixels(kDefaultMaxMegapixels));
    EXPECT_EQ(LargestPicturePixels(-5), LargestPicturePixels(kDefaultMaxMegapixels));
    int64_t half = int64_t(sysconf(_SC_PHYS_PAGES)) / 2 * sysconf(_SC_PAGESIZE);
    EXPECT_LE(LargestPicturePixels(32767) * 3, std::min(half, kMaxBlockBytes));
    EXPECT_EQ(LargestPicturePixels(2), 2000000);
    EXPECT_FALSE(PictureWithinLimit(int64_t(1) << 40, int64_t(1) << 40)) << "no overflow";
    EXPECT_FALSE(PictureWithinLimit(-1, 10));
}

}  // namespace

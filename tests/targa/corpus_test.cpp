// The shared TARGA corpus: pictures written by other programs. Every file has
// one line in the golden results file (what the reader made of it: the
// picture's size, depth, colours and a hash of its pixels, or the message it
// was refused with), and the files the reader takes are compared pixel by
// pixel with the corpus's reference renderings.
//
// Regenerate the golden file after a reviewed change with
//   ORVIK_UPDATE_GOLDEN=1 build/tests/test_targa --gtest_filter='TargaCorpus*'
// and review it as a diff.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#ifdef ORVIK_HAVE_ZLIB
#include <zlib.h>
#endif

#include "targa_fixture.h"

using namespace targa_test;
namespace fs = std::filesystem;

namespace {

#ifdef ORVIK_SHARED_CORPUS
const fs::path kCorpus = fs::path(ORVIK_SHARED_CORPUS) / "tga" / "testdata";
#else
const fs::path kCorpus;
#endif
const fs::path kGolden = fs::path(ORVIK_SOURCE_DIR) / "tests" / "targa" / "corpus_golden.txt";

std::vector<fs::path> CorpusFiles(const std::string& extension) {
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(kCorpus))
        if (e.path().extension() == extension) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

uint64_t Fnv1a(const std::vector<Rgb>& pixels) {
    uint64_t h = 14695981039346656037ull;
    for (Rgb c : pixels)
        for (uint8_t b : {c.r, c.g, c.b}) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::vector<std::string> ReadLines(const fs::path& p) {
    std::ifstream f(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

#ifdef ORVIK_HAVE_ZLIB
// Just enough PNG for the references: 8-bit or lower palette, grey, RGB and
// RGBA, not interlaced. Pixels top row first, alpha dropped.
struct PngPicture {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

bool DecodePng(const fs::path& path, PngPicture& out) {
    std::vector<uint8_t> d = orvik_test::ReadFile(path);
    if (d.size() < 8) return false;
    uint8_t depth = 0, type = 0;
    std::vector<uint8_t> palette, data;
    for (size_t i = 8; i + 12 <= d.size();) {
        uint32_t n = Be32(&d[i]);
        if (i + 12 + n > d.size()) return false;
        std::string tag(reinterpret_cast<const char*>(&d[i + 4]), 4);
        const uint8_t* c = &d[i + 8];
        if (tag == "IHDR") {
            out.width = Be32(c);
            out.height = Be32(c + 4);
            depth = c[8];
            type = c[9];
            if (c[12] != 0) return false;   // interlaced
        } else if (tag == "PLTE") {
            palette.assign(c, c + n);
        } else if (tag == "IDAT") {
            data.insert(data.end(), c, c + n);
        }
        i += 12 + n;
    }
    int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 6 ? 4 : 0;
    if (!channels || depth > 8) return false;
    size_t stride = (size_t(out.width) * channels * depth + 7) / 8;
    size_t bpp = std::max<size_t>(1, size_t(channels) * depth / 8);
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, data.data(), uLong(data.size())) != Z_OK || rawSize != raw.size())
        return false;
    std::vector<uint8_t> prev(stride, 0), line(stride);
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t* src = &raw[y * (stride + 1)];
        for (size_t x = 0; x < stride; ++x) {
            int a = x >= bpp ? line[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
            int pred = src[0] == 1 ? a : src[0] == 2 ? b : src[0] == 3 ? (a + b) / 2 : src[0] == 4 ? Paeth(a, b, c) : 0;
            line[x] = uint8_t(src[1 + x] + pred);
        }
        for (uint32_t x = 0; x < out.width; ++x) {
            if (type == 3) {
                unsigned shift = 8 - depth - (x * depth) % 8;
                unsigned index = (line[x * depth / 8] >> shift) & ((1u << depth) - 1);
                if (3 * index + 2 >= palette.size()) return false;
                out.pixels.push_back({palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]});
            } else if (type == 0) {
                out.pixels.push_back({line[x], line[x], line[x]});
            } else {
                const uint8_t* p = &line[x * size_t(channels)];
                out.pixels.push_back({p[0], p[1], p[2]});
            }
        }
        prev = line;
    }
    return true;
}
#endif

class TargaCorpus : public TargaTest {
protected:
    void SetUp() override {
        if (kCorpus.empty() || !fs::is_directory(kCorpus)) GTEST_SKIP() << "no shared TARGA corpus";
        TargaTest::SetUp();
    }

    // What the reader made of one file, as one line.
    std::string Outcome(const fs::path& file) {
        int16_t ok = LoadPath(file.string());
        std::vector<std::string> messages = Messages();
        std::ostringstream line;
        line << file.filename().string() << ": ";
        if (!ok) {
            line << "refused";
        } else {
            char hash[17];
            std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(AllPixels())));
            line << (messages.empty() ? "ok " : "partial ") << viewer->ImageWidth << "x" << viewer->ImageHeight << "x"
                 << viewer->ImageHeader.biBitCount << " colours " << viewer->NumColors << " rgb " << hash;
        }
        for (const std::string& m : messages) line << " \"" << m << "\"";
        return line.str();
    }
};

TEST_F(TargaCorpus, EveryFileMatchesTheGoldenResults) {
    std::vector<std::string> lines;
    for (const fs::path& file : CorpusFiles(".tga")) lines.push_back(Outcome(file));
    ASSERT_FALSE(lines.empty());
    if (std::getenv("ORVIK_UPDATE_GOLDEN")) {
        std::ofstream f(kGolden);
        for (const std::string& line : lines) f << line << "\n";
        GTEST_SKIP() << "rewrote " << kGolden;
    }
    EXPECT_EQ(lines, ReadLines(kGolden));
}

TEST_F(TargaCorpus, FilesReadDecodeToTheirReferenceRenderings) {
#ifndef ORVIK_HAVE_ZLIB
    GTEST_SKIP() << "built without zlib: no PNG references";
#else
    // The references the corpus pairs with each file the reader takes.
    const std::map<std::string, std::string> references = {
        {"cbw8.tga", "bw.png"},
        {"ubw8.tga", "bw.png"},
        {"ctc16.tga", "color.png"},
        {"ctc24.tga", "color.png"},
        {"ctc32.tga", "color.png"},
        {"utc16.tga", "color.png"},
        {"utc24.tga", "color.png"},
        {"utc32.tga", "color.png"},
        {"monochrome8_bottom_left.tga", "monochrome8.png"},
        {"monochrome8_bottom_left_rle.tga", "monochrome8.png"},
        {"rgb24_bottom_left_rle.tga", "rgb24.0.png"},
        {"rgb24_top_left.tga", "rgb24.0.png"},
        {"rgb24_top_left_colormap.tga", "rgb24.1.png"},
        {"rgb32_bottom_left.tga", "rgb32.0.png"},
        {"rgb32_top_left_rle.tga", "rgb32.0.png"},
    };
    for (const auto& [tga, png] : references) {
        SCOPED_TRACE(tga);
        PngPicture ref;
        ASSERT_TRUE(DecodePng(kCorpus / png, ref)) << png;
        ASSERT_EQ(LoadPath((kCorpus / tga).string()), 1);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(uint32_t(viewer->ImageWidth), ref.width);
        ASSERT_EQ(uint32_t(viewer->ImageHeight), ref.height);
        // The references carry the files' alpha; the colours are exact even
        // where it is 0, and the 5-bit channels of the 16-bit files widen to
        // the references' values.
        EXPECT_EQ(AllPixels(), ref.pixels);
    }
#endif
}

TEST_F(TargaCorpus, ColourMapsOfOtherEntrySizesAreRefused) {
    for (const char* name : {"ucm8.tga", "ccm8.tga", "rgb32_top_left_rle_colormap.tga"}) {
        EXPECT_EQ(LoadPath((kCorpus / name).string()), 0) << name;
        EXPECT_EQ(Messages(), std::vector<std::string>{"Unsupported Targa colormap format"}) << name;
    }
}

}  // namespace

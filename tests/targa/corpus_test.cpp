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

#include "support/golden.h"
#include "support/png_reference.h"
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
    orvik_test::ExpectGolden(lines, kGolden);
}

TEST_F(TargaCorpus, FilesReadDecodeToTheirReferenceRenderings) {
#ifndef ORVIK_HAVE_ZLIB
    GTEST_SKIP() << "built without zlib: no PNG references";
#else
    // The references the corpus pairs with each file the reader takes.
    const std::map<std::string, std::string> references = {
        {"cbw8.tga", "bw.png"},
        {"ubw8.tga", "bw.png"},
        {"ccm8.tga", "color.png"},
        {"ucm8.tga", "color.png"},
        {"ctc16.tga", "color.png"},
        {"ctc24.tga", "color.png"},
        {"ctc32.tga", "color.png"},
        {"utc16.tga", "color.png"},
        {"utc24.tga", "color.png"},
        {"utc32.tga", "color.png"},
        {"monochrome8_bottom_left.tga", "monochrome8.png"},
        {"monochrome8_bottom_left_rle.tga", "monochrome8.png"},
        {"monochrome16_top_left.tga", "monochrome16.png"},
        {"monochrome16_top_left_rle.tga", "monochrome16.png"},
        {"rgb24_bottom_left_rle.tga", "rgb24.0.png"},
        {"rgb24_top_left.tga", "rgb24.0.png"},
        {"rgb24_top_left_colormap.tga", "rgb24.1.png"},
        {"rgb32_bottom_left.tga", "rgb32.0.png"},
        {"rgb32_top_left_rle.tga", "rgb32.0.png"},
        {"rgb32_top_left_rle_colormap.tga", "rgb32.1.png"},
    };
    for (const auto& [tga, png] : references) {
        SCOPED_TRACE(tga);
        orvik_test::PngPicture ref;
        ASSERT_TRUE(orvik_test::DecodePng(kCorpus / png, ref)) << png;
        ASSERT_EQ(LoadPath((kCorpus / tga).string()), 1);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(uint32_t(viewer->ImageWidth), ref.width);
        ASSERT_EQ(uint32_t(viewer->ImageHeight), ref.height);
        // The references carry the files' alpha; the colours are exact even
        // where it is 0, and the 5-bit channels of the 16-bit files widen to
        // the references' values.
        std::vector<Rgb> expected;
        for (uint32_t c : ref.pixels) expected.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        EXPECT_EQ(AllPixels(), expected);
    }
#endif
}

TEST_F(TargaCorpus, MappedFilesWith16BitEntriesMatchTheir16BitTwins) {
    // The Truevision samples: the same picture colour-mapped with 16-bit
    // map entries and as 16-bit pixels.
    for (auto [mapped, direct] : {std::pair{"ucm8.tga", "utc16.tga"}, std::pair{"ccm8.tga", "ctc16.tga"}}) {
        SCOPED_TRACE(mapped);
        ASSERT_EQ(LoadPath((kCorpus / direct).string()), 1);
        std::vector<Rgb> expected = AllPixels();
        ASSERT_EQ(LoadPath((kCorpus / mapped).string()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(viewer->HasColorTable, 1);
        EXPECT_EQ(viewer->NumColors, 256);
        EXPECT_EQ(AllPixels(), expected);
    }
}

}  // namespace

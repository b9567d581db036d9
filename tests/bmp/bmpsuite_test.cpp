// The shared BMP Suite corpus: files written by another program's generator.
// Every file has one line in the golden results file, what the reader made
// of it: the picture's size, depth, colours and a hash of its pixels as
// shown (colour-table entries beyond the colours used show black), or the
// message it was refused with; 24-bit pictures get a second line for the
// colour-cube path. The files in the reader's scope are also compared pixel
// by pixel with the suite's reference renderings.
//
// Regenerate the golden file after a reviewed change with
//   ORVIK_UPDATE_GOLDEN=1 build/tests/test_bmp --gtest_filter='BmpSuite*'
// and review it as a diff.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/bmp.h"
#include "support/golden.h"
#include "support/png_reference.h"
#include "support/viewer_fixture.h"

namespace {

namespace fs = std::filesystem;

#ifdef ORVIK_SHARED_CORPUS
const fs::path kSuite = fs::path(ORVIK_SHARED_CORPUS) / "bmpsuite";
#else
const fs::path kSuite;
#endif
const fs::path kGolden = fs::path(ORVIK_SOURCE_DIR) / "tests" / "bmp" / "bmpsuite_golden.txt";

// g/ good, q/ questionable, b/ bad, x/ another container format.
std::vector<std::string> SuiteFiles() {
    std::vector<std::string> files;
    for (const char* group : {"b", "g", "q", "x"})
        for (const auto& e : fs::directory_iterator(kSuite / group))
            if (e.path().extension() == ".bmp") files.push_back(std::string(group) + "/" + e.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

class BmpSuite : public orvik_test::ViewerTest {
protected:
    void SetUp() override {
        if (kSuite.empty() || !fs::is_directory(kSuite)) GTEST_SKIP() << "no shared BMP Suite corpus";
        ViewerTest::SetUp();
    }

    int16_t Load(const std::string& name, bool read8Bit) {
        backend->Prompts.clear();
        viewer->Read8Bit = read8Bit;
        viewer->SetOperation(OpLoadBmp);
        int16_t ok = ReadBmpFile((kSuite / name).string());
        viewer->SetOperation(OpIdle);
        if (ok) viewer->HasImage = 1;
        return ok;
    }
    // The messages shown, with the corpus's location taken out of the paths.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        std::string where = kSuite.string() + "/";
        for (const auto& p : backend->Prompts) {
            std::string t = p.Text;
            for (size_t at; (at = t.find(where)) != std::string::npos;) t.erase(at, where.size());
            texts.push_back(t);
        }
        return texts;
    }
    // The picture as shown, top row first, 0xRRGGBB.
    std::vector<uint32_t> Shown() const {
        const TViewerWindow& v = *viewer;
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < v.ImageHeight; ++y) {
            const uint8_t* row = v.ImageBits + int64_t(v.ImageHeight - 1 - y) * v.RowBytes;
            for (int32_t x = 0; x < v.ImageWidth; ++x) {
                if (!v.HasColorTable) {
                    pixels.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
                } else if (row[x] < v.NumColors) {
                    const plat::RGBQUAD& c = v.ImageColors[row[x]];
                    pixels.push_back(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue);
                } else {
                    pixels.push_back(0);
                }
            }
        }
        return pixels;
    }
    std::string Outcome(const std::string& name, bool read8Bit) {
        int16_t ok = Load(name, read8Bit);
        std::vector<std::string> messages = Messages();
        std::ostringstream line;
        line << name << (read8Bit ? " [Read8Bit]" : "") << ": ";
        if (!ok) {
            line << "refused";
        } else {
            uint64_t h = 14695981039346656037ull;
            for (uint32_t p : Shown())
                for (int shift : {16, 8, 0}) h = (h ^ ((p >> shift) & 0xFF)) * 1099511628211ull;
            char hash[17];
            std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
            line << (messages.empty() ? "ok " : "partial ") << viewer->ImageWidth << "x" << viewer->ImageHeight << "x"
                 << viewer->ImageHeader.biBitCount << " colours " << viewer->NumColors << " rgb " << hash;
        }
        for (const std::string& m : messages) line << " \"" << m << "\"";
        return line.str();
    }
};

TEST_F(BmpSuite, EveryFileMatchesTheGoldenResults) {
    std::vector<std::string> lines;
    for (const std::string& name : SuiteFiles()) {
        lines.push_back(Outcome(name, false));
        if (viewer->ImageBits && !viewer->HasColorTable) lines.push_back(Outcome(name, true));
    }
    ASSERT_FALSE(lines.empty());
    orvik_test::ExpectGolden(lines, kGolden);
}

TEST_F(BmpSuite, FilesInScopeDecodeToTheirReferenceRenderings) {
#ifndef ORVIK_HAVE_ZLIB
    GTEST_SKIP() << "built without zlib: no PNG references";
#else
    // Every file of the good and questionable groups that the suite gives a
    // rendering for, paired with it; where the suite offers a choice, the
    // one for what this reader does. Not here: q/rgb24jpeg.bmp and
    // q/rgb24png.bmp (JPEG and PNG inside a BMP, refused as compressed),
    // q/pal1huffmsb.bmp (Huffman 1D, refused as compressed) and
    // q/rgb24prof2.bmp (its colours are right only through its embedded
    // profile, which is ignored), checked below.
    const std::map<std::string, std::string> references = {
        {"g/pal1.bmp", "pal1.png"},          {"g/pal1wb.bmp", "pal1.png"},       {"g/pal1bg.bmp", "pal1bg.png"},
        {"q/pal1p1.bmp", "pal1p1.png"},      {"q/pal2.bmp", "pal2.png"},         {"q/pal2color.bmp", "pal2color.png"},
        {"g/pal4.bmp", "pal4.png"},          {"g/pal4gs.bmp", "pal4gs.png"},     {"g/pal4rle.bmp", "pal4.png"},
        // Pixels a run-length file leaves out are the first colour.
        {"q/pal4rletrns.bmp", "pal4rletrns-0.png"},  {"q/pal4rlecut.bmp", "pal4rlecut-0.png"},
        {"q/pal8rletrns.bmp", "pal8rletrns-0.png"},  {"q/pal8rlecut.bmp", "pal8rlecut-0.png"},
        {"g/pal8.bmp", "pal8.png"},          {"g/pal8-0.bmp", "pal8.png"},       {"g/pal8gs.bmp", "pal8gs.png"},
        {"g/pal8rle.bmp", "pal8.png"},
        {"g/pal8topdown.bmp", "pal8.png"},   {"q/pal8offs.bmp", "pal8.png"},     {"q/pal8oversizepal.bmp", "pal8.png"},
        {"g/pal8os2.bmp", "pal8.png"},       {"q/pal8os2-sz.bmp", "pal8.png"},   {"q/pal8os2-hs.bmp", "pal8.png"},
        {"q/pal8os2sp.bmp", "pal8.png"},     {"q/pal8os2v2-40sz.bmp", "pal8.png"},
        {"q/pal8os2v2.bmp", "pal8.png"},     {"q/pal8os2v2-16.bmp", "pal8.png"}, {"q/pal8os2v2-sz.bmp", "pal8.png"},
        {"q/rgb24rle24.bmp", "pal8.png"},
        {"g/pal8v4.bmp", "pal8.png"},        {"g/pal8v5.bmp", "pal8.png"},
        {"g/pal8w124.bmp", "pal8w124.png"},  {"g/pal8w125.bmp", "pal8w125.png"}, {"g/pal8w126.bmp", "pal8w126.png"},
        // A viewer that does not stretch shows the picture as stored.
        {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png"},
        {"g/rgb16.bmp", "rgb16.png"},        {"g/rgb16bfdef.bmp", "rgb16.png"},  {"g/rgb16-565.bmp", "rgb16-565.png"},
        {"g/rgb16-565pal.bmp", "rgb16-565.png"},
        // The unused bits are not alpha.
        {"q/rgb16faketrns.bmp", "rgb16.png"},
        {"q/rgb16-231.bmp", "rgb16-231.png"}, {"q/rgb16-3103.bmp", "rgb16-3103.png"},
        {"q/rgba16-4444.bmp", "rgba16-4444.png"}, {"q/rgba16-5551.bmp", "rgba16-5551.png"},
        {"q/rgba16-1924.bmp", "rgba16-1924.png"},
        {"g/rgb24.bmp", "rgb24.png"},        {"g/rgb24pal.bmp", "rgb24.png"},    {"q/rgb24largepal.bmp", "rgb24.png"},
        {"q/rgb24prof.bmp", "rgb24.png"},    {"q/rgb24lprof.bmp", "rgb24.png"},
        {"g/rgb32.bmp", "rgb24.png"},        {"g/rgb32bfdef.bmp", "rgb24.png"},  {"g/rgb32bf.bmp", "rgb24.png"},
        {"q/rgb32h52.bmp", "rgb24.png"},     {"q/rgb32-xbgr.bmp", "rgb24.png"},  {"q/rgb32fakealpha.bmp", "rgb24.png"},
        {"q/rgb32-111110.bmp", "rgb24.png"}, {"q/rgb32-7187.bmp", "rgb32-7187.png"},
        // Alpha is dropped; the references' colours under it are the files'.
        {"q/rgba32-1.bmp", "rgba32.png"},    {"q/rgba32-2.bmp", "rgba32.png"},   {"q/rgba32-1010102.bmp", "rgba32-1010102.png"},
        {"q/rgba32-81284.bmp", "rgba32-81284.png"}, {"q/rgba32-61754.bmp", "rgba32-61754.png"},
        {"q/rgba32abf.bmp", "rgba32.png"},   {"q/rgba32h56.bmp", "rgba32.png"},  {"q/rgba64.bmp", "rgba32.png"},
        // A bad file that still has its colours.
        {"b/rgb16-880.bmp", "rgb16-880.png"},
    };
    // Two files hold values that lie just across a rounding edge from the
    // reference's 8-bit ones: q/rgb32-111110.bmp's 11-bit 357 of 2047 is
    // 44.47, shown as 45, while 1690 is 210.53, shown as 210, so no one
    // rule widens both; q/rgba64.bmp's linear 178 of 8192 is sRGB 40.54,
    // shown as 40. They are held to within 1.
    const std::map<std::string, int> tolerance = {{"q/rgb32-111110.bmp", 1}, {"q/rgba64.bmp", 1}};
    for (const auto& [bmp, png] : references) {
        SCOPED_TRACE(bmp);
        orvik_test::PngPicture ref;
        ASSERT_TRUE(orvik_test::DecodePng(kSuite / "html" / png, ref)) << png;
        ASSERT_EQ(Load(bmp, false), 1);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(uint32_t(viewer->ImageWidth), ref.width);
        ASSERT_EQ(uint32_t(viewer->ImageHeight), ref.height);
        int allowed = tolerance.count(bmp) ? tolerance.at(bmp) : 0;
        std::vector<uint32_t> shown = Shown();
        size_t differing = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            // Under full transparency a reference holds its writer's colour
            // (black), not the file's, which is what is shown.
            if (ref.alpha[i] == 0) continue;
            for (int shift : {16, 8, 0})
                if (std::abs(int((shown[i] >> shift) & 0xFF) - int((ref.pixels[i] >> shift) & 0xFF)) > allowed) {
                    ++differing;
                    break;
                }
        }
        EXPECT_EQ(differing, 0u) << "pixels unlike the reference";
    }
#endif
}

TEST_F(BmpSuite, QuestionableFilesFollowedElsewhere) {
    // JPEG, PNG and Huffman-compressed bitmaps stay refused.
    for (const char* name : {"q/rgb24jpeg.bmp", "q/rgb24png.bmp", "q/pal1huffmsb.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Load(name, false), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Compressed BMPs not supported: '" + std::string(name) + "'."});
    }
#ifdef ORVIK_HAVE_ZLIB
    // Embedded profiles are ignored: this file's red and green are swapped
    // and only its profile swaps them back.
    orvik_test::PngPicture ref;
    ASSERT_TRUE(orvik_test::DecodePng(kSuite / "html" / "rgb24.png", ref));
    ASSERT_EQ(Load("q/rgb24prof2.bmp", false), 1);
    std::vector<uint32_t> swapped;
    for (uint32_t p : ref.pixels) swapped.push_back((p & 0xFF00) << 8 | (p >> 8 & 0xFF00) | (p & 0xFF));
    EXPECT_EQ(Shown(), swapped);
#endif
}

}  // namespace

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
    // Every uncompressed 1-, 4-, 8- or 24-bit file with a 12- or 40-byte
    // header, paired with the rendering the suite gives for it.
    const std::map<std::string, std::string> references = {
        {"g/pal1.bmp", "pal1.png"},          {"g/pal1wb.bmp", "pal1.png"},       {"g/pal1bg.bmp", "pal1bg.png"},
        {"q/pal1p1.bmp", "pal1p1.png"},      {"g/pal4.bmp", "pal4.png"},         {"g/pal4gs.bmp", "pal4gs.png"},
        {"g/pal8.bmp", "pal8.png"},          {"g/pal8-0.bmp", "pal8.png"},       {"g/pal8gs.bmp", "pal8gs.png"},
        {"g/pal8topdown.bmp", "pal8.png"},   {"q/pal8offs.bmp", "pal8.png"},     {"q/pal8oversizepal.bmp", "pal8.png"},
        {"g/pal8os2.bmp", "pal8.png"},       {"q/pal8os2-sz.bmp", "pal8.png"},   {"q/pal8os2-hs.bmp", "pal8.png"},
        {"q/pal8os2sp.bmp", "pal8.png"},     {"q/pal8os2v2-40sz.bmp", "pal8.png"},
        {"g/pal8w124.bmp", "pal8w124.png"},  {"g/pal8w125.bmp", "pal8w125.png"}, {"g/pal8w126.bmp", "pal8w126.png"},
        // A viewer that does not stretch shows the picture as stored.
        {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png"},
        {"g/rgb24.bmp", "rgb24.png"},        {"g/rgb24pal.bmp", "rgb24.png"},    {"q/rgb24largepal.bmp", "rgb24.png"},
    };
    for (const auto& [bmp, png] : references) {
        SCOPED_TRACE(bmp);
        orvik_test::PngPicture ref;
        ASSERT_TRUE(orvik_test::DecodePng(kSuite / "html" / png, ref)) << png;
        ASSERT_EQ(Load(bmp, false), 1);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(uint32_t(viewer->ImageWidth), ref.width);
        ASSERT_EQ(uint32_t(viewer->ImageHeight), ref.height);
        std::vector<uint32_t> shown = Shown();
        size_t differing = 0;
        for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != ref.pixels[i];
        EXPECT_EQ(differing, 0u) << "pixels unlike the reference";
    }
#endif
}

}  // namespace

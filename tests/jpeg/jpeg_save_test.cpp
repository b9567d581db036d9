// Saving JPEG files, each result read back by libjpeg in the test: pixels
// and orientation, quality, sampling, entropy optimisation, smoothing, grey
// output, 8-bit images through their table; and the safe writing: cancel,
// write errors and targets that cannot be created leave no file behind and
// an existing target intact.
#include <signal.h>
#include <sys/resource.h>

#include "jpeg_fixture.h"

using namespace jpeg_test;

namespace {

TEST_F(JpegTest, TrueColourSaveDecodesToThePicture) {
    Picture p = ColourPicture(45, 31, 0);
    SetImage(p);
    viewer->JpegQuality = 95;
    ASSERT_EQ(Save(Path("out.jpg")), 1);
    Decoded d = DecodeJpeg(orvik_test::ReadFile(dir / "out.jpg"), JCS_RGB);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.width, 45);
    EXPECT_EQ(d.height, 31);
    EXPECT_EQ(d.components, 3);
    EXPECT_EQ(d.colorSpace, JCS_YCbCr);
    EXPECT_TRUE(d.jfif);
    EXPECT_FALSE(d.progressive);
    Difference diff = Compare(d.picture, p);
    EXPECT_LT(diff.mean, 1.5);
    EXPECT_LT(diff.largest, 24);
    EXPECT_TRUE(backend->Prompts.empty());
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"out.jpg"});
}

TEST_F(JpegTest, SaveThenLoadRoundTrips) {
    Picture p = ColourPicture(40, 40);
    SetImage(p);
    ASSERT_EQ(Save(Path("r.jpg")), 1);
    Decoded reference = DecodeJpeg(orvik_test::ReadFile(dir / "r.jpg"), JCS_RGB);
    ASSERT_EQ(Load(Path("r.jpg")), 1);
    EXPECT_EQ(ImageAsRgb(*viewer).samples, reference.picture.samples);
}

const char* const kBaselineCaution =
    "Caution: quantization tables are too coarse for baseline JPEG\n\nDo you want to continue ?";

// The first entry of each quantization table follows libjpeg's quality
// scaling of the standard tables (16 and 17), and nothing is clamped to
// baseline: quality 5 gives 990 in the last luminance entry (99 scaled).
// Below about 25 some entries pass 255, and the library says so.
struct QualityCase {
    int16_t quality;
    unsigned luminance0, chrominance0, luminance63;
    bool baselineCaution;
};

class SaveQuality : public JpegTest, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(SaveQuality, SetsTheQuantizationTables) {
    const QualityCase& c = GetParam();
    SetImage(ColourPicture(16, 16));
    viewer->JpegQuality = c.quality;
    backend->DefaultAnswer = plat::IDYES;
    ASSERT_EQ(Save(Path("q.jpg")), 1);
    std::vector<std::string> expected;
    if (c.baselineCaution) expected.push_back(kBaselineCaution);
    EXPECT_EQ(PromptTexts(), expected);
    Decoded d = DecodeJpeg(orvik_test::ReadFile(dir / "q.jpg"));
    ASSERT_TRUE(d.ok) << d.message;
    ASSERT_EQ(d.luminanceTable.size(), 64u);
    ASSERT_EQ(d.chrominanceTable.size(), 64u);
    EXPECT_EQ(d.luminanceTable[0], c.luminance0);
    EXPECT_EQ(d.chrominanceTable[0], c.chrominance0);
    EXPECT_EQ(d.luminanceTable[63], c.luminance63);
}

INSTANTIATE_TEST_SUITE_P(Qualities, SaveQuality,
                         ::testing::Values(QualityCase{75, 8, 9, 50, false}, QualityCase{20, 40, 43, 248, true},
                                           QualityCase{95, 2, 2, 10, false}, QualityCase{5, 160, 170, 990, true}));

// No to the library's caution abandons the save: no file, and an existing
// target keeps its bytes.
TEST_F(JpegTest, NoToACautionLeavesNoFileAndTheTargetIntact) {
    SetImage(ColourPicture(16, 16));
    viewer->JpegQuality = 20;
    orvik_test::WriteFile(dir / "keep.jpg", {'o', 'l', 'd'});
    EXPECT_EQ(Save(Path("keep.jpg")), 0);
    EXPECT_EQ(Save(Path("new.jpg")), 0);
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{kBaselineCaution, kBaselineCaution}));
    EXPECT_EQ(orvik_test::ReadFile(dir / "keep.jpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"keep.jpg"});
}

struct SamplingCase {
    int16_t setting;
    int16_t grey;
    int components;
    int h[3], v[3];
};

class SaveSampling : public JpegTest, public ::testing::WithParamInterface<SamplingCase> {};

TEST_P(SaveSampling, SamplesTheComponents) {
    const SamplingCase& c = GetParam();
    SetImage(ColourPicture(33, 17));
    viewer->SamplingFactors = c.setting;
    viewer->GrayScaleSave = c.grey;
    ASSERT_EQ(Save(Path("s.jpg")), 1);
    Decoded d = DecodeJpeg(orvik_test::ReadFile(dir / "s.jpg"));
    ASSERT_TRUE(d.ok) << d.message;
    ASSERT_EQ(d.components, c.components);
    EXPECT_TRUE(d.jfif);
    for (int i = 0; i < c.components; ++i) {
        EXPECT_EQ(d.hSampling[i], c.h[i]) << i;
        EXPECT_EQ(d.vSampling[i], c.v[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SaveSampling,
                         ::testing::Values(SamplingCase{155, 0, 3, {2, 1, 1}, {2, 1, 1}},
                                           SamplingCase{156, 0, 3, {2, 2, 1}, {2, 1, 1}},
                                           SamplingCase{0, 0, 3, {2, 1, 1}, {2, 1, 1}},
                                           SamplingCase{156, 1, 1, {1}, {1}}));

TEST_F(JpegTest, GreySaveIsOneComponentOfTheLuminance) {
    Picture p = ColourPicture(30, 20);
    SetImage(p);
    viewer->GrayScaleSave = 1;
    viewer->JpegQuality = 95;
    ASSERT_EQ(Save(Path("g.jpg")), 1);
    Decoded d = DecodeJpeg(orvik_test::ReadFile(dir / "g.jpg"));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.components, 1);
    EXPECT_EQ(d.colorSpace, JCS_GRAYSCALE);
    // The library's own grey of the colour picture.
    Picture luminance{p.width, p.height, 1, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = p.Pixel(x, y);
            luminance.samples.push_back(uint8_t((px[0] * 19595 + px[1] * 38470 + px[2] * 7471 + 32768) >> 16));
        }
    EXPECT_LT(Compare(d.picture, luminance).mean, 2.0);
}

// An 8-bit image goes through its colour table: blocks of pure table
// colours come back as those colours, in the right places.
TEST_F(JpegTest, IndexedImageSavesThroughItsTable) {
    const std::vector<plat::RGBQUAD> colors = {
        {0, 0, 255, 0},    // red (blue, green, red, reserved)
        {255, 0, 0, 0},    // blue
        {0, 255, 0, 0},    // green
        {255, 255, 255, 0},
    };
    const int w = 64, h = 32;
    std::vector<uint8_t> index(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) index[size_t(y) * w + x] = uint8_t((y < 16 ? 0 : 2) + (x < 32 ? 0 : 1));
    for (int16_t grey : {0, 1}) {
        SetIndexedImage(w, h, colors, index);
        viewer->GrayScaleSave = grey;
        viewer->JpegQuality = 95;
        ASSERT_EQ(Save(Path("i.jpg")), 1);
        Decoded d = DecodeJpeg(orvik_test::ReadFile(dir / "i.jpg"), grey ? JCS_GRAYSCALE : JCS_RGB);
        ASSERT_TRUE(d.ok) << d.message;
        ASSERT_EQ(d.components, grey ? 1 : 3);
        for (int y : {4, 27})
            for (int x : {6, 57}) {
                const plat::RGBQUAD& q = colors[index[size_t(y) * w + x]];
                const uint8_t* px = d.picture.Pixel(x, y);
                if (grey) {
                    int expected = (q.rgbRed * 19595 + q.rgbGreen * 38470 + q.rgbBlue * 7471 + 32768) >> 16;
                    EXPECT_NEAR(px[0], expected, 6) << x << "," << y;
                } else {
                    EXPECT_NEAR(px[0], q.rgbRed, 12) << x << "," << y;
                    EXPECT_NEAR(px[1], q.rgbGreen, 12) << x << "," << y;
                    EXPECT_NEAR(px[2], q.rgbBlue, 12) << x << "," << y;
                }
            }
    }
}

TEST_F(JpegTest, EntropyOptimisationAndSmoothingChangeTheFile) {
    SetImage(ColourPicture(96, 64));
    viewer->OptimizeEntropy = 0;
    ASSERT_EQ(Save(Path("plain.jpg")), 1);
    viewer->OptimizeEntropy = 1;
    ASSERT_EQ(Save(Path("optimized.jpg")), 1);
    viewer->SmoothFactor = 60;
    ASSERT_EQ(Save(Path("smooth.jpg")), 1);
    auto plain = orvik_test::ReadFile(dir / "plain.jpg");
    auto optimized = orvik_test::ReadFile(dir / "optimized.jpg");
    auto smooth = orvik_test::ReadFile(dir / "smooth.jpg");
    EXPECT_LT(optimized.size(), plain.size());
    // Optimisation only recodes: the pixels are the same.
    EXPECT_EQ(DecodeJpeg(optimized).picture.samples, DecodeJpeg(plain).picture.samples);
    // Smoothing blurs the noise: fewer bits.
    EXPECT_LT(smooth.size(), optimized.size());
}

TEST_F(JpegTest, SaveProgressShowsEveryStepAndBothPassesWhenOptimizing) {
    // 200 row groups: percentages repeat within each pass.
    SetImage(ColourPicture(8, 3200));
    viewer->OptimizeEntropy = 1;
    viewer->FileTitle = "p.jpg";
    ASSERT_EQ(Save(Path("p.jpg")), 1);
    std::vector<TitleProgress> steps;
    for (const std::string& caption : backend->Captions) steps.push_back(ParseTitle(caption));
    ASSERT_GE(steps.size(), 10u);
    EXPECT_EQ(steps.front().pass, 1);
    EXPECT_EQ(steps.front().passes, 2);
    EXPECT_EQ(steps.back().pass, 2);
    // Every call shows, also when the percentage stays: 200 calls of 16 rows
    // in the first pass, 200 block rows in the second.
    EXPECT_EQ(backend->Captions.size(), 200u + 200u);
}

// ---- Safe writing ------------------------------------------------------------------------

TEST_F(JpegTest, CancelledSaveLeavesTheTargetIntact) {
    orvik_test::WriteFile(dir / "keep.jpg", {'o', 'l', 'd'});
    SetImage(ColourPicture(32, 256));
    CancelWhen([](const std::string& c) { return ParseTitle(c).percent >= 40; });
    EXPECT_EQ(Save(Path("keep.jpg")), 0);
    EXPECT_EQ(orvik_test::ReadFile(dir / "keep.jpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"keep.jpg"});
    EXPECT_EQ(viewer->HasImage, 1);   // the picture in memory is unchanged
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to cancel ?");
}

// A file-size limit makes the disk refuse the bytes part-way: the library's
// write error is shown and nothing is left but the old target.
TEST_F(JpegTest, WriteErrorLeavesTheTargetIntact) {
    orvik_test::WriteFile(dir / "keep.jpg", {'o', 'l', 'd'});
    Picture noise{700, 700, 3, std::vector<uint8_t>(700 * 700 * 3)};
    unsigned s = 7;
    for (uint8_t& b : noise.samples) b = uint8_t((s = s * 1103515245u + 12345u) >> 16);
    SetImage(noise);
    viewer->JpegQuality = 95;

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int16_t ok = Save(Path("keep.jpg"));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(ok, 0);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(backend->Prompts[0].Text, "Output file write error --- out of disk space?");
    EXPECT_EQ(orvik_test::ReadFile(dir / "keep.jpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"keep.jpg"});
}

TEST_F(JpegTest, TargetThatCannotBeCreatedIsReported) {
    SetImage(ColourPicture(8, 8));
    std::string target = Path("no-such-folder/x.jpg");
    EXPECT_EQ(Save(target), 0);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Can't open '" + target + "'");
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{});
}

TEST_F(JpegTest, PictureTooWideForTheFormatIsRefusedByTheLibrary) {
    SetImage(ColourPicture(65501, 1));
    EXPECT_EQ(Save(Path("wide.jpg")), 0);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Maximum supported image dimension is 65500 pixels");
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{});
}

}  // namespace

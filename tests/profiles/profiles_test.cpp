// Colour profiles: which ones are used, what they are called, what the
// readers hand over and the writers keep, and sRGB where a file can say
// nothing of its colours.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <string>
#include <vector>

#include "core/icc.h"
#include "formats/registry.h"
#include "support/test_picture.h"
#include "support/viewer_fixture.h"

namespace {

// lcms2 reports the size it needs when the buffer is null, so the first call only measures and the
// second fills a vector of exactly that length. The handle is closed here: a caller gives the
// profile away and must not use it afterwards.
std::vector<uint8_t> Saved(cmsHPROFILE p) {
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<uint8_t> bytes(n);
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

std::vector<uint8_t> Srgb() { return Saved(cmsCreate_sRGBProfile()); }
// The tone curve is still this function's own after the profile is built and closed, so it is
// freed separately, once the bytes have been saved.
std::vector<uint8_t> Grey() {
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    std::vector<uint8_t> bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), g));
    cmsFreeToneCurve(g);
    return bytes;
}
// A null white point makes lcms2 use D50.
std::vector<uint8_t> Lab() { return Saved(cmsCreateLab4Profile(nullptr)); }

TEST(IccProfiles, UsedRefusedAndNamed) {
    const std::vector<uint8_t> p3 = IccFromCodePoints(12, 13);
    // Cut in half, the profile still has a header that states the full length, so the size field
    // and the bytes at hand disagree.
    std::vector<uint8_t> truncated(p3.begin(), p3.begin() + long(p3.size() / 2));
    std::vector<uint8_t> wrongSize = p3;
    // The size is big-endian in bytes 0 to 3. Flipping bit 0x40 of the last one moves the stated
    // size by 64 bytes either way, while the rest of the profile stays intact.
    wrongSize[3] ^= 0x40;   // the header's size field
    struct Case {
        const char* what;
        std::vector<uint8_t> icc;
        IccKind kind;
        const char* name;
    } cases[] = {
        {"none", {}, IccKind::None, ""},
        {"sRGB", Srgb(), IccKind::Srgb, "sRGB"},
        {"Display P3 from code points", p3, IccKind::Other, "Display P3"},
        {"Rec. 2020", IccFromCodePoints(9, 1), IccKind::Other, "Rec. 2020"},
        {"truncated", truncated, IccKind::Refused, ""},
        {"size field wrong", wrongSize, IccKind::Refused, ""},
        {"noise", std::vector<uint8_t>(4000, 0x5A), IccKind::Refused, ""},
        {"grey, on an RGB picture", Grey(), IccKind::Refused, ""},
        {"Lab abstract", Lab(), IccKind::Refused, ""},
        {"over the size limit", std::vector<uint8_t>(kLargestIccProfile + 1, 0), IccKind::Refused, ""},
    };
    // A kind of None or Refused goes with an empty name and a null transform. The empty second
    // argument of TransformBetween is the sRGB side.
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyIccProfile(c.icc), c.kind) << c.what;
        EXPECT_EQ(IccProfileName(c.icc), c.name) << c.what;
        // No transform from a profile that is not used.
        if (c.kind == IccKind::Refused || c.kind == IccKind::None)
            EXPECT_EQ(TransformBetween(c.icc, {}, PixelLayout::Bgr), nullptr) << c.what;
    }
    // An empty result has two meanings here: the colours are sRGB already and need no profile, or
    // their curve cannot be put into one.
    EXPECT_TRUE(IccFromCodePoints(1, 13).empty()) << "BT.709 primaries with the sRGB curve are sRGB";
    EXPECT_TRUE(IccFromCodePoints(9, 16).empty()) << "PQ has no ICC curve";
    EXPECT_TRUE(IccFromChromaticities(nullptr, 0.45455).empty()) << "gAMA 1/2.2 alone is sRGB";
    // The order is white, red, green, blue, each as x then y. Paired with a gamma of 0.45455 these
    // primaries count as sRGB, although the pure power curve is not exactly the sRGB one.
    const double srgbXy[8] = {0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06};
    EXPECT_TRUE(IccFromChromaticities(srgbXy, 0.45455).empty()) << "what ImageMagick writes in every PNG file";
    const double p3Xy[8] = {0.3127, 0.329, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06};
    // The same gamma with wider primaries does need a profile. Built from bare numbers and not
    // from code points, it gets the general name and not Display P3.
    EXPECT_EQ(IccProfileName(IccFromChromaticities(p3Xy, 0.45455)), "PNG chromaticities and gamma");
    EXPECT_EQ(ClassifyIccProfile(IccFromChromaticities(nullptr, 1.0)), IccKind::Other) << "linear";
}

// The sum wraps at 256: x 10, y 3, c 1 gives 370 + 33 + 80 = 483, stored as 227. Each argument has
// its own step, so swapped channels or shifted rows change the bytes.
uint8_t Sample(int x, int y, int c) { return uint8_t((x * 37 + y * 11 + c * 80) & 0xFF); }

class ProfileFilesTest : public orvik_test::ViewerTest {};

TEST_F(ProfileFilesTest, WritersKeepTheProfileOrMakeTheColoursSrgb) {
    const std::vector<uint8_t> p3 = IccFromCodePoints(12, 13);
    struct Case {
        int16_t format;
        const char* name;
        // True where the file carries the profile itself. Where it is false, the writer must turn
        // the picture into sRGB and drop the profile.
        bool keeps;
        bool lossless;
    } cases[] = {
        {FormatJpeg, "a.jpg", true, false}, {FormatPng, "a.png", true, true},   {FormatTiff, "a.tif", true, true},
        {FormatWebp, "a.webp", true, false}, {FormatWindowsBmp, "a.bmp", false, true}, {FormatTarga, "a.tga", false, true},
    };
    for (const Case& c : cases) {
        viewer->DiscardImage();   // the last read's picture
        // A row of 40 pixels is 120 bytes, already a multiple of four, so no padding gets counted
        // when the byte count is divided by 3 below.
        ASSERT_TRUE(orvik_test::PutSamplePicture(*viewer, 40, 30, 0, Sample, 0));
        viewer->Metadata.IccProfile = p3;
        // Copied before the write, because a writer that cannot keep the profile converts the
        // viewer's own pixels.
        std::vector<uint8_t> source(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
        ASSERT_EQ(WriteImageFile(c.format, Path(c.name)), 1) << c.name;
        if (!c.keeps) {
            EXPECT_TRUE(viewer->Metadata.IccProfile.empty()) << c.name << ": the picture became sRGB";
            // The old profile is put back on purpose: the read that follows has to clear it, or
            // the picture would carry Display P3 over pixels that are sRGB by now.
            viewer->Metadata.IccProfile = p3;
            std::vector<uint8_t> srgb = source;
            TransformBetween(p3, {}, PixelLayout::Bgr)->Apply(source.data(), srgb.data(), source.size() / 3);
            source = srgb;
        }
        ASSERT_EQ(ReadImageFile(c.format, Path(c.name)), 1) << c.name;
        EXPECT_EQ(viewer->Metadata.IccProfile, c.keeps ? p3 : std::vector<uint8_t>{}) << c.name;
        // JPEG and WebP change the samples, so for them only the profile is compared.
        if (c.lossless) {
            std::vector<uint8_t> read(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
            EXPECT_EQ(read, source) << c.name << ": the pixels are the source's, or their sRGB rendering";
        }
    }
}

// A file whose profile lcms2 refuses (of the wrong class, cut short, of
// grey data on RGB pixels) is read as if it had none, without a word.
TEST_F(ProfileFilesTest, AHostileProfileIsIgnoredWithoutAMessage) {
    const std::vector<uint8_t> p3 = IccFromCodePoints(12, 13);
    // The 200 bytes reach past the 128-byte ICC header but lose the data behind it. The 70000
    // bytes are more than one JPEG segment can hold, so that profile has to be split across
    // several.
    const std::vector<std::vector<uint8_t>> hostile = {Lab(), Grey(), std::vector<uint8_t>(p3.begin(), p3.begin() + 200),
                                                       std::vector<uint8_t>(70000, 0xC3)};
    const std::pair<int16_t, const char*> formats[] = {
        {FormatJpeg, "h.jpg"}, {FormatPng, "h.png"}, {FormatTiff, "h.tif"}, {FormatWebp, "h.webp"}};
    for (const auto& icc : hostile) {
        for (const auto& [format, name] : formats) {
            viewer->DiscardImage();
            ASSERT_TRUE(orvik_test::PutSamplePicture(*viewer, 24, 20, 0, Sample, 0));
            viewer->Metadata.IccProfile = icc;   // written as it is, as a damaged file would hold it
            ASSERT_EQ(WriteImageFile(format, Path(name)), 1) << name;
            // Only what the read says is of interest, so prompts from the write are dropped first.
            backend->Prompts.clear();
            ASSERT_EQ(ReadImageFile(format, Path(name)), 1) << name << ", " << icc.size() << " bytes";
            EXPECT_TRUE(viewer->Metadata.IccProfile.empty()) << name << ", " << icc.size() << " bytes";
            // The text after << is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(backend->Prompts.empty()) << name << ": " << backend->Prompts.front().Text;
        }
    }
}

TEST_F(ProfileFilesTest, AnEightBitPictureBecomesSrgbThroughItsTable) {
    const std::vector<uint8_t> p3 = IccFromCodePoints(12, 13);
    ASSERT_TRUE(orvik_test::PutSamplePicture(*viewer, 16, 16, 16, Sample, 0));
    viewer->Metadata.IccProfile = p3;
    // Saved before the conversion, which rewrites the table in place. The expected entry is then
    // made from this copy by the same transform, one colour long.
    plat::RGBQUAD before = viewer->ImageColors[5];
    ConvertPictureToSrgb(*viewer);
    plat::RGBQUAD want = before;
    TransformBetween(p3, {}, PixelLayout::Bgr)->Apply(&before, &want, 1);
    EXPECT_EQ(viewer->ImageColors[5].rgbRed, want.rgbRed);
    EXPECT_EQ(viewer->ImageColors[5].rgbGreen, want.rgbGreen);
    EXPECT_EQ(viewer->ImageColors[5].rgbBlue, want.rgbBlue);
    EXPECT_TRUE(viewer->Metadata.IccProfile.empty());
}

// A 12-bit AVIF (lossless: its samples are red 12, green 2048, blue 4091
// of 4095) is rounded to 8 bits, not cut: red 0.75 of a step shows 1.
TEST_F(ProfileFilesTest, DeepSamplesAreRoundedToEightBits) {
    ASSERT_EQ(ReadImageFile(FormatHeif, std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/webformats/deep-12bit.avif"), 1);
    // Bytes run blue, green, red. Scaled by 255/4095 the samples are about 0.75, 127.5 and 254.8,
    // so rounding gives 1, 128 and 255 where cutting would give 0, 127 and 254.
    const uint8_t* p = viewer->ImageBits;
    EXPECT_EQ(p[2], 1) << "red";
    EXPECT_EQ(p[1], 128) << "green";
    EXPECT_EQ(p[0], 255) << "blue";
}

}  // namespace

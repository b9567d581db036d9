// The picture shown through its colour profile to the display's: the
// painted pixels are lcms2's rendering of the picture's, a picture without
// a profile is painted exactly as before, the display's profile is
// followed, and the option turns it all off.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <vector>

#include "core/icc.h"
#include "resources/command_ids.h"
#include "view/view_support.h"

using namespace plat;
using orvik_test::ExpectedColor;
using orvik_test::ShellTest;

namespace {

// lcms2's own transform from source to target (empty: sRGB).
struct Reference {
    Reference(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) {
        auto open = [](const std::vector<uint8_t>& p) {
            return p.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(p.data(), cmsUInt32Number(p.size()));
        };
        cmsHPROFILE from = open(source), to = open(target);
        t = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
    ~Reference() { cmsDeleteTransform(t); }
    Color operator()(Color c) const {
        uint32_t out = 0;
        cmsDoTransform(t, &c, &out, 1);
        return out & 0xFFFFFF;
    }
    cmsHTRANSFORM t;
};

class ProfileViewTest : public ShellTest {
protected:
    void Repaint() {
        viewer->InvalidateRect(nullptr, false);
        Pump();
    }
    // A 120 x 90 picture shown as a load of a file tagged with icc leaves it.
    void ShowTagged(const std::vector<uint8_t>& icc) {
        Show(120, 90);
        viewer->Metadata.IccProfile = icc;
        Repaint();
    }
    // Every painted pixel is the picture's through source to target.
    ::testing::AssertionResult ShowsRendered(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) {
        Rect c = Client();
        const Reference rendered(source, target);
        for (int32_t y = 0; y < std::min(c.Height(), viewer->ImageHeight); y += 3)
            for (int32_t x = 0; x < std::min(c.Width(), viewer->ImageWidth); x += 3) {
                Color want = rendered(ExpectedColor(*viewer, x, y));
                if (SurfacePixel(x, y) != want)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                         << SurfacePixel(x, y) << ", lcms2 gives " << want;
            }
        return ::testing::AssertionSuccess();
    }
    const std::vector<uint8_t> p3 = IccFromCodePoints(12, 13);
    const std::vector<uint8_t> rec2020 = IccFromCodePoints(9, 1);
};

TEST_F(ProfileViewTest, APictureWithAProfileIsShownAsLcmsRendersItForSrgb) {
    for (int bits : {24, 8}) {
        Show(120, 90, bits, 200);
        viewer->Metadata.IccProfile = p3;
        Repaint();
        EXPECT_TRUE(ShowsRendered(p3, {})) << bits << "-bit";
        EXPECT_FALSE(SurfaceShowsPicture()) << "a wide-gamut picture is not shown as its raw pixels";
    }
}

TEST_F(ProfileViewTest, APictureWithoutAProfileIsShownAsItsPixels) {
    Show(120, 90);
    EXPECT_TRUE(SurfaceShowsPicture());
}

TEST_F(ProfileViewTest, TheDisplaysProfileIsFollowed) {
    backend->DisplayProfile = rec2020;
    Show(120, 90);
    EXPECT_TRUE(ShowsRendered({}, rec2020)) << "an untagged picture is sRGB";
    viewer->Metadata.IccProfile = p3;
    Repaint();
    EXPECT_TRUE(ShowsRendered(p3, rec2020));
    // A display profile that cannot be used counts as sRGB.
    backend->DisplayProfile = std::vector<uint8_t>(300, 7);
    Repaint();
    EXPECT_TRUE(ShowsRendered(p3, {}));
}

TEST_F(ProfileViewTest, TheOptionTurnsItOffAndOn) {
    ShowTagged(p3);
    Command(CmColorProfiles);
    Pump();
    EXPECT_EQ(viewer->UseColorProfiles, 0);
    EXPECT_TRUE(SurfaceShowsPicture());
    Command(CmColorProfiles);
    Pump();
    EXPECT_TRUE(ShowsRendered(p3, {}));
}

// The zoomed view draws the picture scaled; what it draws is shown through
// the profile the same way: each pixel is lcms2's rendering of the pixel
// the view shows with the option off.
TEST_F(ProfileViewTest, TheZoomedViewIsShownThroughTheProfileToo) {
    ShowTagged(p3);
    Command(CmZoomIn);
    Pump();
    ASSERT_NE(viewer->ViewScale, 1.0);
    viewer->UseColorProfiles = 0;
    Repaint();
    Rect c = Client();
    std::vector<uint32_t> raw;
    for (int32_t y = 0; y < c.Height(); ++y)
        for (int32_t x = 0; x < c.Width(); ++x) raw.push_back(SurfacePixel(x, y));
    viewer->UseColorProfiles = 1;
    Repaint();
    const Reference rendered(p3, {});
    int differ = 0;
    for (int32_t y = 0; y < c.Height(); y += 5)
        for (int32_t x = 0; x < c.Width(); x += 5) {
            const uint32_t before = raw[size_t(y) * size_t(c.Width()) + size_t(x)];
            ASSERT_EQ(SurfacePixel(x, y), rendered(before)) << x << ", " << y;
            differ += SurfacePixel(x, y) != before;
        }
    EXPECT_GT(differ, 0);
}

}  // namespace

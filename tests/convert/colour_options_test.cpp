// The converter's colour operations: each gives the picture that the
// viewer's own command gives on OK, for both kinds of picture, and they run
// in the order of the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "tests/colour/colour_support.h"

using namespace plat;

namespace orvik_test {
namespace {

// Colours with something for every operation: black, white, the primaries,
// mid-grey and two mixtures.
const std::vector<Rgb> kColours = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                                   {0, 0, 255},   {128, 128, 128}, {10, 20, 30}, {200, 100, 50}};

class ConvertColour : public ViewerTest, public testing::WithParamInterface<int16_t> {
protected:
    int Convert(const std::string& args) {
        std::string cmd = std::string(ORVIK_CONVERT_BIN) + " " + args + " 2>" + Path("err.txt");
        int raw = std::system(cmd.c_str());
        err = ReadText(dir / "err.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The sample written as a BMP of the test's depth.
    std::string Input() {
        PutColours(*viewer, kColours, GetParam(), 4);
        EXPECT_TRUE(WriteBmpFile(Path("in.bmp"), 0));
        viewer->SetOperation(OpIdle);
        return Path("in.bmp");
    }
    void Load(const std::string& path) {
        ASSERT_TRUE(ReadBmpFile(path));
        viewer->SetOperation(OpIdle);
        viewer->HasImage = 1;
    }
    // What the viewer makes of the sample: the dialog's preview under the
    // adjustment run, ended with OK.
    Snapshot ViaTheViewer(const std::function<void()>& previews) {
        Load(Path("in.bmp"));
        backend->DialogScript = [&](TDialog& d) {
            previews();
            d.UserClick(IDOK);
        };
        viewer->RunAdjustment([&] { return std::make_unique<TDialog>(viewer, "TColorBal"); });
        backend->DialogScript = nullptr;
        return Take(*viewer);
    }
    Snapshot ViaTheConverter(const std::string& options) {
        std::string out = Path("out.bmp");
        EXPECT_EQ(Convert(options + " " + Path("in.bmp") + " " + out), 0) << err;
        Load(out);
        return Take(*viewer);
    }
    std::string err;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, ConvertColour, testing::Values(int16_t(8), int16_t(24)),
                         [](const testing::TestParamInfo<int16_t>& p) { return p.param == 8 ? "EightBit" : "TrueColour"; });

TEST_P(ConvertColour, EachOperationIsTheDialogsOk) {
    Input();
    struct Case {
        const char* options;
        std::function<void(TViewerWindow&)> preview;
    } cases[] = {
        {"--balance 40,-300,0", nullptr},   // out of range: refused below
        {"--balance 40,-30,255", [](TViewerWindow& v) { v.ColorBalance(40, -30, 255); }},
        {"--contrast -17", [](TViewerWindow& v) { v.ContrastEnhance(-17); }},
        {"--gamma 55", [](TViewerWindow& v) { v.GammaCorrect(55, 55, 55); }},
        {"--gamma 100,-50,300",
         [](TViewerWindow& v) {
             v.LockRGBGamma = 0;   // the dialog with Lock RGB off
             v.GammaCorrect(100, -50, 300);
         }},
        {"--hsv 200,-100,30", [](TViewerWindow& v) { v.HSVAdjust(200, -100, 30); }},
        {"--ycbcr -20,35,-90", [](TViewerWindow& v) { v.YCbCrAdjust(-20, 35, -90); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        if (!c.preview) {
            EXPECT_EQ(Convert(std::string(c.options) + " " + Path("in.bmp") + " " + Path("out.bmp")), 1);
            EXPECT_NE(err.find("--balance needs R,G,B (each -255 to 255)"), std::string::npos) << err;
            continue;
        }
        viewer->LockRGBGamma = 1;
        Snapshot expected = ViaTheViewer([&] { c.preview(*viewer); });
        Load(Path("in.bmp"));
        EXPECT_NE(Take(*viewer), expected) << "the operation changes the sample";
        EXPECT_EQ(ViaTheConverter(c.options), expected);
    }
}

TEST_P(ConvertColour, OneStepCommandsAndTheOrderOfTheCommandLine) {
    Input();
    // Balance then negative differs from negative then balance; each is
    // what the viewer gives doing the same in that order.
    Load(Path("in.bmp"));
    viewer->ColorBalance(0, 0, 255);
    backend->Answers = {IDYES};
    viewer->CMNegative();
    Snapshot balanceFirst = Take(*viewer);
    Load(Path("in.bmp"));
    backend->Answers = {IDYES};
    viewer->CMNegative();
    viewer->ColorBalance(0, 0, 255);
    Snapshot negativeFirst = Take(*viewer);
    ASSERT_NE(balanceFirst, negativeFirst);
    EXPECT_EQ(ViaTheConverter("--balance 0,0,255 --negative"), balanceFirst);
    EXPECT_EQ(ViaTheConverter("--negative --balance 0,0,255"), negativeFirst);
    EXPECT_EQ(err.find("Confirmation"), std::string::npos) << "the question is not echoed as asked: " << err;

    Load(Path("in.bmp"));
    backend->Answers = {IDYES};
    viewer->CMGrayScale();
    EXPECT_EQ(ViaTheConverter("--grayscale"), Take(*viewer));
    EXPECT_EQ(Colours(*viewer, 3)[2], (Rgb{76, 76, 76}));
}

}  // namespace
}  // namespace orvik_test

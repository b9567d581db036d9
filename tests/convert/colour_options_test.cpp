// The converter's colour operations: each gives the picture that the
// viewer's own dialog gives on OK, its bars at the same positions, for both
// kinds of picture, and they run in the order of the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "resources/command_ids.h"
#include "support/colour_picture.h"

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
    // What the viewer makes of the sample through the dialog of command: its
    // bars dragged to the positions, "&Exec" (when it has one), then OK.
    Snapshot ViaTheDialog(int command, const std::vector<std::pair<int, int>>& bars, int exec) {
        Load(Path("in.bmp"));
        backend->DialogScript = [&](TDialog& d) {
            for (const auto& [bar, position] : bars) d.UserScrollAction(bar, SB_THUMBTRACK, position);
            if (exec) d.UserClick(exec);
            d.UserClick(IDOK);
        };
        plat::SendMessage(viewer, plat::WM_COMMAND, uint64_t(command), 0);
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
        int command;
        std::vector<std::pair<int, int>> bars;   // control id, position
        int exec;
        int16_t lockRGB;
    } cases[] = {
        {"--balance 40,-30,255", CmColorBalance, {{101, 40}, {102, -30}, {103, 255}}, 166, 1},
        {"--contrast -17", CmContrastEnhance, {{104, -17}}, 0, 1},
        {"--gamma 55", CmGammaCorrection, {{158, 55}}, 165, 1},
        {"--gamma 100,-50,300", CmGammaCorrection, {{158, 100}, {159, -50}, {160, 300}}, 165, 0},
        {"--hsv 200,-100,30", CmHSVAdjust, {{106, 200}, {107, -100}, {108, 30}}, 118, 1},
        {"--ycbcr -20,35,-90", CmYCbCrAdjust, {{167, -20}, {168, 35}, {169, -90}}, 173, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        viewer->LockRGBGamma = c.lockRGB;
        Snapshot expected = ViaTheDialog(c.command, c.bars, c.exec);
        Load(Path("in.bmp"));
        EXPECT_NE(Take(*viewer), expected) << "the dialog changed the sample";
        EXPECT_EQ(ViaTheConverter(c.options), expected);
    }
    EXPECT_EQ(Convert(std::string("--balance 40,-300,0 ") + Path("in.bmp") + " " + Path("out.bmp")), 1);
    EXPECT_NE(err.find("--balance needs R,G,B (each -255 to 255)"), std::string::npos) << err;
    EXPECT_EQ(Convert(std::string("--hsv 1,2 ") + Path("in.bmp") + " " + Path("out.bmp")), 1);
    EXPECT_NE(err.find("--hsv needs H,S,V (-359 to 359, -255 to 255, -255 to 255)"), std::string::npos) << err;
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

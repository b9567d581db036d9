// The converter's curves: --curve fills the three channels' curve from one
// f(x) (the dialog's Lock RGB), --curve-r/-g/-b one channel's, each with a
// sample per level; they take their place in the command line's order, and
// an expression that fails stops everything with the evaluator's message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "formats/bmp.h"
#include "support/colour_picture.h"

namespace orvik_test {
namespace {

const std::vector<Rgb> kColours = {{0, 0, 0},   {255, 255, 255}, {1, 2, 3},     {127, 128, 129},
                                   {10, 20, 30}, {200, 100, 50},  {254, 253, 252}, {64, 99, 160}};

class ConvertCurves : public ViewerTest, public testing::WithParamInterface<int16_t> {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        PutColours(*viewer, kColours, GetParam(), 4);
        ASSERT_TRUE(WriteBmpFile(Path("in.bmp"), 0));
        viewer->SetOperation(OpIdle);
    }
    int Convert(const std::string& options) {
        std::filesystem::remove(Path("out.bmp"));
        std::string cmd = std::string(ORVIK_CONVERT_BIN) + " " + options + " " + Path("in.bmp") + " " +
                          Path("out.bmp") + " 2>" + Path("err.txt");
        int raw = std::system(cmd.c_str());
        err = ReadText(dir / "err.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The colours of the picture the options make.
    std::vector<Rgb> Converted(const std::string& options) {
        EXPECT_EQ(Convert(options), 0) << options << ": " << err;
        EXPECT_TRUE(ReadBmpFile(Path("out.bmp")));
        viewer->SetOperation(OpIdle);
        EXPECT_EQ(viewer->HasColorTable, GetParam() == 8) << "the kind of picture stays";
        return Colours(*viewer, int32_t(kColours.size()));
    }
    // Every colour through one function per channel.
    static std::vector<Rgb> Mapped(const std::function<int(int channel, int level)>& f) {
        std::vector<Rgb> out;
        for (const Rgb& c : kColours) out.push_back({uint8_t(f(0, c.r)), uint8_t(f(1, c.g)), uint8_t(f(2, c.b))});
        return out;
    }
    std::string err;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, ConvertCurves, testing::Values(int16_t(8), int16_t(24)),
                         [](const testing::TestParamInfo<int16_t>& p) { return p.param == 8 ? "EightBit" : "TrueColour"; });

TEST_P(ConvertCurves, EachLevelGoesThroughTheFunctionOfItsChannel) {
    EXPECT_EQ(Converted("--curve x"), kColours) << "with a sample per level, x keeps every level";
    EXPECT_EQ(Converted("--curve '1 - x'"), Mapped([](int, int v) { return v == 0 ? 255 : 256 - v; }))
        << "f(0) = 1 is held to 255";
    EXPECT_EQ(Converted("--curve-r 'x^2'"), Mapped([](int c, int v) { return c == 0 ? v * v / 256 : v; }));
    EXPECT_EQ(Converted("--curve-g 0.5 --curve-b 300"), Mapped([](int c, int v) { return c == 1 ? 128 : c == 2 ? 255 : v; }));
    EXPECT_EQ(Converted("--curve-b -1"), Mapped([](int c, int v) { return c == 2 ? 0 : v; })) << "-1 is held to 0";
}

TEST_P(ConvertCurves, CurvesRunInTheirPlaceAmongTheOtherOperations) {
    EXPECT_EQ(Converted("--curve-r 0 --balance 10,0,0"), Mapped([](int c, int v) { return c == 0 ? 10 : v; }));
    EXPECT_EQ(Converted("--balance 10,0,0 --curve-r 0"), Mapped([](int c, int v) { return c == 0 ? 0 : v; }));
}

TEST_P(ConvertCurves, AnExpressionThatFailsIsAUsageErrorWithTheEvaluatorsMessage) {
    struct Case {
        const char* option;
        const char* message;
    } cases[] = {
        {"--curve y", "--curve y: Undefined Variable"},
        {"--curve-g 'sin x'", "--curve-g sin x: Open Parenthesis expected"},
        {"--curve-b '(x'", "--curve-b (x: Unbalanced Parenthesis"},
        {"--curve 'Ln(x)'", "--curve Ln(x): Execution Error (at x = 0/256)"},
        {"--curve-r '1/(x-0.5)'", "--curve-r 1/(x-0.5): Division by Zero (at x = 128/256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // The expression is refused before anything is loaded: the input
        // named after it is not even looked at.
        EXPECT_EQ(Convert(std::string("--negative ") + c.option), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Path("out.bmp")));
    }
}

}  // namespace
}  // namespace orvik_test

// The interactive RGB curves through their command, on the headless
// backend: the dialog driven through its controls and mouse messages as a
// user's actions reach it, its curve area read back pixel by pixel, the
// mapping function's input dialog answered as a user answers it, and the
// picture read after "&Exec", OK and Cancel.
#include <cmath>
#include <deque>
#include <optional>

#include "dialogs_support.h"
#include "ops/color_maps.h"
#include "resources/command_ids.h"
#include "shell/dialogs/icontrast.h"
#include "support/colour_picture.h"

using namespace plat;

namespace orvik_test {
namespace {

enum : int {
    kExec = 187, kNone = 188, kIncreasing = 189, kDecreasing = 190, kArea = 192,
    kRed = 193, kGreen = 194, kBlue = 195, kLock = 196, kFunction = 197,
};
constexpr Color kWhite = 0xFFFFFF, kBlack = 0x000000;

// Odd and even levels in every channel.
const std::vector<Rgb> kSample = {{1, 3, 5}, {255, 254, 128}, {0, 127, 200}, {10, 21, 30}, {99, 100, 101}, {64, 65, 66}};

std::vector<uint8_t> Identity() {
    std::vector<uint8_t> c(128);
    for (int j = 0; j < 128; ++j) c[size_t(j)] = uint8_t(2 * j);
    return c;
}

class CurvesDialog : public DialogsTest, public testing::WithParamInterface<int16_t> {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        PutColours(*viewer, kSample, GetParam(), 3);
        before = Take(*viewer);
    }
    std::vector<Rgb> Now() const { return Colours(*viewer, int32_t(kSample.size())); }
    // Every colour of the sample through one function per channel.
    template <class F>
    std::vector<Rgb> Mapped(F f) const {
        std::vector<Rgb> out;
        for (const Rgb& c : kSample) out.push_back({uint8_t(f(0, c.r)), uint8_t(f(1, c.g)), uint8_t(f(2, c.b))});
        return out;
    }

    // Runs Interactive RGB with script acting on its dialog. The mapping
    // function's input dialog takes the next of `typed` (a text typed and
    // OK; nullopt: Cancel) and notes what it showed.
    std::string Run(std::function<void(TIContrast&)> script) {
        size_t before = backend->DialogsShown.size();
        backend->DialogScript = [&](TDialog& d) {
            if (d.Template()->Name == kInputDialogResource) {
                Asked asked{d.Caption, Text(d, kInputPromptId), Text(d, kInputEditId), outer_->IsWindowEnabled()};
                asks.push_back(asked);
                ASSERT_FALSE(typed.empty()) << "an input dialog nobody expected";
                std::optional<std::string> answer = typed.front();
                typed.pop_front();
                if (!answer) return d.UserClick(IDCANCEL);
                d.UserSetText(kInputEditId, *answer);
                d.UserClick(IDOK);
                return;
            }
            outer_ = &d;
            auto* curves = dynamic_cast<TIContrast*>(&d);
            ASSERT_NE(curves, nullptr);
            script(*curves);
        };
        Command(CmInteractiveRGB);
        backend->DialogScript = nullptr;
        return backend->DialogsShown.size() > before ? backend->DialogsShown[before] : std::string();
    }
    // A mouse message at a point of the curve area.
    static void Mouse(TDialog& d, uint32_t msg, int x, int y) {
        const Rect& a = d.Control(kArea)->Pixels;
        d.UserMouse(msg, {a.left + x, a.top + y}, msg == WM_LBUTTONUP ? 0u : uint32_t(MK_LBUTTON));
    }
    static std::vector<uint8_t> CurveOf(const TIContrast& d, int channel) {
        return std::vector<uint8_t>(d.Curve(channel), d.Curve(channel) + d.Samples());
    }
    static Color AreaPixel(TDialog& d, int x, int y) { return d.Control(kArea)->GetSurface().Pixel(x, y); }
    // The function typed through "&Function...".
    void Function(TIContrast& d, std::optional<std::string> text) {
        typed.push_back(std::move(text));
        d.UserClick(kFunction);
        EXPECT_TRUE(typed.empty());
    }
    // The radio buttons of the orders and channels that are checked.
    static std::vector<int> Checks(TDialog& d) {
        std::vector<int> on;
        for (int id : {kNone, kIncreasing, kDecreasing, kRed, kGreen, kBlue, kLock})
            if (Checked(d, id)) on.push_back(id);
        return on;
    }

    struct Asked {
        std::string caption, prompt, text;
        bool ownerEnabled;
    };
    std::deque<std::optional<std::string>> typed;
    std::vector<Asked> asks;
    TDialog* outer_ = nullptr;
    Snapshot before;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, CurvesDialog, testing::Values(int16_t(8), int16_t(24)),
                         [](const testing::TestParamInfo<int16_t>& p) { return p.param == 8 ? "EightBit" : "TrueColour"; });

TEST_P(CurvesDialog, OpensWithIdentityCurvesIncreasingRedAndLockOnAndDrawsThemOnWhite) {
    EXPECT_EQ(Run([&](TIContrast& d) {
                  EXPECT_EQ(d.Caption, "Interactive RGB Control Panel");
                  EXPECT_EQ(Checks(d), (std::vector<int>{kIncreasing, kRed, kLock}));
                  EXPECT_EQ(d.Samples(), 128) << "one sample per pixel of the area's width";
                  for (int c = 0; c < 3; ++c) {
                      EXPECT_EQ(CurveOf(d, c), Identity());
                      EXPECT_EQ(d.Order(c), 1);
                  }
                  EXPECT_EQ(d.SelectedChannel(), 0);
                  EXPECT_EQ(d.FunctionText(), "");
                  // Painted as it appeared: white, the axes through the
                  // middle, the identity from the lower left corner up to
                  // (but not into) the upper right one.
                  EXPECT_EQ(AreaPixel(d, 5, 10), kWhite);
                  EXPECT_EQ(AreaPixel(d, 100, 90), kWhite);
                  EXPECT_EQ(AreaPixel(d, 5, 64), kBlack);
                  EXPECT_EQ(AreaPixel(d, 127, 64), kBlack);
                  EXPECT_EQ(AreaPixel(d, 64, 5), kBlack);
                  EXPECT_EQ(AreaPixel(d, 64, 127), kBlack);
                  for (int i : {0, 10, 50, 126}) EXPECT_EQ(AreaPixel(d, i, 127 - i), kBlack) << i;
                  EXPECT_EQ(AreaPixel(d, 127, 0), kWhite) << "a line leaves out its end point";
                  d.UserClick(IDOK);
              }),
              "TIContrast");
    EXPECT_EQ(Take(*viewer), before) << "OK without Exec keeps the picture as it was";
}

TEST_P(CurvesDialog, ExecWithTheIdentityOf128SamplesDropsOddLevelsAndCancelRestores) {
    auto even = [](int, int v) { return 2 * (v / 2); };
    Run([&](TIContrast& d) {
        d.UserClick(kExec);
        EXPECT_EQ(Now(), Mapped(even));
        for (int a = 0; a < 256; ++a) ASSERT_EQ(GreenMap[a], 2 * (a / 2)) << a;
        d.UserClick(kExec);
        EXPECT_EQ(Now(), Mapped(even)) << "Exec twice is Exec once";
        d.UserClick(IDCANCEL);
    });
    EXPECT_EQ(Take(*viewer), before);
    EXPECT_EQ(viewer->BackupBits, nullptr);

    Run([&](TIContrast& d) {
        d.UserClick(kExec);
        Snapshot executed = Take(*viewer);
        Mouse(d, WM_LBUTTONDOWN, 20, 0);
        Mouse(d, WM_LBUTTONUP, 20, 0);
        EXPECT_EQ(Take(*viewer), executed) << "drawing alone does not change the picture";
        d.UserClick(IDOK);
    });
    EXPECT_EQ(Now(), Mapped(even)) << "OK keeps what the last Exec left";
    EXPECT_EQ(viewer->BackupBits, nullptr);
}

// A fast drag is reported at a few places only: the samples between two of
// them take the line that joins them, with no comb of old levels between.
TEST_P(CurvesDialog, AFastDragJoinsThePlacesThePointerWasReported) {
    Run([&](TIContrast& d) {
        d.UserClick(kNone);
        // Pixel (10, 127): sample 10, level 0; pixel (50, 63): sample 50,
        // level (64 x 256) / 128 = 128; then back to (30, 127), level 0.
        Mouse(d, WM_LBUTTONDOWN, 10, 127);
        Mouse(d, WM_MOUSEMOVE, 50, 63);
        Mouse(d, WM_MOUSEMOVE, 30, 127);
        Mouse(d, WM_LBUTTONUP, 30, 127);
        std::vector<uint8_t> curve = CurveOf(d, 0);
        EXPECT_EQ(curve[10], 0);
        EXPECT_EQ(curve[50], 128);
        EXPECT_EQ(curve[30], 0);
        for (int j = 31; j < 50; ++j) EXPECT_NEAR(curve[size_t(j)], (j - 30) * 128.0 / 20, 1) << j;
        for (int j = 11; j < 30; ++j) EXPECT_NEAR(curve[size_t(j)], (j - 10) * 128.0 / 40, 1) << j;   // the first line
        EXPECT_EQ(curve[51], Identity()[51]) << "nothing beyond the drag";
        EXPECT_EQ(curve[9], Identity()[9]);
        d.UserClick(IDCANCEL);
    });
}

TEST_P(CurvesDialog, TheMouseDrawsWhileTheButtonIsDownInsideTheArea) {
    Run([&](TIContrast& d) {
        // Pixel (40, 27): sample 40, level (100 × 256) / 128 = 200. With
        // Increasing the samples after it below 200 rise to it.
        Mouse(d, WM_LBUTTONDOWN, 40, 27);
        EXPECT_TRUE(d.Drawing());
        EXPECT_TRUE(d.HasCapture());
        std::vector<uint8_t> want = Identity();
        for (int j = 40; j <= 100; ++j) want[size_t(j)] = 200;
        EXPECT_EQ(CurveOf(d, 0), want);
        EXPECT_EQ(AreaPixel(d, 70, 127 - 100), kBlack) << "the curve shows the new level";
        EXPECT_EQ(AreaPixel(d, 70, 127 - 70), kWhite) << "and no longer the old one";

        // Moving to the bottom row at sample 41: level 0, and everything
        // before it falls to 0.
        Mouse(d, WM_MOUSEMOVE, 41, 127);
        for (int j = 0; j <= 41; ++j) want[size_t(j)] = 0;
        EXPECT_EQ(CurveOf(d, 0), want);
        EXPECT_EQ(AreaPixel(d, 20, 127), kBlack);
        EXPECT_EQ(AreaPixel(d, 20, 107), kWhite);

        // Out of the area (the dialog still has the pointer): drawing
        // stops and the capture goes; coming back with the button down
        // draws nothing.
        Mouse(d, WM_MOUSEMOVE, 128, 60);
        EXPECT_FALSE(d.Drawing());
        EXPECT_FALSE(d.HasCapture());
        Mouse(d, WM_MOUSEMOVE, 60, 0);
        EXPECT_EQ(CurveOf(d, 0), want);
        Mouse(d, WM_LBUTTONUP, 60, 0);

        // A press outside the area draws nothing and takes no capture.
        Mouse(d, WM_LBUTTONDOWN, -3, 10);
        EXPECT_FALSE(d.Drawing());
        EXPECT_FALSE(d.HasCapture());
        Mouse(d, WM_MOUSEMOVE, 10, 10);
        Mouse(d, WM_LBUTTONUP, 10, 10);
        EXPECT_EQ(CurveOf(d, 0), want);

        // With the capture, the pointer leaving the whole dialog still
        // reaches it and ends the drawing; the button comes up far away.
        Mouse(d, WM_LBUTTONDOWN, 10, 10);
        EXPECT_TRUE(d.HasCapture());
        d.UserMouse(WM_MOUSEMOVE, {-40, 500}, MK_LBUTTON);
        EXPECT_FALSE(d.Drawing());
        EXPECT_FALSE(d.HasCapture());
        d.UserMouse(WM_LBUTTONUP, {-40, 500});
        d.UserClick(IDCANCEL);
    });
}

TEST_P(CurvesDialog, WithoutAnOrderADragSetsOnlyTheSamplesAlongThePointersPath) {
    Run([&](TIContrast& d) {
        d.UserClick(kNone);
        EXPECT_EQ(Checks(d), (std::vector<int>{kNone, kRed, kLock}));
        EXPECT_EQ(d.Order(0), 0);
        Mouse(d, WM_LBUTTONDOWN, 10, 127);
        Mouse(d, WM_MOUSEMOVE, 30, 0);   // a quick move: 11 to 29 on the line between
        Mouse(d, WM_MOUSEMOVE, 31, 64);
        Mouse(d, WM_LBUTTONUP, 31, 64);
        std::vector<uint8_t> want = Identity();
        want[10] = 0, want[30] = 254, want[31] = 126;
        for (int j = 11; j < 30; ++j) want[size_t(j)] = uint8_t(std::lround(254.0 * (j - 10) / 20));
        EXPECT_EQ(CurveOf(d, 0), want);

        // Increasing now: from the first sample on, nothing may fall, so
        // the dip at 10 (and 11, on the line up from it) rises to sample 9
        // and everything after 30 to 254.
        d.UserClick(kIncreasing);
        EXPECT_EQ(d.Order(0), 1);
        want[10] = want[11] = 18;
        for (int j = 31; j < 128; ++j) want[size_t(j)] = 254;
        EXPECT_EQ(CurveOf(d, 0), want);
        // Decreasing from the last sample: everything rises to its level.
        d.UserClick(kDecreasing);
        EXPECT_EQ(Checks(d), (std::vector<int>{kDecreasing, kRed, kLock}));
        EXPECT_EQ(CurveOf(d, 0), std::vector<uint8_t>(128, 254));
        d.UserClick(IDCANCEL);
    });
}

TEST_P(CurvesDialog, IncreasingOrderPushesTheOtherSamplesAwayFromTheOneSet) {
    Run([&](TIContrast& d) {
        d.SetPoint(50, 0);
        std::vector<uint8_t> want = Identity();
        for (int j = 0; j <= 50; ++j) want[size_t(j)] = 0;
        EXPECT_EQ(CurveOf(d, 0), want) << "0 lowers every earlier sample and nothing after";
        d.SetPoint(90, 255);
        for (int j = 90; j < 128; ++j) want[size_t(j)] = 255;
        EXPECT_EQ(CurveOf(d, 0), want) << "255 raises every later sample and nothing before";
        d.UserClick(IDCANCEL);
    });
}

TEST_P(CurvesDialog, LockRGBCopiesTheCurveBeingLeftWithItsOrderWhenTheChannelChanges) {
    Run([&](TIContrast& d) {
        d.UserClick(kNone);
        d.SetPoint(5, 250);
        std::vector<uint8_t> red = CurveOf(d, 0);
        d.UserClick(kGreen);
        EXPECT_EQ(d.SelectedChannel(), 1);
        EXPECT_EQ(Checks(d), (std::vector<int>{kNone, kGreen, kLock})) << "green's order, copied from red";
        EXPECT_EQ(CurveOf(d, 1), red);
        EXPECT_EQ(CurveOf(d, 2), red);
        EXPECT_EQ(d.Order(1), 0);
        EXPECT_EQ(d.Order(2), 0);

        // Lock off: each channel keeps its own curve from now on.
        d.UserClick(kLock);
        EXPECT_EQ(Checked(d, kLock), BF_UNCHECKED);
        d.UserClick(kIncreasing);
        d.SetPoint(100, 10);
        std::vector<uint8_t> green = CurveOf(d, 1);
        EXPECT_NE(green, red);
        d.UserClick(kBlue);
        EXPECT_EQ(Checks(d), (std::vector<int>{kNone, kBlue}));
        EXPECT_EQ(CurveOf(d, 2), red) << "nothing copied without Lock RGB";
        d.SetPoint(0, 40);   // None: only this sample

        // Exec: each channel through its own curve.
        d.UserClick(kExec);
        EXPECT_EQ(Now(), Mapped([&](int c, int v) {
                      const std::vector<uint8_t>& curve = c == 0 ? red : c == 1 ? green : CurveOf(d, 2);
                      return curve[size_t(v / 2)];
                  }));
        // Lock on again copies the selected (blue) curve to the others at once.
        d.UserClick(kLock);
        EXPECT_EQ(CurveOf(d, 0), CurveOf(d, 2));
        EXPECT_EQ(CurveOf(d, 1), CurveOf(d, 2));
        d.UserClick(IDOK);
    });
    EXPECT_NE(Take(*viewer), before);
}

TEST_P(CurvesDialog, AMappingFunctionFillsTheCurveAndSetsTheOrderToNone) {
    Run([&](TIContrast& d) {
        Function(d, "1 - x");
        ASSERT_EQ(asks.size(), 1u);
        EXPECT_EQ(asks[0].caption, "Mapping Function");
        EXPECT_EQ(asks[0].prompt, "Type an expression for f (x), x and f(x) in [0..1]:");
        EXPECT_EQ(asks[0].text, "");
        EXPECT_FALSE(asks[0].ownerEnabled) << "the dialog is disabled while the question is up";
        EXPECT_TRUE(d.IsWindowEnabled());
        EXPECT_EQ(Checks(d), (std::vector<int>{kNone, kRed, kLock}));
        std::vector<uint8_t> c = CurveOf(d, 0);
        EXPECT_EQ(c[0], 255) << "256 held to 255";
        EXPECT_EQ(c[1], 254);
        EXPECT_EQ(c[127], 2);
        EXPECT_EQ(AreaPixel(d, 1, 127 - (254 * 128) / 256), kBlack) << "the curve drawn";
        EXPECT_TRUE(backend->Prompts.empty());

        d.UserClick(kExec);
        EXPECT_EQ(Now(), Mapped([](int, int v) { return std::min(255, 256 - 2 * (v / 2)); }));

        // The text comes back without its blanks; 300 fills 255, -1 fills 0.
        Function(d, "300");
        EXPECT_EQ(asks[1].text, "1-x");
        EXPECT_EQ(CurveOf(d, 0), std::vector<uint8_t>(128, 255));
        Function(d, "-1");
        EXPECT_EQ(CurveOf(d, 0), std::vector<uint8_t>(128, 0));
        Function(d, "x");
        EXPECT_EQ(CurveOf(d, 0), Identity()) << "x is the identity again";

        // Cancelled: nothing changes, not even the order.
        d.UserClick(kIncreasing);
        Function(d, std::nullopt);
        EXPECT_EQ(Checks(d), (std::vector<int>{kIncreasing, kRed, kLock}));
        EXPECT_EQ(CurveOf(d, 0), Identity());
        d.UserClick(IDOK);
    });
    EXPECT_EQ(Now(), Mapped([](int, int v) { return std::min(255, 256 - 2 * (v / 2)); }));
}

TEST_P(CurvesDialog, AnErroneousFunctionLeavesTheCurveShowsTheMessageAndStillSetsNone) {
    Run([&](TIContrast& d) {
        d.SetPoint(3, 100);
        const std::vector<uint8_t> drawn = CurveOf(d, 0);
        bool enabledDuringBox = true;
        backend->OnPrompt = [&](const PromptRecord&) { enabledDuringBox = d.IsWindowEnabled(); };
        struct Case {
            const char* text;
            const char* message;
        } cases[] = {
            {"y", "Undefined Variable"},   // compiling fails
            {"Ln(x)", "Execution Error"},  // the first sample fails
            {"sin x", "Open Parenthesis expected"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            d.UserClick(kIncreasing);
            backend->Prompts.clear();
            Function(d, c.text);
            ASSERT_EQ(backend->Prompts.size(), 1u);
            EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
            EXPECT_EQ(backend->Prompts[0].Text, c.message);
            EXPECT_FALSE(enabledDuringBox);
            EXPECT_TRUE(d.IsWindowEnabled());
            EXPECT_EQ(CurveOf(d, 0), drawn);
            EXPECT_EQ(Checks(d), (std::vector<int>{kNone, kRed, kLock}));
        }
        // A failure part way: the samples before it are the function's.
        Function(d, "1/(x-0.5)");
        EXPECT_EQ(backend->Prompts.back().Text, "Division by Zero");
        std::vector<uint8_t> partly = drawn;
        for (int j = 0; j < 64; ++j) partly[size_t(j)] = 0;
        EXPECT_EQ(CurveOf(d, 0), partly);
        backend->OnPrompt = nullptr;
        d.UserClick(IDCANCEL);
    });
    EXPECT_EQ(Take(*viewer), before);
}

}  // namespace
}  // namespace orvik_test

// The colour-adjustment dialogs through their commands and controls: their
// set-up, which control previews when for each kind of picture, OK keeping
// and Cancel restoring, "&Updt", and the settings they change at once.
#include "dialogs_support.h"
#include "ops/ycbcr.h"
#include "resources/command_ids.h"
#include "support/colour_picture.h"

using namespace plat;

namespace orvik_test {
namespace {

// The tests read results back by index into this list, so its order matters: 0 is black, 1 pure
// red, 2 the grey 64, 3 and 4 have three different channels each, 5 is white. Black and white show
// what happens at the ends of the range. Reordering or inserting entries breaks the expectations
// on Now()[n].
const std::vector<Rgb> kSample = {{0, 0, 0}, {255, 0, 0}, {64, 64, 64}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}};

// Puts the sample into the viewer as an 8-bit or a 24-bit picture, according to the test
// parameter, and takes a snapshot before any dialog opens. Tests then run a dialog through
// RunDialog and compare the picture, inside the script and after it closes, with that snapshot or
// with single sample colours.
class ColourDialogs : public DialogsTest, public testing::WithParamInterface<int16_t> {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        PutColours(*viewer, kSample, GetParam(), 3);
        before = Take(*viewer);
    }
    bool EightBit() const { return GetParam() == 8; }
    std::vector<Rgb> Now() const { return Colours(*viewer, int32_t(kSample.size())); }
    // Compares with the snapshot from SetUp, so a test that puts the colours again or keeps a
    // result with OK has to take its own snapshot for later comparisons.
    bool Unchanged() const { return Take(*viewer) == before; }
    // A whole drag of the thumb to a position: every step, then the end.
    static void Drag(TDialog& d, int bar, int to) { d.UserScrollAction(bar, SB_THUMBTRACK, to); }

    Snapshot before;
};

// Each TEST_P below runs twice, once per bit depth. Where the two differ, the expectation branches
// on EightBit().
INSTANTIATE_TEST_SUITE_P(BothKinds, ColourDialogs, testing::Values(int16_t(8), int16_t(24)),
                         [](const testing::TestParamInfo<int16_t>& p) { return p.param == 8 ? "EightBit" : "TrueColour"; });

// ---- Color Balance -------------------------------------------------------------------

TEST_P(ColourDialogs, ColorBalancePreviewsEightBitAtTheEndOfAnActionAndTrueColourOnExec) {
    // The bars 101 to 103 go with the labels 122 to 124. UserScroll sends a single step without
    // the end of the action, which lets the test look at the picture between the two; 166 is the
    // Exec button.
    EXPECT_EQ(RunDialog(CmColorBalance, [&](TDialog& d) {
                  EXPECT_EQ(d.Caption, "Color Balance");
                  for (int bar : {101, 102, 103}) {
                      EXPECT_EQ(d.Control(bar)->RangeMin, -255);
                      EXPECT_EQ(d.Control(bar)->RangeMax, 255);
                      EXPECT_EQ(Position(d, bar), 0);
                  }
                  for (int label : {122, 123, 124}) EXPECT_EQ(Text(d, label), "0");
                  d.UserScroll(101, SB_THUMBTRACK, 255);
                  EXPECT_EQ(Text(d, 122), "255");
                  EXPECT_TRUE(Unchanged()) << "a step of the action does not preview";
                  d.UserScroll(101, SB_ENDSCROLL);
                  // Reads as "unchanged exactly when the picture is not 8-bit", so one line checks
                  // both kinds: the 8-bit picture must have changed and the 24-bit one must not.
                  EXPECT_EQ(Unchanged(), !EightBit()) << "the end of the action previews 8-bit pictures only";
                  d.UserClick(166);
                  // Only the red bar has moved, so 10 + 255 is held to 255 while green 20 and blue
                  // 30 stay.
                  EXPECT_EQ(Now()[3], (Rgb{255, 20, 30}));
                  Snapshot once = Take(*viewer);
                  d.UserClick(166);
                  EXPECT_EQ(Take(*viewer), once) << "Exec twice is Exec once";
                  Drag(d, 101, -255);
                  d.UserClick(166);
                  EXPECT_EQ(Now()[4], (Rgb{0, 100, 50})) << "from the backup, not from the last preview";
                  d.UserClick(IDOK);
              }),
              "TColorBal");
    // What OK kept is the last Exec, with red at -255: pure red falls to black and white loses its
    // red, giving (0, 255, 255).
    EXPECT_EQ(Now()[1], (Rgb{0, 0, 0}));
    EXPECT_EQ(Now()[5], (Rgb{0, 255, 255}));
    // The backup is there only while the dialog is open; OK has to release it too, not only
    // Cancel.
    EXPECT_EQ(viewer->BackupBits, nullptr);
}

TEST_P(ColourDialogs, CancelRestoresEveryByteAfterSeveralPreviews) {
    // Each script must leave a visible preview for both kinds of picture. The scripts therefore
    // end with the dialog's Exec button, except for contrast, which has none and previews at the
    // end of each drag.
    const std::vector<std::pair<int, std::function<void(TDialog&)>>> runs = {
        {CmColorBalance, [](TDialog& d) { Drag(d, 102, 90), d.UserClick(166); }},
        {CmContrastEnhance, [](TDialog& d) { Drag(d, 104, 40), Drag(d, 104, -30); }},
        {CmGammaCorrection, [](TDialog& d) { Drag(d, 158, 100), d.UserClick(165); }},
        {CmHSVAdjust, [](TDialog& d) { Drag(d, 106, 120), d.UserClick(118); }},
        {CmYCbCrAdjust, [](TDialog& d) { Drag(d, 167, 70), d.UserClick(173); }},
    };
    for (const auto& [command, script] : runs) {
        SCOPED_TRACE(command);
        RunDialog(command, [&](TDialog& d) {
            script(d);
            EXPECT_FALSE(Unchanged()) << "previewed";
            d.UserClick(IDCANCEL);
        });
        EXPECT_TRUE(Unchanged());
        EXPECT_EQ(viewer->BackupBits, nullptr);
        // The same command again on the restored picture, closed by Escape this time. The run also
        // shows that a cancelled dialog can be opened anew.
        RunDialog(command, [&](TDialog& d) {
            script(d);
            d.UserPressEscape();
        });
        EXPECT_TRUE(Unchanged()) << "Escape is Cancel";
    }
}

// ---- Contrast ----------------------------------------------------------------------

TEST_P(ColourDialogs, ContrastPreviewsAtTheEndOfEveryActionForBothKinds) {
    RunDialog(CmContrastEnhance, [&](TDialog& d) {
        EXPECT_EQ(d.Caption, "Contrast Enhancement");
        EXPECT_EQ(d.Control(104)->RangeMin, -64);
        EXPECT_EQ(d.Control(104)->RangeMax, 64);
        for (auto& control : d.Controls()) EXPECT_NE(control->Text, "&Exec") << "no Exec button";
        d.UserScroll(104, SB_THUMBTRACK, -64);
        EXPECT_EQ(Text(d, 105), "-64");
        EXPECT_TRUE(Unchanged());
        d.UserScroll(104, SB_ENDSCROLL);
        // At -64 the contrast is gone: every sample colour, black and white included, becomes the
        // middle grey 128.
        for (const Rgb& c : Now()) EXPECT_EQ(c, (Rgb{128, 128, 128}));
        // The preview before this one turned everything into 128, which holds no trace of the
        // original colours. Getting them back at level 0 is possible only if the preview starts
        // from the backup.
        Drag(d, 104, 0);
        EXPECT_TRUE(Unchanged()) << "level 0 is the picture as it was";
        Drag(d, 104, 64);
        // At 64 each channel goes to one end of the range: 64 becomes 0, and in (200, 100, 50) the
        // 200 becomes 255 while 100 and 50 become 0.
        EXPECT_EQ(Now()[2], (Rgb{0, 0, 0}));
        EXPECT_EQ(Now()[4], (Rgb{255, 0, 0}));
        d.UserClick(IDOK);
    });
    EXPECT_EQ(Now()[4], (Rgb{255, 0, 0}));
}

// ---- Gamma --------------------------------------------------------------------------

TEST_P(ColourDialogs, GammaWithLockRGBMovesAllBarsAndPreviews) {
    // Set before the dialog opens, because the check box 164 takes its first state from this
    // setting.
    viewer->LockRGBGamma = 1;
    RunDialog(CmGammaCorrection, [&](TDialog& d) {
        EXPECT_EQ(d.Caption, "Gamma Correction");
        EXPECT_EQ(Checked(d, 164), BF_CHECKED);
        for (int bar : {158, 159, 160}) {
            EXPECT_EQ(d.Control(bar)->RangeMin, -99);
            EXPECT_EQ(d.Control(bar)->RangeMax, 300);
        }
        Drag(d, 159, 100);
        for (int bar : {158, 159, 160}) EXPECT_EQ(Position(d, bar), 100);
        for (int label : {161, 162, 163}) EXPECT_EQ(Text(d, label), "100");
        // The green bar alone was dragged, yet all three channels change. The value is 255 × (64 /
        // 255)^(1/2), about 127.7, rounded to 128. No Exec is clicked here, so with the lock on
        // the 24-bit picture previews at the end of the drag as well.
        EXPECT_EQ(Now()[2], (Rgb{128, 128, 128})) << "gamma 2 maps 64 to 128, for both kinds";
        d.UserClick(IDOK);
    });
    EXPECT_EQ(Now()[2], (Rgb{128, 128, 128}));
}

TEST_P(ColourDialogs, GammaWithoutLockPreviewsEightBitOnlyAndLockTakesTheRedBar) {
    viewer->LockRGBGamma = 0;
    RunDialog(CmGammaCorrection, [&](TDialog& d) {
        EXPECT_EQ(Checked(d, 164), BF_UNCHECKED);
        Drag(d, 158, 100);
        Drag(d, 160, 300);
        EXPECT_EQ(Position(d, 159), 0) << "the bars move alone";
        EXPECT_EQ(Unchanged(), !EightBit());
        d.UserClick(165);
        // Each channel has its own gamma: red at 100 is gamma 2 and gives 128, green at 0 is gamma
        // 1 and keeps 64, blue at 300 is gamma 4 and gives 255 × (64 / 255)^(1/4), about 180.
        EXPECT_EQ(Now()[2], (Rgb{128, 64, 180}));
        // Lock RGB on: the setting flips at once and every bar takes red's position.
        d.UserClick(164);
        EXPECT_EQ(viewer->LockRGBGamma, 1);
        EXPECT_EQ(Checked(d, 164), BF_CHECKED);
        for (int bar : {158, 159, 160}) EXPECT_EQ(Position(d, bar), 100);
        EXPECT_EQ(Now()[2], EightBit() ? (Rgb{128, 128, 128}) : (Rgb{128, 64, 180}))
            << "8-bit pictures preview the lock at once";
        d.UserClick(164);
        EXPECT_EQ(viewer->LockRGBGamma, 0);
        d.UserClick(IDCANCEL);
    });
    // Cancel restores the picture only. The lock was switched on and off again inside the dialog,
    // and the setting keeps that last state.
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(viewer->LockRGBGamma, 0) << "the setting stays as the dialog left it";
}

// ---- HSV ------------------------------------------------------------------------------

TEST_P(ColourDialogs, HSVSetUpPreviewsNothingAndEightBitFollowsEveryStep) {
    viewer->ProportSat = 1;
    viewer->ProportVal = 0;
    RunDialog(CmHSVAdjust, [&](TDialog& d) {
        EXPECT_EQ(d.Caption, "HSV Adjust");
        EXPECT_EQ(Checked(d, 121), BF_CHECKED);
        EXPECT_EQ(Checked(d, 120), BF_UNCHECKED);
        EXPECT_EQ(d.Control(106)->RangeMin, -359);
        EXPECT_EQ(d.Control(106)->RangeMax, 359);
        EXPECT_EQ(d.Control(107)->RangeMin, -255);
        EXPECT_EQ(d.Control(108)->RangeMax, 255);
        for (int label : {109, 110, 111}) EXPECT_EQ(Text(d, label), "0");
        // Offsets of 0 still turn red into (255, 1, 1): nothing has run.
        EXPECT_TRUE(Unchanged()) << "set-up previews nothing";
        d.UserScroll(106, SB_THUMBTRACK, 120);
        EXPECT_EQ(Text(d, 109), "120");
        // A hue offset of 120 turns red into green, with 1 instead of 0 in the low channels from
        // the conversion. The 24-bit picture still shows its original red, because it waits for
        // Exec.
        EXPECT_EQ(Now()[1], EightBit() ? (Rgb{1, 255, 1}) : (Rgb{255, 0, 0})) << "a step of the drag";
        d.UserScroll(106, SB_THUMBTRACK, 240);
        EXPECT_EQ(Now()[1], EightBit() ? (Rgb{1, 1, 255}) : (Rgb{255, 0, 0}));
        d.UserScroll(106, SB_THUMBPOSITION, 240);
        d.UserScroll(106, SB_ENDSCROLL);
        d.UserClick(118);
        EXPECT_EQ(Now()[1], (Rgb{1, 1, 255}));
        EXPECT_EQ(Now()[0], (Rgb{0, 0, 0})) << "black keeps black under a hue offset";
        d.UserClick(IDOK);
    });
    EXPECT_EQ(Now()[1], (Rgb{1, 1, 255}));
}

TEST_P(ColourDialogs, HSVProportionalChecksChangeTheSettingsAtOnceWithoutAPreview) {
    viewer->ProportSat = 1;
    viewer->ProportVal = 1;
    RunDialog(CmHSVAdjust, [&](TDialog& d) {
        Drag(d, 108, 50);
        d.UserClick(118);
        // With the value bar at +50, a black entry of the 8-bit picture rises to 49 in
        // proportional mode and to 50 without it, as checked further down. Black in the 24-bit
        // picture stays black in both modes.
        EXPECT_EQ(Now()[0], EightBit() ? (Rgb{49, 49, 49}) : (Rgb{0, 0, 0})) << "a black entry, proportionally";
        Snapshot shown = Take(*viewer);
        d.UserClick(120);
        d.UserClick(121);
        EXPECT_EQ(viewer->ProportVal, 0);
        EXPECT_EQ(viewer->ProportSat, 0);
        EXPECT_EQ(Checked(d, 120), BF_UNCHECKED);
        EXPECT_EQ(Take(*viewer), shown) << "no preview";
        // The cleared checks take effect only with this Exec, which is why the 8-bit black moves
        // from 49 to 50 here and not at the clicks.
        d.UserClick(118);
        EXPECT_EQ(Now()[0], EightBit() ? (Rgb{50, 50, 50}) : (Rgb{0, 0, 0}));
        d.UserClick(IDCANCEL);
    });
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(viewer->ProportVal, 0) << "kept after Cancel: they are settings";
    EXPECT_EQ(viewer->ProportSat, 0);
}

TEST_P(ColourDialogs, UpdtThenCancelKeepsTheUpdate) {
    for (int command : {CmHSVAdjust, CmYCbCrAdjust}) {
        SCOPED_TRACE(command);
        // The first pass leaves its update in the picture, so the second command needs fresh
        // colours.
        PutColours(*viewer, kSample, GetParam(), 3);
        const int bar = command == CmHSVAdjust ? 108 : 167, exec = command == CmHSVAdjust ? 118 : 173;
        // In both dialogs the "&Updt" button has the id after Exec: 119 for HSV and 174 for YCbCr.
        const int update = exec + 1;
        Snapshot updated;
        RunDialog(command, [&](TDialog& d) {
            Drag(d, bar, -60);
            d.UserClick(exec);
            d.UserClick(update);
            updated = Take(*viewer);
            // The bars stay where they are and now apply on top of the update.
            d.UserClick(exec);
            EXPECT_NE(Take(*viewer), updated);
            d.UserClick(IDCANCEL);
        });
        // Cancel goes back to the picture as updated, dropping the second Exec but not the first.
        EXPECT_EQ(Take(*viewer), updated);
    }
}

// ---- YCbCr ------------------------------------------------------------------------------

TEST_P(ColourDialogs, YCbCrFollowsEveryStepOfEightBitAndHoldsItsTablesForTheRun) {
    RunDialog(CmYCbCrAdjust, [&](TDialog& d) {
        EXPECT_EQ(d.Caption, "YCbCr Adjust");
        for (int bar : {167, 168, 169}) {
            EXPECT_EQ(d.Control(bar)->RangeMin, -255);
            EXPECT_EQ(d.Control(bar)->RangeMax, 255);
        }
        // The conversion tables exist as soon as the dialog is set up, before any preview needs
        // them; the checks after the dialog closes expect them to be gone.
        EXPECT_TRUE(ForwardTableBuilt());
        EXPECT_TRUE(InverseTablesBuilt());
        EXPECT_NE(viewer->RangeLimit, nullptr);
        EXPECT_TRUE(Unchanged()) << "set-up previews nothing";
        d.UserScroll(167, SB_LINEDOWN);
        EXPECT_EQ(Text(d, 170), "1");
        EXPECT_EQ(Unchanged(), !EightBit());
        // Brings the bar back from 1 to 0, so that the Exec below runs with all offsets at 0.
        d.UserScroll(167, SB_LINEUP);
        d.UserClick(173);
        // Offsets 0: the round trip alone.
        EXPECT_EQ(Now()[0], (Rgb{1, 0, 1}));
        EXPECT_EQ(Now()[5], (Rgb{255, 254, 255}));
        d.UserClick(IDOK);
    });
    EXPECT_EQ(Now()[0], (Rgb{1, 0, 1}));
    EXPECT_FALSE(ForwardTableBuilt());
    EXPECT_FALSE(InverseTablesBuilt());
    EXPECT_EQ(viewer->RangeLimitTable, nullptr);
}

// Uses the plain fixture, which puts no colours into the viewer. RunDialog returns "" when the
// command showed no dialog, and the script is then never called.
TEST_F(DialogsTest, AdjustmentCommandsNeedAPicture) {
    for (int command : {CmColorBalance, CmContrastEnhance, CmGammaCorrection, CmHSVAdjust, CmYCbCrAdjust})
        EXPECT_EQ(RunDialog(command, [](TDialog& d) { d.UserClick(IDOK); }), "") << command;
}

}  // namespace
}  // namespace orvik_test

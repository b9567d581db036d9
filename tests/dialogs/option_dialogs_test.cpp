// The option dialogs, each opened by its command: set-up shows the current
// settings, the controls edit the dialog's copies, Ok writes them and
// Cancel (or Escape) leaves every setting as it was. None saves the file.
#include "core/options.h"
#include "dialogs_support.h"
#include "resources/command_ids.h"

using namespace plat;

namespace orvik_test {
namespace {

using OptionDialogsTest = DialogsTest;

// Every option, to compare before and after a dialog.
std::vector<std::string> AllOptions(const ViewerOptions& o) {
    // Flattening the numbers and TmpPath into one vector of strings lets a single EXPECT_EQ
    // compare the whole set and print what differs. An option left out of this list could change
    // on Cancel without failing a test, so a new field of ViewerOptions that a dialog edits has to
    // be added here too.
    return {std::to_string(o.Quant2Pass),      std::to_string(o.NColorsQuant),     std::to_string(o.FloydStDithering),
            std::to_string(o.GrayScaleLoad),   std::to_string(o.JpegQuality),      std::to_string(o.SmoothFactor),
            std::to_string(o.SamplingFactors), std::to_string(o.OptimizeEntropy),  std::to_string(o.GrayScaleSave),
            std::to_string(o.CycleSlideshow),  std::to_string(o.AutoSlideshow),    std::to_string(o.DelaySlideshow),
            std::to_string(o.FitToPrinterPage), std::to_string(o.PercentColsPrint), std::to_string(o.PercentLinsPrint),
            std::to_string(o.UseTmpFiles),     o.TmpPath};
}

// Control ids within the JPEG dialog. k2h2v and k2h1v do double duty: SamplingFactors holds the id
// of the marked button itself, 155 or 156, so renumbering these two would also change what the
// stored setting means.
enum {
    kOnePass = 125, kTwoPass = 126, kDither = 127, kEntropy = 128, kDefaults = 129, kQualityLabel = 130,
    kQualityBar = 131, kSmoothLabel = 132, kSmoothBar = 133, kGrayLoad = 151, kGraySave = 152, kColorsBar = 153,
    kColorsLabel = 154, k2h2v = 155, k2h1v = 156,
};

TEST_F(OptionDialogsTest, JpegOptionsShowsTheSettingsAndOkWritesWhatWasChanged) {
    // Except for OptimizeEntropy and GrayScaleSave, these values differ from what the Default
    // button shows (75, 0, 256, two-pass, dithering, 155, colour load). A dialog that opened with
    // the defaults instead of the current settings would fail the first checks.
    viewer->JpegQuality = 90;
    viewer->SmoothFactor = 10;
    viewer->NColorsQuant = 64;
    viewer->Quant2Pass = 0;
    viewer->FloydStDithering = 0;
    viewer->OptimizeEntropy = 1;
    viewer->SamplingFactors = 156;
    viewer->GrayScaleLoad = 1;
    viewer->GrayScaleSave = 0;
    const std::string file = ReadText(ProfilePath);
    // The viewer now holds 90 while the file still says 75. That gap is what gives the closing
    // comparison its force: a dialog that saved on Ok would alter the text.
    ASSERT_NE(file.find("JpegQuality=75"), std::string::npos);
    // The lambda plays the user while the dialog is open and has to end by closing it, here with
    // Ok. RunDialog then returns the name of the dialog that the command opened.
    EXPECT_EQ(RunDialog(CmJpegOptions, [&](TDialog& d) {
        EXPECT_EQ(Checked(d, kOnePass), BF_CHECKED);
        EXPECT_EQ(Checked(d, kTwoPass), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, k2h2v), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, k2h1v), BF_CHECKED);
        EXPECT_EQ(Checked(d, kDither), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, kEntropy), BF_CHECKED);
        EXPECT_EQ(Checked(d, kGrayLoad), BF_CHECKED);
        EXPECT_EQ(Checked(d, kGraySave), BF_UNCHECKED);
        // The placeholders are replaced by the positions.
        EXPECT_EQ(Text(d, kQualityLabel), "90");
        EXPECT_EQ(Text(d, kSmoothLabel), "10");
        EXPECT_EQ(Text(d, kColorsLabel), "64");
        EXPECT_EQ(d.Control(kQualityBar)->RangeMin, 20);
        EXPECT_EQ(d.Control(kQualityBar)->RangeMax, 95);
        EXPECT_EQ(d.Control(kColorsBar)->RangeMin, 8);
        EXPECT_EQ(d.Control(kColorsBar)->RangeMax, 256);

        d.UserClick(kTwoPass);
        d.UserClick(k2h2v);
        d.UserClick(kDither);
        d.UserClick(kEntropy);
        // Three clicks on a box that starts unchecked go checked, unchecked, checked. An odd count
        // above one shows that a click toggles the box and does not merely set it.
        d.UserClick(kGraySave);
        d.UserClick(kGraySave);
        d.UserClick(kGraySave);
        EXPECT_EQ(Checked(d, kOnePass), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, kTwoPass), BF_CHECKED);
        EXPECT_EQ(Checked(d, k2h1v), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, kGraySave), BF_CHECKED);
        // 40 lies inside the range of 20 to 95, so it arrives unclamped. The colours bar steps by
        // one, from 64 to 63.
        d.UserScrollAction(kQualityBar, SB_THUMBTRACK, 40);
        // The limits of the smoothing bar are not read directly. Scrolling to the bottom and
        // finding 100 in SmoothFactor after Ok is what pins its upper end.
        d.UserScrollAction(kSmoothBar, SB_BOTTOM);
        d.UserScrollAction(kColorsBar, SB_LINEUP);
        EXPECT_EQ(Text(d, kQualityLabel), "40");
        EXPECT_EQ(Text(d, kColorsLabel), "63");
        d.UserClick(IDOK);
    }), "TJpegOptions");
    EXPECT_EQ(viewer->Quant2Pass, 1);
    // 155 is the id of k2h2v, the button clicked last in its pair.
    EXPECT_EQ(viewer->SamplingFactors, 155);
    EXPECT_EQ(viewer->FloydStDithering, 1);
    EXPECT_EQ(viewer->OptimizeEntropy, 0);
    EXPECT_EQ(viewer->GrayScaleSave, 1);
    // No control for this setting was touched, so Ok has to hand back the 1 it was opened with.
    EXPECT_EQ(viewer->GrayScaleLoad, 1);
    EXPECT_EQ(viewer->JpegQuality, 40);
    EXPECT_EQ(viewer->SmoothFactor, 100);
    EXPECT_EQ(viewer->NColorsQuant, 63);
    // The settings file is the Save command's alone.
    EXPECT_EQ(ReadText(ProfilePath), file);
}

TEST_F(OptionDialogsTest, JpegDefaultSetupShowsTheDefaultsAndCancelThenChangesNothing) {
    viewer->JpegQuality = 33;
    viewer->SmoothFactor = 44;
    viewer->NColorsQuant = 16;
    viewer->Quant2Pass = 0;
    // Neither 155 nor 156, so set-up marks no sampling button instead of falling back to one. The
    // snapshot below includes the 99, which means Cancel must also preserve a value the dialog
    // cannot show.
    viewer->SamplingFactors = 99;   // neither button
    viewer->GrayScaleSave = 1;
    const std::vector<std::string> before = AllOptions(*viewer);
    RunDialog(CmJpegOptions, [&](TDialog& d) {
        EXPECT_EQ(Checked(d, k2h2v), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, k2h1v), BF_UNCHECKED);
        d.UserClick(kDefaults);
        // The button only refills the controls. The dialog stays open, and the viewer's 33, 44 and
        // 16 remain in place until Ok, which this run never presses.
        EXPECT_FALSE(d.Closed());
        EXPECT_EQ(Text(d, kQualityLabel), "75");
        EXPECT_EQ(Text(d, kSmoothLabel), "0");
        EXPECT_EQ(Text(d, kColorsLabel), "256");
        EXPECT_EQ(Checked(d, kTwoPass), BF_CHECKED);
        EXPECT_EQ(Checked(d, kDither), BF_CHECKED);
        EXPECT_EQ(Checked(d, kEntropy), BF_CHECKED);
        EXPECT_EQ(Checked(d, k2h2v), BF_CHECKED);
        EXPECT_EQ(Checked(d, kGrayLoad), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, kGraySave), BF_UNCHECKED);
        d.UserClick(IDCANCEL);
    });
    EXPECT_EQ(AllOptions(*viewer), before);
    // Escape after changes is a Cancel too.
    RunDialog(CmJpegOptions, [&](TDialog& d) {
        // Both edits move away from the stored values, the quality from 33 to the low end of its
        // range and the grey save from 1 to 0, so a setting written on Escape would show in the
        // comparison.
        d.UserScrollAction(kQualityBar, SB_TOP);
        d.UserClick(kGraySave);
        d.UserPressEscape();
    });
    EXPECT_EQ(AllOptions(*viewer), before);
}

TEST_F(OptionDialogsTest, SlideshowOptionsEditsAdvanceCycleAndDelay) {
    viewer->AutoSlideshow = 1;
    viewer->CycleSlideshow = 0;
    viewer->DelaySlideshow = 5;
    RunDialog(CmSlideshowOptions, [&](TDialog& d) {
        // 135 and 136 are a pair for one setting: 136 is marked for AutoSlideshow 1 and 135 for 0.
        // 134 is the separate check box for cycling, and 137 shows the position of the delay bar
        // 138.
        EXPECT_EQ(Checked(d, 135), BF_UNCHECKED);
        EXPECT_EQ(Checked(d, 136), BF_CHECKED);
        EXPECT_EQ(Checked(d, 134), BF_UNCHECKED);
        EXPECT_EQ(Text(d, 137), "5");
        EXPECT_EQ(d.Control(138)->RangeMax, 60);
        d.UserClick(135);
        EXPECT_EQ(Checked(d, 135), BF_CHECKED);
        EXPECT_EQ(Checked(d, 136), BF_UNCHECKED);
        d.UserClick(134);
        // The top of the bar is 0, so a delay of zero is a legal setting and has to survive Ok as
        // it is.
        d.UserScrollAction(138, SB_TOP);
        EXPECT_EQ(Text(d, 137), "0");
        d.UserClick(IDOK);
    });
    EXPECT_EQ(viewer->AutoSlideshow, 0);
    EXPECT_EQ(viewer->CycleSlideshow, 1);
    EXPECT_EQ(viewer->DelaySlideshow, 0);

    // Taken after the first dialog's Ok, with advance 0, cycle 1 and delay 0. The clicks that
    // follow would turn these into 1, 0 and 60, so each of the three edits is visible if Cancel
    // lets it through.
    const std::vector<std::string> before = AllOptions(*viewer);
    RunDialog(CmSlideshowOptions, [&](TDialog& d) {
        d.UserClick(136);
        d.UserClick(134);
        d.UserScrollAction(138, SB_BOTTOM);
        d.UserClick(IDCANCEL);
    });
    EXPECT_EQ(AllOptions(*viewer), before);
}

TEST_F(OptionDialogsTest, PrinterOptionsTakesTheLowSixteenBitsAndGivesThemBackSignExtended) {
    viewer->FitToPrinterPage = 1;
    // The stored value is 65786. Its low half, 250, has the sign bit clear, so extending it back
    // gives 250 and not a negative number. The user never touches this bar, yet Ok still replaces
    // 65786 by 250.
    viewer->PercentColsPrint = 65536 + 250;   // low 16 bits: 250
    viewer->PercentLinsPrint = 100;
    RunDialog(CmPrinterOptions, [&](TDialog& d) {
        EXPECT_EQ(Checked(d, 175), BF_CHECKED);
        EXPECT_EQ(Text(d, 179), "250");
        EXPECT_EQ(Text(d, 180), "100");
        EXPECT_EQ(d.Control(176)->RangeMin, 1);
        EXPECT_EQ(d.Control(176)->RangeMax, 999);
        d.UserClick(175);
        EXPECT_EQ(Checked(d, 175), BF_UNCHECKED);
        d.UserScrollAction(177, SB_THUMBTRACK, 640);   // usable whatever the check
        EXPECT_EQ(Text(d, 180), "640");
        d.UserClick(IDOK);
    });
    EXPECT_EQ(viewer->FitToPrinterPage, 0);
    EXPECT_EQ(viewer->PercentColsPrint, 250);
    EXPECT_EQ(viewer->PercentLinsPrint, 640);
}

TEST_F(OptionDialogsTest, MemoryOptionsNormalisesTheFolderAndDisablesItForMainMemory) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    // A slash is added only where the text does not end in one. Empty text becomes the current
    // folder, since a bare slash would name the root. The last row matters to the second half of
    // the test, which expects its folder to be still in place.
    const Case cases[] = {{"/tmp/scratch", "/tmp/scratch/"}, {"/tmp/scratch/", "/tmp/scratch/"}, {"", "./"},
                          {"relative dir", "relative dir/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Ok stored the previous row's folder, so both settings are put back before the next round
        // expects to see them.
        viewer->UseTmpFiles = 1;
        viewer->TmpPath = "./";
        RunDialog(CmMemoryOptions, [&](TDialog& d) {
            EXPECT_EQ(Checked(d, 182), BF_CHECKED);
            EXPECT_EQ(Checked(d, 181), BF_UNCHECKED);
            EXPECT_TRUE(d.Control(183)->Enabled);
            EXPECT_EQ(Text(d, 183), "./");
            d.UserSetText(183, c.typed);
            d.UserClick(IDOK);
        });
        EXPECT_EQ(viewer->TmpPath, c.kept);
        EXPECT_EQ(viewer->UseTmpFiles, 1);
    }
    // Main memory, clicked twice: still marked, the folder disabled; the
    // folder is still read on Ok.
    RunDialog(CmMemoryOptions, [&](TDialog& d) {
        d.UserClick(181);
        d.UserClick(181);
        EXPECT_EQ(Checked(d, 181), BF_CHECKED);
        EXPECT_EQ(Checked(d, 182), BF_UNCHECKED);
        EXPECT_FALSE(d.Control(183)->Enabled);
        d.UserSetText(183, "/var/tmp");   // refused: a disabled box takes no typing
        // Marking the temporary files button enables the box again, and marking main memory
        // disables it once more, so Ok is pressed with the box disabled.
        d.UserClick(182);
        EXPECT_TRUE(d.Control(183)->Enabled);
        d.UserClick(181);
        d.UserClick(IDOK);
    });
    EXPECT_EQ(viewer->UseTmpFiles, 0);
    // Left over from the last row above. Had the refused typing got through, Ok would have stored
    // "/var/tmp/" here.
    EXPECT_EQ(viewer->TmpPath, "relative dir/");
    // Opened afresh with UseTmpFiles at 0: set-up itself has to disable the box, without a click
    // on the button.
    RunDialog(CmMemoryOptions, [&](TDialog& d) {
        EXPECT_EQ(Checked(d, 181), BF_CHECKED);
        EXPECT_FALSE(d.Control(183)->Enabled);
        d.UserPressEscape();
    });
    EXPECT_EQ(viewer->UseTmpFiles, 0);
}

}  // namespace
}  // namespace orvik_test

// The colour commands through the window: grayscale and negative with their
// questions, the adjustment run (backup, previews from it, OK keeps, Cancel
// restores byte for byte) and the previews on both kinds of picture.
#include "ops/ycbcr.h"
#include "resources/command_ids.h"
#include "support/colour_picture.h"

using namespace plat;

namespace orvik_test {
namespace {

// The checks pick colours by position, so the order matters: 0 is black, 1 white, 2 pure red, 5
// mid grey, 6 and 7 mixtures with three different channels. The grayscale test also expects one
// result per entry, in this order.
const std::vector<Rgb> kSample = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                  {0, 0, 255},   {128, 128, 128}, {10, 20, 30},  {200, 100, 50}};

// The parameter is the picture's bit depth. An expected colour written without a branch on Depth()
// has to hold both when a colour-table entry is changed and when the pixels themselves are.
class ColourCommands : public ViewerTest, public testing::WithParamInterface<int16_t> {
protected:
    int16_t Depth() const { return GetParam(); }
    // Three pixels take 9 bytes at 24 bits, which is not a multiple of four, so the default width
    // gives rows with padding to watch.
    void Put(const std::vector<Rgb>& colours, int32_t width = 3) { PutColours(*viewer, colours, Depth(), width); }
    std::vector<Rgb> Now(size_t n) const { return Colours(*viewer, int32_t(n)); }

    // Runs an adjustment around a dialog on the colour-balance template whose
    // "user" is script; returns what RunAdjustment returned.
    int16_t Run(std::function<void(TDialog&)> script, const char* resource = "TColorBal") {
        // The script runs while the dialog is up, between the making of the backup and its
        // release, and ends the dialog itself with a click or Escape.
        backend->DialogScript = std::move(script);
        int16_t r = viewer->RunAdjustment([&] { return std::make_unique<TDialog>(viewer, resource); });
        // Scripts capture the test's locals by reference, so none may stay installed after the
        // call.
        backend->DialogScript = nullptr;
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(BothKinds, ColourCommands, testing::Values(int16_t(8), int16_t(24)),
                         [](const testing::TestParamInfo<int16_t>& p) { return p.param == 8 ? "EightBit" : "TrueColour"; });

// ---- Grayscale and negative -------------------------------------------------------

TEST_P(ColourCommands, GrayscaleAsksFirstAndNoChangesNothing) {
    Put(kSample);
    Snapshot before = Take(*viewer);
    backend->Answers = {IDNO};
    Command(CmGrayScale);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to Grayscale the image ?");
    EXPECT_EQ(Take(*viewer), before);

    backend->Answers = {IDYES};
    Command(CmGrayScale);
    // The greys are 0.299 red + 0.587 green + 0.114 blue, rounded: pure red gives 76.2, so 76, and
    // (200, 100, 50) gives 59.8 + 58.7 + 5.7 = 124.2, so 124.
    EXPECT_EQ(Now(kSample.size()), (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}, {76, 76, 76}, {150, 150, 150},
                                                    {29, 29, 29}, {128, 128, 128}, {18, 18, 18}, {124, 124, 124}}));
    EXPECT_FALSE(ForwardTableBuilt()) << "the table lives only while the command runs";
    EXPECT_EQ(backend->Cursor, CursorId::Arrow);
}

TEST_P(ColourCommands, NegativeAsksFirstAndInvertsBrightness) {
    Put(kSample);
    Snapshot before = Take(*viewer);
    backend->Answers = {IDNO};
    Command(CmNegative);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want the Negative of the image ?");
    EXPECT_EQ(Take(*viewer), before);

    backend->Answers = {IDYES};
    Command(CmNegative);
    std::vector<Rgb> now = Now(kSample.size());
    // The trip through YCbCr and back returns a grey y as (y + 1, y - 1, y + 1), clamped. Black
    // inverts to 255 and shows as (255, 254, 255); white inverts to 0 and shows as (1, 0, 1).
    EXPECT_EQ(now[0], (Rgb{255, 254, 255}));
    EXPECT_EQ(now[1], (Rgb{1, 0, 1}));
    // Only brightness is inverted and the hue stays, so red above turns into a lighter red, not
    // cyan. Here 128 becomes 127, which comes back as (128, 126, 128).
    EXPECT_EQ(now[2], (Rgb{255, 103, 102}));
    EXPECT_EQ(now[5], (Rgb{128, 126, 128}));
    EXPECT_FALSE(ForwardTableBuilt());
    EXPECT_FALSE(InverseTablesBuilt());
    EXPECT_EQ(viewer->RangeLimitTable, nullptr);
}

TEST_P(ColourCommands, OneStepCommandsKeepThePixelIndicesAndThePadding) {
    Put(kSample, 3);
    Snapshot before = Take(*viewer);
    // Both commands ask, so a standing yes is needed rather than a single queued answer.
    backend->DefaultAnswer = IDYES;
    Command(CmGrayScale);
    Command(CmNegative);
    Snapshot after = Take(*viewer);
    if (Depth() == 8) {
        EXPECT_EQ(after.bits, before.bits) << "an 8-bit picture changes only its colour table";
        // The logical palette holds its own copy of the colours, so a command that changes the
        // colour table has to refresh it too.
        EXPECT_EQ(viewer->LogPalette->palPalEntry[2].peRed, viewer->ImageColors[2].rgbRed) << "palette rebuilt";
        EXPECT_EQ(0, std::memcmp(&after.colours[4 * kSample.size()], &before.colours[4 * kSample.size()],
                                 after.colours.size() - 4 * kSample.size()))
            << "entries past the colour count stay";
    } else {
        // Bytes 0 to 8 of a row are its three pixels; a loop that ran over RowBytes instead of the
        // width would alter the bytes from 9 on.
        for (int64_t y = 0; y < viewer->ImageHeight; ++y)
            for (int64_t x = 9; x < viewer->RowBytes; ++x)
                ASSERT_EQ(viewer->ImageBits[y * viewer->RowBytes + x], 0xA5) << "row padding";
    }
}

// ---- The adjustment run ------------------------------------------------------------

TEST_P(ColourCommands, CancelAfterSeveralPreviewsRestoresEveryByte) {
    Put(kSample);
    Snapshot before = Take(*viewer);
    // Kept only to compare addresses after the run, not to read through.
    uint8_t* block = viewer->ImageBits;
    EXPECT_EQ(Run([&](TDialog& d) {
                  EXPECT_NE(viewer->BackupBits, nullptr);
                  viewer->ColorBalance(40, -30, 100);
                  viewer->ContrastEnhance(32);
                  viewer->GammaCorrect(100, 100, 100);
                  viewer->HSVAdjust(90, -50, 20);
                  viewer->YCbCrAdjust(10, 20, -30);
                  EXPECT_NE(Take(*viewer), before) << "the previews changed the picture";
                  d.UserClick(IDCANCEL);
              }),
              0);
    EXPECT_EQ(Take(*viewer), before);
    EXPECT_EQ(viewer->BackupBits, nullptr);
    if (Depth() == 24) {
        // At 24 bits Cancel swaps blocks instead of copying back, so a pointer to ImageBits taken
        // before a run must be fetched again after it.
        EXPECT_NE(viewer->ImageBits, block) << "the backup block became the picture's";
    }
    EXPECT_EQ(viewer->LogPalette->palPalEntry[2].peRed, viewer->ImageColors[2].rgbRed);
    EXPECT_EQ(backend->Cursor, CursorId::Arrow);
}

TEST_P(ColourCommands, EscapeAndADialogThatCannotBeMadeAlsoRestore) {
    Put(kSample);
    Snapshot before = Take(*viewer);
    Run([&](TDialog& d) {
        viewer->ColorBalance(255, 255, 255);
        d.UserPressEscape();
    });
    EXPECT_EQ(Take(*viewer), before);
    // A template that does not exist: the dialog never runs.
    Run([&](TDialog&) { ADD_FAILURE() << "no dialog to run"; }, "NoSuchDialog");
    EXPECT_EQ(Take(*viewer), before);
    backend->DialogScript = nullptr;
    // Called directly because Run's factory makes a dialog object each time; here the factory
    // itself returns null, which has to count as a cancel.
    EXPECT_EQ(viewer->RunAdjustment([] { return std::unique_ptr<TDialog>(); }), 0);
    EXPECT_EQ(Take(*viewer), before);
    EXPECT_EQ(viewer->BackupBits, nullptr);
}

TEST_P(ColourCommands, OkKeepsTheLastPreviewAndPreviewsNeverAccumulate) {
    Put(kSample);
    EXPECT_EQ(Run([&](TDialog& d) {
                  viewer->ColorBalance(100, 0, 0);
                  viewer->ColorBalance(100, 0, 0);   // Exec twice: the same as once
                  viewer->ColorBalance(-20, 0, 0);   // from the backup, not from +100
                  d.UserClick(IDOK);
              }),
              1);
    std::vector<Rgb> now = Now(kSample.size());
    EXPECT_EQ(now[1], (Rgb{235, 255, 255}));
    // This entry tells the two behaviours apart: from the backup, 10 - 20 clamps to 0, while
    // accumulated previews would give 10 + 100 + 100 - 20 = 190. White proves nothing here, since
    // 255 clamped and then lowered by 20 is 235 either way.
    EXPECT_EQ(now[6], (Rgb{0, 20, 30}));
    EXPECT_EQ(now[7], (Rgb{180, 100, 50}));
    EXPECT_EQ(viewer->BackupBits, nullptr);
}

TEST_P(ColourCommands, ExecTwiceEqualsOnceForEveryPreview) {
    const std::vector<std::function<void()>> previews = {
        [&] { viewer->ColorBalance(30, -60, 90); }, [&] { viewer->ContrastEnhance(-20); },
        [&] { viewer->GammaCorrect(-50, 120, 7); }, [&] { viewer->HSVAdjust(200, 80, -40); },
        [&] { viewer->YCbCrAdjust(-40, 25, 60); },
    };
    for (size_t i = 0; i < previews.size(); ++i) {
        // OK keeps the preview, so each round needs a fresh picture.
        Put(kSample);
        Snapshot once, twice;
        Run([&](TDialog& d) {
            previews[i]();
            once = Take(*viewer);
            previews[i]();
            twice = Take(*viewer);
            d.UserClick(IDOK);
        });
        EXPECT_EQ(once, twice) << "preview " << i;
    }
}

TEST_P(ColourCommands, UpdateThenCancelKeepsTheUpdate) {
    Put(kSample);
    Snapshot updated;
    Run([&](TDialog& d) {
        viewer->HSVAdjust(0, 0, -100);
        // Update makes the current preview the new backup, so later previews and Cancel both start
        // from it.
        viewer->HSVUpdate();
        updated = Take(*viewer);
        // The same offsets again apply on top of the update.
        viewer->HSVAdjust(0, 0, -100);
        EXPECT_NE(Take(*viewer), updated);
        d.UserClick(IDCANCEL);
    });
    EXPECT_EQ(Take(*viewer), updated);

    Run([&](TDialog& d) {
        viewer->YCbCrAdjust(50, 0, 0);
        viewer->YCbCrUpdate();
        updated = Take(*viewer);
        viewer->YCbCrAdjust(50, 0, 0);
        d.UserClick(IDCANCEL);
    });
    EXPECT_EQ(Take(*viewer), updated);
}

TEST_P(ColourCommands, WithoutADialogThePreviewsWorkInPlace) {
    // The converter's way: no backup, the picture is its own source.
    Put(kSample);
    viewer->ColorBalance(255, 0, 0);
    EXPECT_EQ(Now(3)[0], (Rgb{255, 0, 0}));
    viewer->ColorBalance(-255, 0, 0);
    EXPECT_EQ(Now(3)[0], (Rgb{0, 0, 0})) << "each call starts from what the last one left";
    viewer->YCbCrAdjust(0, 0, 0);
    EXPECT_EQ(Now(3)[0], (Rgb{1, 0, 1})) << "black through YCbCr and back";
    // This was white: +255 left its red clamped at 255, and -255 then took it to 0.
    EXPECT_EQ(Now(3)[1], (Rgb{0, 255, 255})) << "(0, 255, 255) comes back whole";
    EXPECT_FALSE(ForwardTableBuilt());
    EXPECT_EQ(viewer->RangeLimitTable, nullptr);
    viewer->HSVUpdate();   // nothing to update without a backup
    EXPECT_EQ(viewer->BackupBits, nullptr);
}

TEST_P(ColourCommands, BalanceContrastAndGammaValues) {
    Put({{0, 95, 96}, {159, 160, 255}, {64, 64, 64}});
    Snapshot before = Take(*viewer);
    Run([&](TDialog& d) {
        viewer->ContrastEnhance(32);
        // The inputs sit on both sides of the curve's bends. From 0 to 95 the output rises only
        // 31, from 96 to 159 it rises 187, and from 160 to 255 again 31.
        EXPECT_EQ(Now(2), (std::vector<Rgb>{{0, 31, 34}, {221, 224, 255}}));
        viewer->ContrastEnhance(0);
        EXPECT_EQ(Take(*viewer), before);
        viewer->ContrastEnhance(-64);
        EXPECT_EQ(Now(3), (std::vector<Rgb>{{128, 128, 128}, {128, 128, 128}, {128, 128, 128}}));
        viewer->ContrastEnhance(64);
        // At the top setting only black and white remain: 96 and below fall to 0, 159 and above
        // rise to 255.
        EXPECT_EQ(Now(3), (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}, {0, 0, 0}}));
        viewer->GammaCorrect(0, 0, 0);
        // The previous preview had flattened the picture to two levels, so this shows that a
        // preview of another kind starts from the backup as well.
        EXPECT_EQ(Take(*viewer), before);
        viewer->GammaCorrect(100, 100, 100);
        // A setting of 100 acts as an exponent of 1/2: 255 * sqrt(64 / 255) is 127.7, so 128.
        EXPECT_EQ(Now(3)[2], (Rgb{128, 128, 128}));
        viewer->ColorBalance(-255, 0, 0);
        EXPECT_EQ(Now(3), (std::vector<Rgb>{{0, 95, 96}, {0, 160, 255}, {0, 64, 64}}));
        d.UserClick(IDCANCEL);
    });
}

TEST_P(ColourCommands, GammaLockRGBDecidesTheChannelsOfTrueColourOnly) {
    Put({{64, 64, 64}});
    viewer->LockRGBGamma = 0;
    Run([&](TDialog& d) {
        viewer->GammaCorrect(100, 0, 300);
        // The three settings differ so that a mixed-up channel shows: 0 leaves 64 alone, and 300
        // acts as an exponent of 1/4, giving 180.
        EXPECT_EQ(Now(1)[0], (Rgb{128, 64, 180}));
        // With Lock RGB on the dialog keeps its bars together; a true-colour
        // picture then takes the red bar's gamma for all three.
        viewer->LockRGBGamma = 1;
        viewer->GammaCorrect(100, 0, 300);
        EXPECT_EQ(Now(1)[0], Depth() == 24 ? (Rgb{128, 128, 128}) : (Rgb{128, 64, 180}));
        d.UserClick(IDCANCEL);
    });
}

TEST_P(ColourCommands, HSVFollowsTheProportionalSettings) {
    Put({{0, 0, 0}, {10, 20, 30}, {255, 0, 0}});
    viewer->ProportSat = 0;
    viewer->ProportVal = 0;
    Run([&](TDialog& d) {
        viewer->HSVAdjust(0, 0, 50);
        std::vector<Rgb> now = Now(3);
        EXPECT_EQ(now[0], Depth() == 8 ? (Rgb{50, 50, 50}) : (Rgb{0, 0, 0})) << "black: entries change, pixels stay";
        // The value goes from 30 to 80 and the other channels keep their ratio to it: 10 * 80 / 30
        // is 26.7, so 27, and 20 gives 53.
        EXPECT_EQ(now[1], (Rgb{27, 53, 80}));
        viewer->ProportVal = 1;
        viewer->HSVAdjust(0, 0, 50);
        // The setting is read at each call, so it can change while the dialog is open. The 49 is
        // counted from the black in the backup, not from the 50 of the preview before.
        EXPECT_EQ(Now(3)[0], Depth() == 8 ? (Rgb{49, 49, 49}) : (Rgb{0, 0, 0}));
        d.UserClick(IDCANCEL);
    });
}

}  // namespace
}  // namespace orvik_test

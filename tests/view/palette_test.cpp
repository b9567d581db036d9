// The image palette and "Use system colors" on the headless backend's
// simulated 8-bit display, and their inertness on a true-colour display.
#include <gtest/gtest.h>

#include <vector>

#include "view/view_support.h"

using namespace plat;
using orvik_test::ShellTest;

namespace {

// The colours of "While focused", by system-colour index.
std::vector<Color> MonoColorsByIndex() {
    // Black and white are the two values used, and each of the 21 indices is set below. An entry
    // left out would stay at zero, which is black, and so pass unnoticed where black is expected.
    const Color w = MakeColor(255, 255, 255), b = 0;
    std::vector<Color> c(kSysColorCount);
    c[COLOR_ACTIVEBORDER] = w, c[COLOR_ACTIVECAPTION] = b, c[COLOR_APPWORKSPACE] = w, c[COLOR_BACKGROUND] = w;
    c[COLOR_BTNFACE] = w, c[COLOR_BTNHIGHLIGHT] = b, c[COLOR_BTNSHADOW] = b, c[COLOR_BTNTEXT] = b;
    c[COLOR_CAPTIONTEXT] = w, c[COLOR_GRAYTEXT] = b, c[COLOR_HIGHLIGHT] = b, c[COLOR_HIGHLIGHTTEXT] = w;
    c[COLOR_INACTIVEBORDER] = b, c[COLOR_INACTIVECAPTION] = w, c[COLOR_INACTIVECAPTIONTEXT] = b;
    c[COLOR_MENU] = w, c[COLOR_MENUTEXT] = b, c[COLOR_SCROLLBAR] = w, c[COLOR_WINDOW] = w;
    c[COLOR_WINDOWFRAME] = b, c[COLOR_WINDOWTEXT] = b;
    return c;
}

// The user's own colours: none of them black or white, so that every
// replaced and every restored entry shows.
std::vector<Color> UserColors() {
    std::vector<Color> c;
    // Entry 0 is (10, 200, 40) and entry 20 is (190, 180, 60). Red differs in each entry, so a
    // colour restored to the wrong index fails the comparison too.
    for (int i = 0; i < kSysColorCount; ++i) c.push_back(MakeColor(uint8_t(10 + i * 9), uint8_t(200 - i), uint8_t(40 + i)));
    return c;
}

class PaletteDisplayTest : public ShellTest {
protected:
    void ConfigureBackend(HeadlessBackend& b) override {
        // The depth is what makes this a palette display: the true-colour fixture leaves it alone
        // and finds PaletteDisplay 0.
        b.BitsPerPixel = 8;
        b.SysColors = UserColors();
    }
    // Compared whole with the prompt's text, line break included.
    const char* kRefused =
        "Another application is controling the system palette\nentries. Orvik will not replace these entries ...";
};

TEST_F(PaletteDisplayTest, WhileFocusedSwapsTheColoursWithTheFocus) {
    ASSERT_EQ(viewer->PaletteDisplay, 1);
    // The command swaps the colours at once because the window already has the focus.
    ASSERT_EQ(GetActiveWindow(), viewer);
    Command(1078);
    EXPECT_EQ(viewer->UseSysColors, 1);
    EXPECT_EQ(backend->SysColors, MonoColorsByIndex());
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_NOSTATIC);
    EXPECT_EQ(viewer->SysColorsReplaced, 1);

    // The second round would catch a saved copy of the user's colours that the first reactivation
    // had overwritten with black and white.
    for (int round = 0; round < 2; ++round) {
        backend->ActivateOtherProgram();
        EXPECT_EQ(backend->SysColors, UserColors());   // exactly the user's 21 colours
        EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
        EXPECT_EQ(viewer->SysColorsReplaced, 0);
        backend->ActivateWindow(*viewer);
        EXPECT_EQ(backend->SysColors, MonoColorsByIndex());
        EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_NOSTATIC);
    }
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(PaletteDisplayTest, NeverGivesTheColoursBackAtOnceAndRepaints) {
    Command(1078);
    // Paints what is pending, so that the invalid region found after 1077 comes from that command.
    Pump();
    ASSERT_FALSE(viewer->HasInvalidRegion());
    Command(1077);
    EXPECT_EQ(viewer->UseSysColors, 0);
    EXPECT_EQ(backend->SysColors, UserColors());
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
    EXPECT_TRUE(viewer->HasInvalidRegion());
}

TEST_F(PaletteDisplayTest, APaletteHeldByAnotherProgramFallsBackToNever) {
    // Must precede the command, which tries to take the palette immediately.
    backend->OtherProgramHoldsSystemPalette(true);
    Command(1078);
    EXPECT_EQ(viewer->UseSysColors, 0);
    EXPECT_EQ(backend->SysColors, UserColors());
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Warning");
    EXPECT_EQ(backend->Prompts[0].Text, kRefused);
    // The option is Never now: activations do nothing more.
    backend->ActivateOtherProgram();
    backend->ActivateWindow(*viewer);
    EXPECT_EQ(backend->Prompts.size(), 1u);
}

TEST_F(PaletteDisplayTest, ActivationWhileMinimizedLeavesTheColours) {
    Command(1078);
    // Losing the focus first puts the user's colours back, so the checks at the end test the
    // activation of a minimized window alone.
    backend->ActivateOtherProgram();
    viewer->ShowWindow(SW_SHOWMINIMIZED);
    backend->ActivateWindow(*viewer);
    EXPECT_EQ(backend->SysColors, UserColors());
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
}

TEST_F(PaletteDisplayTest, ClosingTheWindowGivesTheColoursBack) {
    Command(1078);
    // Without this check the test would also pass if the command had replaced nothing.
    ASSERT_EQ(backend->SysColors, MonoColorsByIndex());
    viewer->CloseWindow();
    EXPECT_EQ(backend->SysColors, UserColors());
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
}

TEST_F(PaletteDisplayTest, OnlyAnotherWindowsPaletteChangeRealizesAgain) {
    Show(64, 32, 8, 16);
    // Showing the picture may itself realize the palette, so calls are counted from here.
    int before = backend->SystemPal.RealizeCalls;
    // The window's own handle marks a change it caused itself; realizing in answer to that could
    // set off the same message again.
    EXPECT_EQ(SendMessage(viewer, WM_PALETTECHANGED, WindowParam(viewer), 0), 1);
    EXPECT_EQ(backend->SystemPal.RealizeCalls, before);
    SendMessage(viewer, WM_PALETTECHANGED, 0, 0);
    EXPECT_EQ(backend->SystemPal.RealizeCalls, before + 1);
}

TEST_F(PaletteDisplayTest, AnEightBitPictureShowsItsOwnColours) {
    Show(64, 32, 8, 16);
    EXPECT_TRUE(SurfaceShowsPicture());
    // Another program's palette displaces ours; realizing again brings the
    // picture's colours back.
    std::vector<PALETTEENTRY> other(236, PALETTEENTRY{1, 2, 3, 0});
    // Entry 10 becomes (10, 5, 7) and entry 235 (235, 117, 7). Distinct entries matter, since
    // equal ones could share a single slot and displace little.
    for (size_t i = 0; i < other.size(); ++i) other[i] = PALETTEENTRY{uint8_t(i), uint8_t(i / 2), 7, 0};
    backend->OtherProgramRealizesPalette(other);
    SendMessage(viewer, WM_QUERYNEWPALETTE, 0, 0);
    Pump();
    EXPECT_TRUE(SurfaceShowsPicture());
}

class TrueColourDisplayTest : public ShellTest {
protected:
    // Only the colours are set; they give the test a known state to compare with.
    void ConfigureBackend(HeadlessBackend& b) override { b.SysColors = UserColors(); }
};

TEST_F(TrueColourDisplayTest, TheOptionIsOnlyStored) {
    ASSERT_EQ(viewer->PaletteDisplay, 0);
    Pump();
    Command(1078);
    EXPECT_EQ(viewer->UseSysColors, 1);
    EXPECT_FALSE(viewer->HasInvalidRegion());
    backend->ActivateOtherProgram();
    backend->ActivateWindow(*viewer);
    Command(1077);
    EXPECT_EQ(viewer->UseSysColors, 0);
    // Stricter than comparing colours: writing the same values back would leave them equal but
    // still raise this count.
    EXPECT_EQ(backend->SetSysColorsCalls, 0);
    EXPECT_EQ(backend->SysColors, UserColors());
    EXPECT_EQ(viewer->RealizeImagePalette(), 1);
    EXPECT_TRUE(backend->Prompts.empty());
}

}  // namespace

// Palettes and the simulated 8-bit display: the system palette with its
// static entries, SYSPAL_STATIC and SYSPAL_NOSTATIC, realization in the
// foreground and the background, another program holding the palette, the
// palette messages, drawing through the palette, the system colours.
#include <set>

#include "platform/services.h"
#include "platform_support.h"

namespace platform_test {
namespace {

class PaletteTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        backend->BitsPerPixel = 8;
    }
    SystemPalette& System() { return backend->SystemPal; }
    // A palette of n colours that no static colour equals.
    static Palette Distinct(int n) {
        Palette p(n);
        for (int i = 0; i < n; ++i) {
            PALETTEENTRY e{uint8_t(i), uint8_t(7 + i / 2), uint8_t(250 - i / 3), 0};
            p.SetEntries(i, 1, &e);
        }
        return p;
    }
    // Realizes the palette for the window through a DC of its own, as the
    // palette code of a program does.
    int Realize(TWindow& w, Palette& p, bool background = false) {
        auto dc = w.GetDC();
        dc->SelectPalette(&p, background);
        return dc->RealizePalette();
    }
    // Entries the palette found exactly in the system palette.
    int ExactEntries(const Palette& p) {
        int n = 0;
        for (int i = 0; i < p.Size(); ++i)
            n += ColorDistance(System().Entry(p.Mapping()[size_t(i)]), p.Entries()[size_t(i)]) == 0;
        return n;
    }
};

TEST_F(PaletteTest, ThePaletteDisplayHasTwentyStaticEntriesTenAtEachEnd) {
    EXPECT_TRUE(IsPaletteDisplay());
    EXPECT_EQ(GetScreenDeviceCaps(BITSPIXEL), 8);
    EXPECT_EQ(GetScreenDeviceCaps(SIZEPALETTE), 256);
    EXPECT_EQ(GetScreenDeviceCaps(NUMRESERVED), 20);
    EXPECT_TRUE(GetScreenDeviceCaps(RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(System().IsStatic(i), i < 10 || i >= 246) << i;
    PALETTEENTRY e[256];
    ASSERT_EQ(GetSystemPaletteEntries(0, 256, e), 256);
    EXPECT_EQ(e[0], (PALETTEENTRY{0, 0, 0, 0}));
    EXPECT_EQ(e[255], (PALETTEENTRY{255, 255, 255, 0}));
    EXPECT_EQ(e[249], (PALETTEENTRY{255, 0, 0, 0}));
    EXPECT_EQ(System().FreeCount(), 236);
}

TEST_F(PaletteTest, NoStaticLeavesOnlyBlackAndWhiteAndStaticBringsTheColoursBack) {
    EXPECT_EQ(SetSystemPaletteUse(SYSPAL_NOSTATIC), SYSPAL_STATIC);
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_NOSTATIC);
    EXPECT_EQ(System().StaticCount(), 2);
    EXPECT_EQ(System().FreeCount(), 254);
    EXPECT_TRUE(System().IsStatic(0));
    EXPECT_TRUE(System().IsStatic(255));

    // A foreground palette of 254 colours now gets every one exactly.
    auto w = OpenWindow(20, 20);
    Palette p = Distinct(254);
    Realize(*w, p);
    EXPECT_EQ(ExactEntries(p), 254);
    EXPECT_EQ(System().Entry(1), p.Entries()[0]);

    EXPECT_EQ(SetSystemPaletteUse(SYSPAL_STATIC), SYSPAL_NOSTATIC);
    EXPECT_EQ(System().Entry(1), (PALETTEENTRY{128, 0, 0, 0}));
    EXPECT_EQ(System().FreeCount(), 0);   // the palette keeps the 236 entries that are not static
}

TEST_F(PaletteTest, AnotherProgramHoldingTheStaticEntriesMakesSetSystemPaletteUseFail) {
    backend->OtherProgramHoldsSystemPalette(true);
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_NOSTATIC);
    EXPECT_EQ(SetSystemPaletteUse(SYSPAL_NOSTATIC), SYSPAL_ERROR);
    EXPECT_EQ(SetSystemPaletteUse(SYSPAL_STATIC), SYSPAL_ERROR);
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_NOSTATIC);
    backend->OtherProgramHoldsSystemPalette(false);
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
    EXPECT_EQ(System().Entry(9), (PALETTEENTRY{166, 202, 240, 0}));
}

TEST_F(PaletteTest, OnATrueColourDisplayPalettesAreInert) {
    backend->BitsPerPixel = 24;
    auto w = OpenWindow(20, 20);
    Palette p = Distinct(256);
    EXPECT_FALSE(IsPaletteDisplay());
    EXPECT_EQ(Realize(*w, p), 0);
    EXPECT_EQ(SetSystemPaletteUse(SYSPAL_NOSTATIC), SYSPAL_ERROR);
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
    EXPECT_EQ(System().RealizeCalls, 0);
    EXPECT_EQ(System().SetUseCalls, 0);
}

TEST_F(PaletteTest, RealizingReportsChangesOnceAndTellsTheOtherWindows) {
    auto w = OpenWindow(20, 20, {WM_PALETTECHANGED});
    auto other = OpenWindow(20, 20, {WM_PALETTECHANGED});
    backend->ActivateWindow(*w);
    Palette p = Distinct(100);
    EXPECT_EQ(Realize(*w, p), 100);
    const Recorded changed{WM_PALETTECHANGED, WindowParam(w.get()), 0};
    EXPECT_EQ(w->Seen, std::vector<Recorded>{changed});
    EXPECT_EQ(other->Seen, std::vector<Recorded>{changed});
    EXPECT_EQ(ExactEntries(p), 100);

    // Nothing changed since: nothing to report, nobody told.
    EXPECT_EQ(Realize(*w, p), 0);
    EXPECT_EQ(w->Seen.size(), 1u);

    // Unrealized, the palette maps afresh: every entry counts again, though
    // the system palette itself stays as it was.
    p.Unrealize();
    EXPECT_EQ(Realize(*w, p), 100);
    EXPECT_EQ(w->Seen.size(), 1u);

    // New colours are mapped at the next realization.
    PALETTEENTRY e{1, 2, 3, 0};
    p.SetEntries(5, 1, &e);
    EXPECT_GE(Realize(*w, p), 1);
    EXPECT_EQ(System().Entry(p.Mapping()[5]), e);
}

TEST_F(PaletteTest, StaticColoursAreSharedAndColoursBeyondTheFreeEntriesGoToTheNearest) {
    auto w = OpenWindow(20, 20);
    Palette p = Distinct(256);
    PALETTEENTRY red{255, 0, 0, 0};
    p.SetEntries(0, 1, &red);
    Realize(*w, p);
    EXPECT_EQ(p.Mapping()[0], 249);        // the static red, not a new entry
    EXPECT_EQ(System().FreeCount(), 0);
    EXPECT_EQ(ExactEntries(p), 237);       // red and the 236 free entries
    std::set<int> used(p.Mapping().begin(), p.Mapping().end());
    EXPECT_EQ(used.size(), 256u - 19u);   // the last 19 share entries with nearer colours
}

TEST_F(PaletteTest, TheInactiveWindowRealizesInTheBackgroundWithoutDisplacingTheForeground) {
    auto w = OpenWindow(20, 20);
    backend->ActivateOtherProgram();
    backend->OtherProgramRealizesPalette([] {
        std::vector<PALETTEENTRY> colors;
        for (int i = 0; i < 200; ++i) colors.push_back(PALETTEENTRY{uint8_t(i), 100, 200, 0});
        return colors;
    }());
    EXPECT_EQ(System().FreeCount(), 36);
    Palette p = Distinct(50);
    Realize(*w, p);
    EXPECT_EQ(System().FreeCount(), 0);
    EXPECT_EQ(ExactEntries(p), 36);
    EXPECT_EQ(System().Entry(10), (PALETTEENTRY{0, 100, 200, 0}));   // the other program's entries stay

    // Active again, the window's palette takes the entries back.
    backend->ActivateWindow(*w);
    EXPECT_GT(Realize(*w, p), 0);
    EXPECT_EQ(ExactEntries(p), 50);
    // A palette selected for the background does not, even while active.
    Palette q = Distinct(236);
    Realize(*w, q, true);
    EXPECT_EQ(ExactEntries(p), 50);
}

TEST_F(PaletteTest, AnotherProgramsRealizationIsAnnouncedToEveryTopLevelWindow) {
    auto w = OpenWindow(20, 20, {WM_PALETTEISCHANGING, WM_PALETTECHANGED});
    backend->OtherProgramRealizesPalette({PALETTEENTRY{1, 2, 3, 0}});
    EXPECT_EQ(w->Seen, (std::vector<Recorded>{{WM_PALETTEISCHANGING, 0, 0}, {WM_PALETTECHANGED, 0, 0}}));
    // Colours already there change nothing: the palette is not announced as changed.
    w->Seen.clear();
    backend->OtherProgramRealizesPalette({PALETTEENTRY{1, 2, 3, 0}});
    EXPECT_EQ(w->Seen, (std::vector<Recorded>{{WM_PALETTEISCHANGING, 0, 0}}));
}

TEST_F(PaletteTest, EightBitPicturesShowTheirOwnColoursOnlyOnceThePaletteIsRealized) {
    auto w = OpenWindow(16, 1);
    // Sixteen greys: apart from black, white and the static greys, the
    // default palette can only approximate them.
    Dib d = MakeDib8(16, 1, 16, [](int32_t x, int32_t) { return uint8_t(x); },
                     [](int i) { return MakeColor(uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)); });
    DibPalInfo info{};
    info.Header = d.Info.Header;
    for (int i = 0; i < 256; ++i) info.Indexes[i] = uint16_t(i);
    Palette p(256);
    for (int i = 0; i < 16; ++i) {
        PALETTEENTRY e{uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17), 0};
        p.SetEntries(i, 1, &e);
    }
    auto paint = [&] {
        auto dc = w->GetDC();
        dc->SelectPalette(&p);
        dc->SetDIBitsToDevice(0, 0, 16, 1, 0, 0, 0, 1, d.Bits.data(), &info.Header, DIB_PAL_COLORS);
    };
    auto shown = [&] {
        std::vector<Color> c;
        for (int32_t x = 0; x < 16; ++x) c.push_back(w->GetSurface().Pixel(x, 0));
        return c;
    };
    std::vector<Color> exact;
    for (int i = 0; i < 16; ++i) exact.push_back(MakeColor(uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)));

    paint();
    std::vector<Color> before = shown();
    EXPECT_NE(before, exact);
    EXPECT_EQ(before[0], exact[0]);
    EXPECT_EQ(before[15], exact[15]);
    for (Color c : before) {
        bool isStatic = false;
        for (const PALETTEENTRY& s : StaticColors()) isStatic = isStatic || EntryToColor(s) == c;
        EXPECT_TRUE(isStatic) << std::hex << c;
    }

    {
        auto dc = w->GetDC();
        dc->SelectPalette(&p);
        dc->RealizePalette();
    }
    paint();
    EXPECT_EQ(shown(), exact);

    // The same picture with its colours in the DIB (DIB_RGB_COLORS) matches
    // through the selected palette as well.
    {
        auto dc = w->GetDC();
        dc->SelectPalette(&p);
        dc->SetDIBitsToDevice(0, 0, 16, 1, 0, 0, 0, 1, d.Bits.data(), &d.Info.Header, DIB_RGB_COLORS);
    }
    EXPECT_EQ(shown(), exact);
}

TEST_F(PaletteTest, TrueColourPicturesOnThePaletteDisplayShowTheNearestStaticColours) {
    auto w = OpenWindow(3, 1);
    Dib d = MakeDib24(3, 1, [](int32_t x, int32_t) {
        const Color c[3] = {MakeColor(250, 10, 5), MakeColor(130, 120, 125), MakeColor(0, 0, 255)};
        return c[x];
    });
    auto dc = w->GetDC();
    dc->SetDIBitsToDevice(0, 0, 3, 1, 0, 0, 0, 1, d.Bits.data(), &d.Info.Header, DIB_RGB_COLORS);
    EXPECT_EQ(w->GetSurface().Pixel(0, 0), MakeColor(255, 0, 0));
    EXPECT_EQ(w->GetSurface().Pixel(1, 0), MakeColor(128, 128, 128));
    EXPECT_EQ(w->GetSurface().Pixel(2, 0), MakeColor(0, 0, 255));
}

TEST_F(PaletteTest, SetSysColorsChangesTheColoursAndTellsAndRepaintsEveryTopLevelWindow) {
    auto w = OpenWindow(20, 20, {WM_SYSCOLORCHANGE});
    Pump();
    const Color before = GetSysColor(COLOR_WINDOW);
    SetSysColors({COLOR_WINDOW, COLOR_MENUTEXT}, {MakeColor(1, 2, 3), MakeColor(4, 5, 6)});
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), MakeColor(1, 2, 3));
    EXPECT_EQ(GetSysColor(COLOR_MENUTEXT), MakeColor(4, 5, 6));
    EXPECT_EQ(w->Seen, (std::vector<Recorded>{{WM_SYSCOLORCHANGE, 0, 0}}));
    EXPECT_EQ(w->InvalidRegion(), w->GetClientRect());
    SetSysColors({COLOR_WINDOW}, {before});
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), before);
    EXPECT_EQ(backend->SetSysColorsCalls, 2);
    EXPECT_EQ(GetSysColor(kSysColorCount), 0u);   // past the table: nothing, no crash
}

}  // namespace
}  // namespace platform_test

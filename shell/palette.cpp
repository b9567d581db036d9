// The image palette and the system colours on a palette display (8 bits per
// pixel or fewer): realising the picture's palette in answer to the palette
// messages, and "Use system colors: While focused", which takes the static
// system-palette entries while the window is active and in exchange turns the
// 21 interface colours black and white, giving everything back when the
// window is deactivated or closes. On a true-colour display all of this is
// inert: the option is only stored.
#include <vector>

#include "shell/viewer_window.h"

using namespace plat;

namespace {

constexpr Color kBlack = MakeColor(0, 0, 0);
constexpr Color kWhite = MakeColor(255, 255, 255);

// The 21 system colours in a fixed order, and the colour each takes while the
// window holds the system palette.
const std::vector<int> SysColorIndexes = {
    COLOR_ACTIVEBORDER, COLOR_ACTIVECAPTION, COLOR_APPWORKSPACE, COLOR_BACKGROUND, COLOR_BTNFACE,
    COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_BTNTEXT, COLOR_CAPTIONTEXT, COLOR_GRAYTEXT,
    COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_INACTIVEBORDER, COLOR_INACTIVECAPTION, COLOR_INACTIVECAPTIONTEXT,
    COLOR_MENU, COLOR_MENUTEXT, COLOR_SCROLLBAR, COLOR_WINDOW, COLOR_WINDOWFRAME,
    COLOR_WINDOWTEXT,
};
const std::vector<Color> MonoSysColors = {
    kWhite, kBlack, kWhite, kWhite, kWhite, kBlack, kBlack, kBlack, kWhite, kBlack, kBlack,
    kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite, kWhite, kBlack, kBlack,
};
// The user's colours, read just before they are replaced.
std::vector<Color> SavedSysColors(21);

}  // namespace

void TViewerWindow::SaveSysColors() {
    for (size_t i = 0; i < SysColorIndexes.size(); ++i) SavedSysColors[i] = GetSysColor(SysColorIndexes[i]);
}

void TViewerWindow::RestoreSysColors() {
    SetSysColors(SysColorIndexes, SavedSysColors);
    SysColorsReplaced = 0;
}

void TViewerWindow::ReplaceSysColors() {
    SaveSysColors();
    SetSysColors(SysColorIndexes, MonoSysColors);
    SysColorsReplaced = 1;
}

// Falls back to "Never" when another program holds the static entries.
static void RefuseSystemPalette(TViewerWindow& v) {
    v.UseSysColors = 0;
    v.PaletteHandle->Unrealize();
    v.WarningBox(&v, "%s",
                 "Another application is controling the system palette\n"
                 "entries. Orvik will not replace these entries ...");
}

void TViewerWindow::TakeSystemPalette() {
    if (GetSystemPaletteUse() == SYSPAL_STATIC) {
        ReplaceSysColors();
        if (SetSystemPaletteUse(SYSPAL_NOSTATIC) == SYSPAL_ERROR) {
            // Taken by another program between the two calls: the interface
            // colours must not stay black and white for nothing.
            RestoreSysColors();
            RefuseSystemPalette(*this);
            return;
        }
        PaletteHandle->Unrealize();   // the next realisation maps into all free entries
    } else if (SysColorsReplaced == 0) {
        RefuseSystemPalette(*this);
    }
}

void TViewerWindow::ReleaseSystemPalette() {
    SetSystemPaletteUse(SYSPAL_STATIC);
    if (SysColorsReplaced == 1) RestoreSysColors();
    PaletteHandle->Unrealize();
}

void TViewerWindow::SetUseSysColors(int16_t mode) {
    if (PaletteDisplay == 0) {
        UseSysColors = mode;
        return;
    }
    if (mode == UseSysColors) return;
    UseSysColors = mode;
    if (mode == 0)
        ReleaseSystemPalette();
    else
        TakeSystemPalette();
    InvalidateRect(nullptr, true);
}

int16_t TViewerWindow::RealizeImagePalette() {
    if (PaletteDisplay == 0) return 1;
    int changed;
    {
        auto dc = GetDC();
        Palette* old = dc->SelectPalette(PaletteHandle.get());
        changed = dc->RealizePalette();
        dc->SelectPalette(old);
    }
    if (changed != 0) InvalidateRect(nullptr, true);   // redraw with the new mapping
    return changed == 0 ? 1 : 0;
}

// ---- Palette messages -------------------------------------------------------

int64_t TViewerWindow::WMActivate(uint64_t wParam, int64_t lParam) {
    int64_t result = DefaultProcessing(WM_ACTIVATE, wParam, lParam);
    if (UseSysColors == 1 && PaletteDisplay == 1) {
        if (LoWord(int64_t(wParam)) == WA_INACTIVE)
            ReleaseSystemPalette();
        else if (HiWord(lParam) == 0)   // not while minimized
            TakeSystemPalette();
    }
    return result;
}

int64_t TViewerWindow::WMQueryNewPalette(uint64_t, int64_t) { return RealizeImagePalette(); }

int64_t TViewerWindow::WMPaletteChanged(uint64_t wParam, int64_t) {
    // This window's own realisation changed the palette: nothing more to do.
    if (wParam == WindowParam(this)) return 1;
    return RealizeImagePalette();
}

int64_t TViewerWindow::WMPaletteIsChanging(uint64_t wParam, int64_t) {
    if (HasColorTable == 1 && PaletteDisplay == 1 && wParam != WindowParam(this)) return RealizeImagePalette();
    return 1;
}

int64_t TViewerWindow::WMSysColorChange(uint64_t, int64_t) {
    SetBackground(MakeColor(192, 192, 192));   // renew the light grey class background
    return RealizeImagePalette();
}

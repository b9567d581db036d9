// The window's response table: every menu command by id and every window
// message it answers by number.
#include "shell/viewer_window.h"

using namespace plat;

void TViewerWindow::BuildResponseTable() {
    auto cmd = [this](int id, void (TViewerWindow::*handler)()) { OnCommand(id, [this, handler] { (this->*handler)(); }); };
    auto msg = [this](uint32_t m, int64_t (TViewerWindow::*handler)(uint64_t, int64_t)) {
        OnMessage(m, [this, handler](uint64_t w, int64_t l) { return (this->*handler)(w, l); });
    };

    // File
    cmd(24330, &TViewerWindow::CMFileOpen);
    cmd(24333, &TViewerWindow::CMFileSave);
    cmd(24334, &TViewerWindow::CMFileSaveAs);
    cmd(1059, &TViewerWindow::CMFileDelete);
    cmd(1068, &TViewerWindow::CMPrint);
    cmd(1069, &TViewerWindow::CMPrinterSetup);
    // 24340 (Exit) is the class library's own command: it closes the window.

    // Edit
    cmd(24320, &TViewerWindow::CMEditCut);
    cmd(24321, &TViewerWindow::CMEditCopy);
    cmd(24322, &TViewerWindow::CMEditPaste);
    cmd(1026, &TViewerWindow::CMEditDelete);
    cmd(1039, &TViewerWindow::CMCrop);
    cmd(1030, &TViewerWindow::CMResize);
    cmd(1041, &TViewerWindow::CMFlipHorizontal);
    cmd(1040, &TViewerWindow::CMFlipVertical);
    cmd(1048, &TViewerWindow::CMRotateClockwise);
    cmd(1047, &TViewerWindow::CMRotateCounterClockwise);
    cmd(1062, &TViewerWindow::CMGrayScale);
    cmd(1082, &TViewerWindow::CMNegative);
    cmd(1029, &TViewerWindow::CMHSVAdjust);
    cmd(1079, &TViewerWindow::CMYCbCrAdjust);
    cmd(1027, &TViewerWindow::CMColorBalance);
    cmd(1028, &TViewerWindow::CMContrastEnhance);
    cmd(1060, &TViewerWindow::CMGammaCorrection);
    cmd(1091, &TViewerWindow::CMInteractiveRGB);

    // Options
    cmd(1042, &TViewerWindow::CMToggle8Bit);
    OnCommand(1056, [this] { Write14Bmps = !Write14Bmps; });
    cmd(1025, &TViewerWindow::CMAutoResize);
    cmd(1061, &TViewerWindow::CMShowScrollBars);
    OnCommand(1077, [this] { SetUseSysColors(0); });
    OnCommand(1078, [this] { SetUseSysColors(1); });
    for (int16_t mode = 0; mode < 4; ++mode) OnCommand(1073 + mode, [this, mode] { FitOnLoad = mode; });
    cmd(1063, &TViewerWindow::CMPlaceSame);
    OnCommand(1064, [this] { SetPlacement(1); });
    OnCommand(1065, [this] { SetPlacement(2); });
    OnCommand(1066, [this] { SetPlacement(3); });
    OnCommand(1067, [this] { SetPlacement(4); });
    OnCommand(1072, [this] { SetPlacement(5); });
    OnCommand(1050, [this] { DropMode = 0; });
    OnCommand(1051, [this] { DropMode = 1; });
    OnCommand(1070, [this] { DropMode = 2; });
    OnCommand(1052, [this] { DropMode = 3; });
    cmd(1045, &TViewerWindow::CMJpegOptions);
    cmd(1046, &TViewerWindow::CMSlideshowOptions);
    cmd(1071, &TViewerWindow::CMPrinterOptions);
    cmd(1081, &TViewerWindow::CMMemoryOptions);
    cmd(1054, &TViewerWindow::LoadSettings);
    cmd(1044, &TViewerWindow::SaveSettings);
    cmd(1055, &TViewerWindow::ApplyDefaultSettings);
    OnCommand(1053, [] {});

    // Help and the busy menus
    cmd(1057, &TViewerWindow::CMHelp);
    cmd(1024, &TViewerWindow::CMAbout);
    cmd(1058, &TViewerWindow::CMCancelOperation);

    // Window messages
    OnMessage(WM_INITMENU, [this](uint64_t w, int64_t l) {
        WMInitMenu();
        return DefaultProcessing(WM_INITMENU, w, l);
    });
    OnMessage(WM_COMMAND, [this](uint64_t w, int64_t l) -> int64_t {
        int id = LoWord(int64_t(w));
        if (id >= 1083 && id <= 1090) {
            if (l == kFromAccelerator) KeyboardScroll(id);
            return 0;
        }
        return DefaultProcessing(WM_COMMAND, w, l);
    });
    OnMessage(WM_LOADCOMMANDLINE, [this](uint64_t, int64_t) -> int64_t {
        TApplication* app = GetApplication();
        if (app) LoadFile(app->CommandLine);
        return 0;
    });
    msg(WM_SIZE, &TViewerWindow::WMSize);
    msg(WM_LBUTTONDOWN, &TViewerWindow::WMLButtonDown);
    msg(WM_LBUTTONUP, &TViewerWindow::WMLButtonUp);
    msg(WM_MOUSEMOVE, &TViewerWindow::WMMouseMove);
    msg(WM_RBUTTONDOWN, &TViewerWindow::WMRButtonDown);
    msg(WM_RBUTTONUP, &TViewerWindow::WMRButtonUp);
    msg(WM_SETCURSOR, &TViewerWindow::WMSetCursor);
    msg(WM_TIMER, &TViewerWindow::WMTimer);
    msg(WM_DROPFILES, &TViewerWindow::WMDropFiles);
    msg(WM_ACTIVATE, &TViewerWindow::WMActivate);
    msg(WM_QUERYNEWPALETTE, &TViewerWindow::WMQueryNewPalette);
    msg(WM_PALETTECHANGED, &TViewerWindow::WMPaletteChanged);
    msg(WM_PALETTEISCHANGING, &TViewerWindow::WMPaletteIsChanging);
    msg(WM_SYSCOLORCHANGE, &TViewerWindow::WMSysColorChange);
    OnMessage(WM_KILLFOCUS, [](uint64_t, int64_t) -> int64_t { return 0; });
}

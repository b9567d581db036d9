// The main window: construction and destruction, set-up, the menu state,
// the short popup titles, closing, About and Help; and the application that
// creates it. Its response table is in commands.cpp.
#include "resources/command_ids.h"
#include "shell/viewer_window.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "formats/frames.h"
#include "formats/registry.h"
#include "platform/dialog.h"
#include "shell/dialogs/about.h"
#include "shell/folder_index.h"

using namespace plat;

std::string HelpPath;

// An installed viewer finds the manual in the documentation folder of its
// prefix (the build system gives the way there from the programs' folder, so
// a packager's own layout holds); a viewer run from its build tree finds the
// copy the build put beside it. Where neither is there, Help names the
// installed place, which is where the manual was meant to be.
#ifndef ORVIK_MANUAL_FROM_BINDIR
#define ORVIK_MANUAL_FROM_BINDIR "../share/doc/orvik"
#endif

void BuildHelpPath(const std::string& executablePath) {
    size_t cut = executablePath.find_last_of('/');
    std::string dir = cut == std::string::npos ? std::string() : executablePath.substr(0, cut + 1);
    std::string installed = std::filesystem::path((dir.empty() ? std::string("./") : dir) +
                                                  ORVIK_MANUAL_FROM_BINDIR "/orvik.html")
                                .lexically_normal()
                                .string();
    std::string beside = dir + "orvik.html";
    if (access(installed.c_str(), R_OK) == 0)
        HelpPath = installed;
    else if (access(beside.c_str(), R_OK) == 0)
        HelpPath = beside;
    else
        HelpPath = installed;
}

static std::string CurrentDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

TViewerWindow::TViewerWindow(TWindow* parent, const std::string& title)
    : TWindow(parent, title), OpenFilterChoice(OpenFilterAllPictures) {
    Attr.MenuName = "ORVIK_MAIN";
    Attr.Style |= WS_HSCROLL | WS_VSCROLL;
    Attr.W = 480;
    Attr.H = 320;
    Attr.X = CW_USEDEFAULT;

    auto* scroller = new TViewerScroller(this, 1, 1, 0, 0);
    PlainScroller = new TViewerScroller(this, 1, 1, 0, 0);
    PlainScroller->HasHSBar = PlainScroller->HasVSBar = false;
    for (TScroller* s : {static_cast<TScroller*>(scroller), static_cast<TScroller*>(PlainScroller)}) {
        s->AutoMode = false;
        s->TrackMode = true;
        s->AutoOrg = false;
    }
    Scroller = scroller;

    SetOperation(OpIdle);
    LogPalette = std::make_unique<LogPaletteBlock>();
    PaletteHandle = std::make_unique<Palette>(256);
    PaletteHandle->SetEntries(0, 256, LogPalette->palPalEntry);
    Dib = {};
    LoadSettings();
    LoadRecentFiles();
    ActiveScroller = ShowSBars ? Scroller : PlainScroller;
    OpenFormat = SaveFormat = FileFormat = 1;
    FilePath = "*.jpg";
    LastDirectory = CurrentDirectory();
    LastFilePath.clear();
    BuildResponseTable();
}

TViewerWindow::~TViewerWindow() {
    WinHelpQuit();
    if (HasImage) FreeImageBits();
    std::free(BackupBits);
    std::free(OriginalBackup);
    PaletteHandle.reset();
    LogPalette.reset();
    DragAcceptFiles(false);
    delete PlainScroller;
    if (Viewer == this) Viewer = nullptr;
}

void TViewerWindow::GetWindowClass(WindowClass& wc) {
    wc.ClassStyle = 0x1003;   // CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT
    wc.IconName = "ORVIK_ICO";
    wc.Cursor = CursorId::Arrow;
    wc.Background = MakeColor(192, 192, 192);
}

void TViewerWindow::SetupWindow() {
    TWindow::SetupWindow();
    DragAcceptFiles(true);
    ArrowCursor();
    if (PaletteDisplay == 1 && Read8Bit == 0) {
        Read8Bit = 1;
        WarningBox(this, "%s",
                   "The current graphics mode is not suited for 24-bit images.\n"
                   "Options/8-bit Bitmap will be set as default.");
    }
    TApplication* app = GetApplication();
    if (app && !app->CommandLine.empty()) {
        // A picture already read shows with the window's first showing;
        // otherwise the load comes next, and the window shows with its menu
        // and, where the read ahead knows it, the picture's shape, so that
        // the load changes none of its layout.
        ShowBusyMenu("LOAD_MENU");
        if (!LoadCommandLineEarly(app->CommandLine)) {
            PrepareCommandLineView(app->CommandLine);
            PostMessage(this, WM_LOADCOMMANDLINE, 0, 0);
        } else {
            NoteRecentFile(FilePath, FileFormat);
            PostMessage(this, WM_PRELOADFOLDER, 0, 0);
        }
    } else
        RestoreMainMenu();
    PrintSetup = PrintSetupRecord{};
    PrintSetup.lStructSize = 52;
    PrintSetup.hwndOwner = this;
}

void TViewerWindow::RestoreMainMenu() {
    AssignMenu("ORVIK_MAIN");
    ShowRecentFiles();
    if (HasImage == 1 && ImageWidth < 202 && !IsZoomed()) {
        static const char* const shortTitles[] = {"&F", "&E", "&O", "&H", "&V"};
        Menu* m = GetMenu();
        for (int i = 0; i < int(std::size(shortTitles)) && i < m->ItemCount(); ++i) ModifyMenu(*m, i, MF_BYPOSITION | MF_POPUP, shortTitles[i]);
        DrawMenuBar();
    }
}

void TViewerWindow::WMInitMenu() {
    bool clipboardDib = IsClipboardDibAvailable();
    Menu* m = GetMenu();
    if (!m) return;
    Menu* o = m->SubMenu(2);
    if (o && o->ItemCount() > 8) {
        static const char* const sysColors[] = {"\tNever", "\tWhile focused"};
        static const char* const fitOnLoad[] = {"\tNever", "\tto Shrink", "\tto Enlarge", "\tAlways", "\tFit the view"};
        static const char* const placement[] = {"\tSame", "\tLeft&&Top", "\tLeft&&Bottom",
                                                "\tRight&&Top", "\tRight&&Bottom", "\tCenter"};
        static const char* const dropTo[] = {"\tSlideshow", "\tCompress", "\tPrinter", "\tContact Sheet"};
        auto label = [](const char* base, const char* const* suffixes, int count, int value) {
            std::string s = base;
            if (value >= 0 && value < count) s += suffixes[value];
            return s;
        };
        ModifyMenu(*o, 5, MF_BYPOSITION | MF_POPUP, label("&Use system colors:", sysColors, 2, UseSysColors));
        ModifyMenu(*o, 6, MF_BYPOSITION | MF_POPUP, label("&Fit on load:", fitOnLoad, 5, FitOnLoad));
        ModifyMenu(*o, 7, MF_BYPOSITION | MF_POPUP, label("&Place window at:", placement, 6, PosMode));
        ModifyMenu(*o, 8, MF_BYPOSITION | MF_POPUP, label("&Drop to:", dropTo, 4, DropMode));
    }
    auto enable = [m](int id, bool on, uint32_t off = MF_GRAYED) { EnableMenuItem(*m, id, on ? MF_ENABLED : off); };
    enable(CmFileDelete, !LastFilePath.empty());
    enable(CmFileSave, !LastFilePath.empty() && HasImage == 1);
    enable(CmNextPicture, CanBrowseFolder());
    enable(CmPreviousPicture, CanBrowseFolder());
    enable(CmPictureInfo, HasImage == 1);
    enable(CmEditPaste, clipboardDib, MF_GRAYED | MF_DISABLED);
    CheckMenuItem(*m, CmAutoResize, AutoResize ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(*m, CmShowScrollBars, ShowSBars ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(*m, CmToggle8Bit, Read8Bit ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(*m, CmWrite14Bmps, Write14Bmps ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(*m, CmAutoOrient, AutoOrient ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(*m, CmZoomFit, ViewFit ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(*m, CmFullScreen, FullScreen ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(*m, CmColorProfiles, UseColorProfiles ? MF_CHECKED : MF_UNCHECKED);
    static const int imageCommands[] = {
        CmRotateClockwise, CmRotateCounterClockwise, CmFileSaveAs, CmPrint, CmEditCut, CmEditCopy,
        CmEditDelete, CmResize, CmGrayScale, CmNegative, CmColorBalance, CmContrastEnhance,
        CmHSVAdjust, CmYCbCrAdjust, CmGammaCorrection, CmFlipHorizontal, CmFlipVertical, CmInteractiveRGB,
        CmZoomIn, CmZoomOut, CmZoomActual};
    bool image = HasImage == 1;
    enable(CmCrop, image && HasSelection == 1);
    for (int id : imageCommands) enable(id, image);
    NameUndoItems(*m);
    DrawMenuBar();
}

void TViewerWindow::CMToggle8Bit() {
    Read8Bit = !Read8Bit;
    if (PaletteDisplay == 1 && Read8Bit == 0)
        WarningBox(this, "%s",
                   "The current graphics mode is not suited for 24-bit images.\n"
                   "Use this option only to perform image format conversions.");
}

bool TViewerWindow::CanClose() {
    if (OperationKind != OpIdle) {
        if (ConfirmBox(this, "Are you sure you want to cancel\nthe current operation and quit ?")) {
            Quitting = 1;
            ShutdownCleanup();
            PostQuitMessage(0);
            CancelOperation();
        }
        return false;
    }
    if (!AskToSaveChanges()) return false;
    ShutdownCleanup();
    return true;
}

void TViewerWindow::ShutdownCleanup() {
    SetSystemPaletteUse(SYSPAL_STATIC);
    // No deactivation follows the closing of the window here, so the
    // user's interface colours are given back now.
    if (SysColorsReplaced == 1) RestoreSysColors();
    PaletteHandle->Unrealize();
    WinHelpQuit();
    DragAcceptFiles(false);
}

void TViewerWindow::CMAbout() {
    TAbout about(this);
    GetApplication()->ExecDialog(&about);
}

// Where no browser can be started (no desktop launcher), or the manual is
// missing, the user is told where the manual is rather than nothing.
void TViewerWindow::CMHelp() {
    auto noBrowser = [this, manual = HelpPath] {
        ErrorBox(this, "No program was found to show the manual.\nOpen the file '%s' in a web browser.",
                 manual.c_str());
    };
    if (WinHelpOpen(HelpPath, noBrowser)) return;
    if (access(HelpPath.c_str(), R_OK) != 0)
        ErrorBox(this, "The manual '%s' is missing.", HelpPath.c_str());
    else
        noBrowser();
}

// ---- The application ---------------------------------------------------------

TViewerApp::TViewerApp(const std::string& name, const std::string& commandLine) : TApplication(name, commandLine) {}

// A window that cannot get its palette blocks cannot work at all; the
// application then ends, as when the class library cannot create its window.
void TViewerApp::InitMainWindow() {
    try {
        MainWindow = std::make_unique<TViewerWindow>(nullptr, Name);
    } catch (const std::bad_alloc&) {
        MainWindow.reset();
        MessageBox(nullptr, "Not enough memory for this operation ...", Name + " Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    Viewer = static_cast<TViewerWindow*>(MainWindow.get());
    static_cast<TViewerWindow*>(MainWindow.get())->PlaysAnimations = PlaysAnimations;
}

void TViewerApp::InitInstance() {
    TApplication::InitInstance();
    HAccTable = LoadAcceleratorResource("OrvikMainAccel");
}

// The window's response table: every menu command by id and every window
// message it answers by number.
#include "core/recent_files.h"
#include "resources/command_ids.h"
#include "shell/viewer_window.h"

using namespace plat;

// Fills the table that leads from a command id or message number to its handler. The stored
// lambdas capture this window's pointer, so they are valid only as long as the window lives.
void TViewerWindow::BuildResponseTable() {
    // The host's own commands (settings, cancel) are called through lambdas:
    // the undefined-behaviour checker rejects a call through a pointer to a
    // member of a base class converted to this class's, a false report that
    // would hide real ones.
    auto cmd = [this](int id, void (TViewerWindow::*handler)()) {
        // A running animation is stopped before the handler runs, unless KeepsAnimation exempts
        // the id. Entries made with OnCommand directly bypass this check, so a command whose
        // handler must not meet a running animation belongs in cmd, or stops it itself as the
        // recent files do.
        OnCommand(id, [this, id, handler] {
            if (!KeepsAnimation(id)) StopAnimation();
            (this->*handler)();
        });
    };
    // Both message parameters reach the handler unchanged and its return value becomes the answer
    // to the message. Nothing here stops an animation.
    auto msg = [this](uint32_t m, int64_t (TViewerWindow::*handler)(uint64_t, int64_t)) {
        OnMessage(m, [this, handler](uint64_t w, int64_t l) { return (this->*handler)(w, l); });
    };

    // File
    cmd(CmFileOpen, &TViewerWindow::CMFileOpen);
    cmd(CmFileSave, &TViewerWindow::CMFileSave);
    cmd(CmFileSaveAs, &TViewerWindow::CMFileSaveAs);
    cmd(CmFileDelete, &TViewerWindow::CMDeleteFile);
    cmd(CmPrint, &TViewerWindow::CMPrint);
    cmd(CmPrinterSetup, &TViewerWindow::CMPrinterSetup);
    cmd(CmNextPicture, &TViewerWindow::CMNextPicture);
    cmd(CmPictureInfo, &TViewerWindow::CMPictureInfo);
    cmd(CmPreviousPicture, &TViewerWindow::CMPreviousPicture);
    // The ids must run on without a gap from CmRecentFile0: place 0 is that id itself, place 2 is
    // CmRecentFile0 + 2. The handler takes the place as an argument, which cmd cannot pass, so the
    // animation is stopped by hand.
    for (int place = 0; place < int(kRecentFilesKept); ++place)
        OnCommand(CmRecentFile0 + place, [this, place] {
            StopAnimation();
            CMRecentFile(place);
        });
    // CmExit is the class library's own command: it closes the window.

    // Edit
    cmd(CmEditCut, &TViewerWindow::CMEditCut);
    cmd(CmEditCopy, &TViewerWindow::CMEditCopy);
    cmd(CmEditPaste, &TViewerWindow::CMEditPaste);
    // Edit's delete runs CMClearImage; CMDeleteFile belongs to CmFileDelete in the File group.
    cmd(CmEditDelete, &TViewerWindow::CMClearImage);
    cmd(CmCrop, &TViewerWindow::CMCrop);
    cmd(CmResize, &TViewerWindow::CMResize);
    cmd(CmFlipHorizontal, &TViewerWindow::CMFlipHorizontal);
    cmd(CmFlipVertical, &TViewerWindow::CMFlipVertical);
    cmd(CmRotateClockwise, &TViewerWindow::CMRotateClockwise);
    cmd(CmRotateCounterClockwise, &TViewerWindow::CMRotateCounterClockwise);
    cmd(CmGrayScale, &TViewerWindow::CMGrayScale);
    cmd(CmNegative, &TViewerWindow::CMNegative);
    cmd(CmHSVAdjust, &TViewerWindow::CMHSVAdjust);
    cmd(CmYCbCrAdjust, &TViewerWindow::CMYCbCrAdjust);
    cmd(CmColorBalance, &TViewerWindow::CMColorBalance);
    cmd(CmContrastEnhance, &TViewerWindow::CMContrastEnhance);
    cmd(CmGammaCorrection, &TViewerWindow::CMGammaCorrection);
    cmd(CmInteractiveRGB, &TViewerWindow::CMInteractiveRGB);
    cmd(CmUndo, &TViewerWindow::CMUndo);
    cmd(CmRedo, &TViewerWindow::CMRedo);

    // Options
    cmd(CmToggle8Bit, &TViewerWindow::CMToggle8Bit);
    // Only the flag flips here: no repaint, and a running animation goes on.
    OnCommand(CmWrite14Bmps, [this] { Write14Bmps = !Write14Bmps; });
    cmd(CmAutoResize, &TViewerWindow::CMAutoResize);
    cmd(CmShowScrollBars, &TViewerWindow::CMShowScrollBars);
    OnCommand(CmSysColorsNever, [this] { SetUseSysColors(0); });
    OnCommand(CmSysColorsFocused, [this] { SetUseSysColors(1); });
    // The four ids from CmFitNever on must be consecutive, since the offset is the stored mode:
    // CmFitNever + 2 sets FitOnLoad to 2. The value is only stored, so choosing a mode does not
    // refit the picture on display.
    for (int16_t mode = 0; mode < 4; ++mode) OnCommand(CmFitNever + mode, [this, mode] { FitOnLoad = mode; });
    // Mode 4 has an id of its own outside that run.
    OnCommand(CmFitView, [this] { FitOnLoad = 4; });
    cmd(CmPlaceSame, &TViewerWindow::CMPlaceSame);
    // The numbers 1 to 5 are the argument SetPlacement expects, so they have to change together
    // with it; CmPlaceSame has its own handler instead of a number.
    OnCommand(CmPlaceLeftTop, [this] { SetPlacement(1); });
    OnCommand(CmPlaceLeftBottom, [this] { SetPlacement(2); });
    OnCommand(CmPlaceRightTop, [this] { SetPlacement(3); });
    OnCommand(CmPlaceRightBottom, [this] { SetPlacement(4); });
    OnCommand(CmPlaceCenter, [this] { SetPlacement(5); });
    // Like the fit modes, these four only store a number, 0 to 3, for a later drop to go by.
    OnCommand(CmDropSlideshow, [this] { DropMode = 0; });
    OnCommand(CmDropCompress, [this] { DropMode = 1; });
    OnCommand(CmDropPrinter, [this] { DropMode = 2; });
    OnCommand(CmDropContactSheet, [this] { DropMode = 3; });
    cmd(CmJpegOptions, &TViewerWindow::CMJpegOptions);
    cmd(CmSlideshowOptions, &TViewerWindow::CMSlideshowOptions);
    cmd(CmPrinterOptions, &TViewerWindow::CMPrinterOptions);
    cmd(CmMemoryOptions, &TViewerWindow::CMMemoryOptions);
    OnCommand(CmLoadSettings, [this] { LoadSettings(); });
    OnCommand(CmSaveSettings, [this] { SaveSettings(); });
    OnCommand(CmDefaultSettings, [this] { ApplyDefaultSettings(); });
    // The id is given an empty handler, so choosing it does nothing.
    OnCommand(CmReserved, [] {});
    cmd(CmAutoOrient, &TViewerWindow::CMAutoOrient);
    cmd(CmColorProfiles, &TViewerWindow::CMColorProfiles);

    // View
    cmd(CmZoomIn, &TViewerWindow::CMZoomIn);
    cmd(CmZoomOut, &TViewerWindow::CMZoomOut);
    cmd(CmZoomActual, &TViewerWindow::CMZoomActual);
    cmd(CmZoomFit, &TViewerWindow::CMZoomFit);
    cmd(CmFullScreen, &TViewerWindow::CMFullScreen);
    cmd(CmAnimationPause, &TViewerWindow::CMAnimationPause);
    cmd(CmNextFrame, &TViewerWindow::CMNextFrame);
    cmd(CmPreviousFrame, &TViewerWindow::CMPreviousFrame);
    cmd(CmNextPage, &TViewerWindow::CMNextPage);
    cmd(CmPreviousPage, &TViewerWindow::CMPreviousPage);
    cmd(CmLeaveFullScreen, &TViewerWindow::CMLeaveFullScreen);

    // Help and the busy menus
    cmd(CmHelp, &TViewerWindow::CMHelp);
    cmd(CmAbout, &TViewerWindow::CMAbout);
    // Registered without cmd, so cancelling an operation does not touch the animation.
    OnCommand(CmCancelOperation, [this] { CMCancelOperation(); });

    // Window messages
    OnMessage(WM_INITMENU, [this](uint64_t w, int64_t l) {
        // The window's own work comes first, then the default processing gets the message with its
        // original parameters.
        WMInitMenu();
        return DefaultProcessing(WM_INITMENU, w, l);
    });
    OnMessage(WM_COMMAND, [this](uint64_t w, int64_t l) -> int64_t {
        // The low word of the first parameter is the command id. The ids from CmKeyPageUp to
        // CmKeyRight form one range, so a new id placed between them would be taken for a scroll
        // key.
        int id = LoWord(int64_t(w));
        if (id >= CmKeyPageUp && id <= CmKeyRight) {
            // Scrolling happens only when the command came from an accelerator, but the whole
            // range is answered with 0 either way and does not reach the default processing. Other
            // ids go on to it, as the response table's commands must.
            if (l == kFromAccelerator) KeyboardScroll(id);
            return 0;
        }
        return DefaultProcessing(WM_COMMAND, w, l);
    });
    OnMessage(WM_LOADCOMMANDLINE, [this](uint64_t, int64_t) -> int64_t {
        TApplication* app = GetApplication();
        // The recent files are noted only after a successful load, because FilePath and FileFormat
        // are read as they stand after it. With no application object nothing is loaded.
        if (app && LoadFile(app->CommandLine)) {
            NoteRecentFile(FilePath, FileFormat);
            // The preload is posted, not called, so this handler returns first and the folder is
            // read as a later message.
            PostMessage(this, WM_PRELOADFOLDER, 0, 0);
        }
        return 0;
    });
    OnMessage(WM_PRELOADFOLDER, [this](uint64_t, int64_t) -> int64_t {
        PreloadFolderOfFile();
        return 0;
    });
    msg(WM_SIZE, &TViewerWindow::WMSize);
    msg(WM_LBUTTONDOWN, &TViewerWindow::WMLButtonDown);
    msg(WM_LBUTTONUP, &TViewerWindow::WMLButtonUp);
    msg(WM_MOUSEMOVE, &TViewerWindow::WMMouseMove);
    msg(WM_RBUTTONDOWN, &TViewerWindow::WMRButtonDown);
    msg(WM_RBUTTONUP, &TViewerWindow::WMRButtonUp);
    msg(WM_SETCURSOR, &TViewerWindow::WMSetCursor);
    msg(WM_MOUSEWHEEL, &TViewerWindow::WMMouseWheel);
    msg(WM_MOUSEHWHEEL, &TViewerWindow::WMMouseHWheel);
    msg(WM_PIXELSCROLL, &TViewerWindow::WMPixelScroll);
    msg(WM_TIMER, &TViewerWindow::WMTimer);
    msg(WM_DROPFILES, &TViewerWindow::WMDropFiles);
    msg(WM_ACTIVATE, &TViewerWindow::WMActivate);
    msg(WM_QUERYNEWPALETTE, &TViewerWindow::WMQueryNewPalette);
    msg(WM_PALETTECHANGED, &TViewerWindow::WMPaletteChanged);
    msg(WM_PALETTEISCHANGING, &TViewerWindow::WMPaletteIsChanging);
    msg(WM_SYSCOLORCHANGE, &TViewerWindow::WMSysColorChange);
    // Answered with 0 and without a call to DefaultProcessing, unlike WM_INITMENU above.
    OnMessage(WM_KILLFOCUS, [](uint64_t, int64_t) -> int64_t { return 0; });
}

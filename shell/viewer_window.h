// TViewerWindow: the one object that does the work. It is the host of core/
// (the image, the options, the operation state, the file names) and adds the
// view, the selection and the batch state; every command is one of its
// methods, defined in shell/ and batch/. Codecs and operations never see
// this class: they reach the host through `Viewer`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/viewer_host.h"
#include "platform/drop.h"
#include "platform/printer.h"
#include "platform/scaling.h"
#include "platform/services.h"
#include "platform/window.h"
#include "shell/undo_history.h"

class TViewerWindow;
class TViewerScroller;
class FrameSequence;
class FolderIndex;

// The window that `Viewer` points to, as the shell sees it.
inline TViewerWindow* ViewerWindow();

// Messages of the window's own.
constexpr uint32_t WM_LOADCOMMANDLINE = plat::WM_USER + 0x13;   // 1043
// Posted after a file is opened: its folder's neighbours are read ahead.
constexpr uint32_t WM_PRELOADFOLDER = plat::WM_USER + 0x14;

// The printer set-up record: the chosen printer, and its context during a job.
using PrintSetupRecord = plat::PRINTDLG;

class TViewerWindow : public plat::TWindow, public TViewerHost {
public:
    TViewerWindow(plat::TWindow* parent, const std::string& title);
    ~TViewerWindow() override;

    // The picture, the options, the operation state and the file names are
    // the host's (core/viewer_host.h); so are the boxes, progress and pump.
    plat::TWindow* HostWindow() override { return this; }
    void ShowBusyMenu(const char* menuName) override { AssignMenu(menuName); }

    // ---- Files (shell/file_commands.cpp, batch/load_file.cpp) -------------------------

    void CMFileOpen();
    void CMFileSave();
    void CMFileSaveAs();
    void EnterFileDirectory(const std::string& path);
    int16_t LoadFile(const std::string& path);
    // Before the first showing, the shape of the picture the command line
    // names, where the read ahead already knows its size (batch/read_ahead.cpp).
    void PrepareCommandLineView(const std::string& commandLine);
    // Before the first showing, the load of the command line's picture when
    // the read ahead has read it with nothing to say: the window shows with
    // it. False when the load is left to the message after the showing.
    bool LoadCommandLineEarly(const std::string& commandLine);
    // After a reader succeeded: the file members name the loaded file, the
    // picture is the window's, turned as the camera held it and fitted on
    // load as the options say.
    void TakeLoadedFile(const std::string& path);
    // The Open dialog's filter while it is one of the "All ..." filters; 0
    // while the format's own filter (OpenFormat) is preselected.
    int16_t OpenFilterChoice;   // OpenFilterAllPictures to begin with (the constructor)

    // ---- The folder's pictures (shell/folder.cpp) ------------------------------------
    // Next and previous picture of the current file's folder, in the order
    // a file manager shows its names; the title tells the place ("3/41").
    void CMNextPicture();
    void CMPreviousPicture();
    void BrowseFolder(int step);
    void StepTo(const std::string& target, long at, long count);
    bool CanBrowseFolder() const;
    // The index of the folder the walk is in, read once and kept current.
    std::unique_ptr<FolderIndex> Folder;
    FolderIndex& FolderOf(const std::string& directory);
    // The pictures around place at of the folder read ahead: the next in the
    // direction step, then left (-1 for none).
    void PlanFolderPreloads(FolderIndex& folder, long at, int step, long left);
    // After an open (WM_PRELOADFOLDER): the next and the previous picture of
    // the file's folder read ahead, as if the user had stepped to it.
    void PreloadFolderOfFile();
    std::string BrowseFailedAt;       // a picture that failed to load: the next step starts there
    std::string FolderPlace;          // "3/41" for the file FolderPlaceOf, as the title shows it
    std::string FolderPlaceOf;
    std::string PendingFolderPlace;   // the place of the file being loaded by a step

    // ---- Picture information (shell/picture_info.cpp) ------------------------------------
    // Label and value of each fact the window and `--info --verbose` show.
    std::vector<std::pair<std::string, std::string>> PictureInformation() const;
    void CMPictureInfo();

    // ---- Animations and pages (shell/animation.cpp) -----------------------------------
    // An animated file plays on its own timer from its first frame, which
    // replaces the still load; any command but the view's, the animation's
    // and Help stops it, leaving the frame shown as the picture.
    // Set by the viewer's start: the converter keeps a file's first image.
    bool PlaysAnimations = false;
    std::unique_ptr<FrameSequence> Animation;
    int32_t AnimationFrame = 0;    // the frame shown
    int32_t AnimationPlays = 0;    // whole plays done
    bool AnimationPaused = false;
    bool AnimationTimerSet = false;
    int32_t ShownPage = 0;         // the page of a multi-page file shown, from 0
    void StartAnimation(const std::string& path);
    void StopAnimation();
    void AnimationTick();
    // An animation that plays and has not played once through yet: the
    // slideshow waits for it.
    bool AnimationLoopPending() const { return Animation && !AnimationPaused && AnimationTimerSet && AnimationPlays == 0; }
    // Shows frame index of the animation; false when it cannot be had.
    bool ShowFrame(int32_t index);
    // Whether command id leaves a playing animation playing.
    static bool KeepsAnimation(int id);
    void CMAnimationPause();
    void CMNextFrame();
    void CMPreviousFrame();
    void CMNextPage();
    void CMPreviousPage();
    void TurnPage(int32_t page);

    // ---- Camera orientation (shell/camera_orientation.cpp) --------------------------------
    // Turns a newly read photo as the camera held it, when AutoOrient is on.
    void ApplyCameraOrientation();
    void CMAutoOrient();
    // What Paint drew of the picture into the rectangle, turned from the
    // picture's colour profile to the display's (shell/colour_display.cpp).
    void ShowThroughProfile(plat::TDC& dc, const plat::Rect& drawn);
    void CMColorProfiles();

    // ---- View (shell/view.cpp) -------------------------------------------------------
    TViewerScroller* PlainScroller = nullptr;
    plat::TScroller* ActiveScroller = nullptr;
    int16_t WindowX = 0, WindowY = 0;
    int16_t PaintSuppressed = 0;   // Paint draws nothing while FitView moves the window
    int16_t FitViewActive = 0;     // FitView's guard against the WM_SIZE its own moves send

    void Paint(plat::TDC& dc, bool erase, plat::PaintStruct& ps) override;
    // After a change of the picture (its size, its presence, its pixels).
    void FitView();
    // The window's size and scroll bars for a picture of width x height that
    // is still being read, while the window shows no picture.
    void PrepareViewFor(int32_t width, int32_t height);
    // Sizes are 32-bit: a picture may be wider than a 16-bit coordinate.
    void ComputeWindowPosition(int32_t width, int32_t height);
    void SizeWindowToClient(int32_t width, int32_t height);
    void ApplyFitOnLoad();
    void SetPlacement(int16_t mode);
    void UpdateTitle();
    // Moves the view to (x, y) within the ranges, as the scrolling keys do.
    void ScrollViewTo(long x, long y);
    // What a wheel turn has scrolled short of a whole pixel, per axis.
    int64_t WheelRemainderX = 0, WheelRemainderY = 0;

    // ---- The view scale, full screen and panning (shell/zoom.cpp) -----------------------
    // The view shows the picture at ViewScale screen pixels per picture
    // pixel; the picture itself is never resampled for it. The scroll
    // positions and ranges count screen pixels of the scaled picture. A
    // picture smaller than the client area at a scale other than 1:1, or
    // in full screen, is centred: ViewOffsetX/Y are its margins. At 1:1 in
    // a window the view is exactly the unscaled one (no margins).
    double ViewScale = 1.0;
    int16_t ViewFit = 0;        // "Fit to window": the scale follows the window and every new picture
    int16_t FullScreen = 0;
    int16_t Panning = 0;        // a Ctrl+left-button drag moves the view
    int32_t ViewOffsetX = 0, ViewOffsetY = 0;
    plat::Point PanFrom;
    int64_t WheelZoomRemainder = 0;
    plat::Color WindowedBackground = 0;
    // Reduced copies of the picture for drawing it small, made at the first
    // paint that needs them and dropped whenever the picture may change.
    plat::ReducedCopies ViewCopies;
    bool ViewCopiesStale = true;
    const uint8_t* ViewCopiesOf = nullptr;   // the block they were made from
    void PaintScaled(plat::TDC& dc, plat::PaintStruct& ps);
    void MakeViewCopies();

    // The scaled picture's sides in screen pixels.
    int64_t ViewWidth() const;
    int64_t ViewHeight() const;
    // The client column (row) where picture column (row) i begins.
    int64_t ClientColumnOf(int64_t i) const;
    int64_t ClientRowOf(int64_t i) const;
    // FitView without dropping the reduced copies: for changes of the view
    // alone (zoom, window size, full screen), not of the picture.
    void LayOutView();
    // What the last layout was made for: a picture of the same view size in
    // the same window, with the same view options, needs none of it again
    // (the next picture of a folder of photos from one camera), only the
    // scroll back to its top-left corner.
    struct LayoutKey {
        int64_t Width = -1, Height = -1;
        plat::Rect Window, Client, Desktop;
        const plat::TScroller* Scroller = nullptr;
        int16_t AutoResize = 0, ShowSBars = 0, FullScreen = 0, PosMode = 0;
        bool Zoomed = false;
        bool operator==(const LayoutKey&) const = default;
    };
    LayoutKey LaidOut;
    LayoutKey CurrentLayoutKey();
    // The scale "Fit to window" gives in the room the window has.
    double FitScale();
    void ZoomAround(double scale, plat::Point clientAnchor);
    void PutPictureAt(double px, double py, plat::Point clientAnchor);
    void CMZoomIn();
    void CMZoomOut();
    void CMZoomActual();
    void CMZoomFit();
    void CMFullScreen();
    void CMLeaveFullScreen();
    // Ctrl+wheel zooms around the pointer; false when the turn is a scroll.
    bool WheelZoom(uint64_t wParam, int64_t lParam);
    // Ctrl+left drag pans; each returns true when it took the message.
    bool StartPan(uint64_t wParam, plat::Point p);
    bool PanTo(plat::Point p);
    bool EndPan();
    // Every change of the whole client area not made by the view itself
    // may come from a changed picture: the reduced copies go with it.
    void InvalidateRect(const plat::Rect* r, bool erase) {
        if (!r) ViewCopiesStale = true;
        plat::TWindow::InvalidateRect(r, erase);
    }

    // ---- Selection and cursor (shell/selection.cpp) ----------------------------------
    int16_t HasSelection = 0;
    int16_t Selecting = 0;
    int16_t RedrawSelection = 0;
    int32_t SelLeft = 0, SelTop = 0, SelRight = 0, SelBottom = 0;
    plat::CursorId CursorHandle = plat::CursorId::Arrow;
    // The pointer in client coordinates as the last mouse message gave it;
    // the captured drag sees every move, so this is where the pointer is.
    plat::Point LastPointer;
    // Away from 1:1: where the drag began, in screen pixels of the scaled
    // picture, so that the rectangle takes in the whole of the picture
    // pixels under both its corners' screen pixels.
    int64_t SelAnchorViewX = 0, SelAnchorViewY = 0;
    // The moving corner from the pointer at client (x, y).
    void PlaceSelectionCorner(int32_t x, int32_t y);
    // A client point (clamped to the client area) in screen pixels of the
    // scaled picture, counted from its top-left corner.
    int64_t ViewPointX(int32_t x) const;
    int64_t ViewPointY(int32_t y) const;

    void ArrowCursor() override;
    void WaitCursor() override;
    void DrawSelection();
    void DrawSelectionClipped(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ClientToImage(int32_t& x, int32_t& y);
    void AutoScrollTick();
    void DragSelectionTo(int16_t x, int16_t y);
    void ShowSelectionSize(int32_t width, int32_t height);
    void StartSlideTimer(uint32_t ms);
    void StopSlideTimer();

    // ---- Palette and system colours (shell/palette.cpp) -----------------------------------
    int16_t SysColorsReplaced = 0;

    void SaveSysColors();
    void RestoreSysColors();
    void ReplaceSysColors();
    void TakeSystemPalette();
    void ReleaseSystemPalette();
    void SetUseSysColors(int16_t mode);
    int16_t RealizeImagePalette();

    // ---- Geometry (shell/edit_commands.cpp) ---------------------------------------------------
    int32_t ResizeWidth = 0, ResizeHeight = 0;   // the size the Resize dialog chose
    // before, when given, receives the picture the new size replaces.
    int16_t ResizeImage(int32_t width, int32_t height, PictureState* before = nullptr);
    int16_t RotateImage(int16_t clockwise);

    // ---- Batches and printing (batch/) -----------------------------------------------
    PrintSetupRecord PrintSetup;
    int16_t SlideWaiting = 0;
    int16_t ManualAdvance = 0;

    // Printing (batch/printing.cpp).
    int32_t PageWidth = 0, PageHeight = 0;     // the printable area in printer pixels
    int32_t PrintWidth = 0, PrintHeight = 0;   // the size the picture prints at
    void ComputePrintSize();
    int16_t PrintImage();
    void PrintDrop(plat::HDROP drop);

    // The drop batches: the frame of every batch (batch/drop.cpp) and one
    // file per batch (compress.cpp, slideshow.cpp, contact_sheet.cpp).
    bool TakesDropNow() override;
    void CompressDrop(plat::HDROP drop);
    void SlideshowDrop(plat::HDROP drop);
    void ContactSheetDrop(plat::HDROP drop);

    // The clipboard (batch/clipboard.cpp).
    int16_t GetClipboardImage();
    void PutClipboardImage();

    // ---- Colour operations (shell/color_commands.cpp) --------------------------------
    // The picture as it was when an adjustment dialog opened (its colour
    // table, or its whole pixel block); it exists only while the dialog is
    // open, and every preview reads it, so previews never accumulate.
    uint8_t* BackupBits = nullptr;
    // The adjustment run around one dialog: the backup, the dialog run
    // modally, then OK keeps the last preview and anything else (Cancel,
    // Esc, a dialog that could not be made) puts the backup back byte for
    // byte. Returns 1 when the dialog ended with OK.
    // command names the step Undo takes back.
    int16_t RunAdjustment(const std::function<std::unique_ptr<plat::TDialog>()>& makeDialog, int command = 0);
    // The picture as the dialog found it, once an Update has made the
    // preview the backup; lost when it could not be kept.
    uint8_t* OriginalBackup = nullptr;
    bool OriginalBackupLost = false;
    // The previews the dialogs call. Each reads the backup, or the picture
    // itself when no dialog is open (the converter), and writes the picture.
    virtual void ColorBalance(int16_t red, int16_t green, int16_t blue);
    virtual void ContrastEnhance(int16_t level);
    virtual void HSVAdjust(int16_t hue, int16_t saturation, int16_t value);
    virtual void HSVUpdate();   // the current picture becomes the backup
    virtual void YCbCrAdjust(int16_t y, int16_t cb, int16_t cr);
    virtual void YCbCrUpdate();
    virtual void GammaCorrect(int16_t red, int16_t green, int16_t blue);
    virtual void ApplyColorMaps();   // RedMap, GreenMap, BlueMap

    // ---- Undo, Redo and unsaved changes (shell/undo_commands.cpp) ---------------------
    TUndoHistory History;
    // The picture's state is numbered: each edit, undo and redo moves to
    // another number, a save remembers the one it wrote, and the picture has
    // unsaved changes while the two differ.
    uint64_t PictureStateId = 0;
    uint64_t SavedStateId = 0;
    uint64_t LastStateId = 0;

    void CMUndo();
    void CMRedo();
    bool HasUnsavedChanges() const;
    // Before anything that puts another picture in place of this one (Open,
    // the next or previous picture, a drop, a paste, Exit): when the picture
    // has unsaved changes, asks whether to save them (Save / Don't save /
    // Cancel). True when the caller may go on: nothing to save, the
    // question turned off, the picture saved, or the changes given up.
    bool AskToSaveChanges();
    // File > Recent files (shell/recent_files.cpp). NoteRecentFile puts a
    // picture just opened or saved at the top of the list, in the profile
    // file and in the desktop's recently-used.xbel.
    std::vector<std::string> RecentFiles;
    void LoadRecentFiles();
    void SaveRecentFiles();
    void NoteRecentFile(const std::string& path, int16_t format);
    void ShowRecentFiles();
    void CMRecentFile(int place);
    // A picture just read: no steps, nothing unsaved.
    void StartHistory();
    // A picture that no file holds (a contact sheet): no steps, unsaved.
    void StartUnsavedPicture();
    // The picture has been written to a file.
    void MarkSaved() { SavedStateId = PictureStateId; }
    // The picture's state as a step keeps it. TakePicture moves the block
    // out of the window (for an edit that replaces it next); CopyPicture
    // copies what an edit in place changes, false when the copy does not
    // fit the bound or cannot be had.
    PictureState TakePicture(unsigned parts);
    bool CopyPicture(PictureState& state);
    // The picture's state with other pixels of the same shape (its pixels
    // before an edit in place), the window keeping its own.
    PictureState StatePixels(std::unique_ptr<uint8_t, FreePixelBlock> bits);
    // An edit named name has changed the picture; state is what it was
    // before. A step that cannot be kept is said so, and the edit stays.
    void RecordStep(const std::string& name, UndoKind kind, PictureState&& state);
    void RecordStepNotKept(const std::string& name);
    void TellStepNotKept(const std::string& name);
    // A step's state and the window's change places.
    void SwapPictureState(PictureState& state);
    bool TakeStep(UndoStep& step, bool undo);
    bool MayTakeStep() const;
    // The name of a command's step: its menu text ("Rotate ClockWise").
    static std::string StepName(int command);
    // The Undo and Redo items named after their steps, or grayed.
    void NameUndoItems(plat::Menu& menu);

    // ---- The window (shell/viewer_window.cpp) --------------------------------------------
    void SetupWindow() override;
    void GetWindowClass(plat::WindowClass& wc) override;
    bool CanClose() override;
    void RestoreMainMenu() override;
    void ShutdownCleanup();
    void WMInitMenu();
    void CMAbout();
    void CMHelp();
    void CMToggle8Bit();

    // ---- Command handlers and message handlers of the other subsystems ------------
    // Each is defined in its subsystem's file.
    void CMDeleteFile();            // 1059
    void CMPrint();                 // 1068
    void CMPrinterSetup();          // 1069
    void CMEditCut();               // 24320
    void CMEditCopy();              // 24321
    void CMEditPaste();             // 24322
    void CMClearImage();            // 1026
    void CMCrop();                  // 1039
    void CMResize();                // 1030
    void CMFlipHorizontal();        // 1041
    void CMFlipVertical();          // 1040
    void CMRotateClockwise();       // 1048
    void CMRotateCounterClockwise();// 1047
    void CMGrayScale();             // 1062
    void CMNegative();              // 1082
    void CMHSVAdjust();             // 1029
    void CMYCbCrAdjust();           // 1079
    void CMColorBalance();          // 1027
    void CMContrastEnhance();       // 1028
    void CMGammaCorrection();       // 1060
    void CMInteractiveRGB();        // 1091
    void CMAutoResize();            // 1025
    void CMShowScrollBars();        // 1061
    void CMPlaceSame();             // 1063
    void CMJpegOptions();           // 1045
    void CMSlideshowOptions();      // 1046
    void CMPrinterOptions();        // 1071
    void CMMemoryOptions();         // 1081
    void KeyboardScroll(int command);   // 1083 to 1090, from accelerators only

    int64_t WMSize(uint64_t wParam, int64_t lParam);
    int64_t WMLButtonDown(uint64_t wParam, int64_t lParam);
    int64_t WMLButtonUp(uint64_t wParam, int64_t lParam);
    int64_t WMMouseMove(uint64_t wParam, int64_t lParam);
    int64_t WMRButtonDown(uint64_t wParam, int64_t lParam);
    int64_t WMRButtonUp(uint64_t wParam, int64_t lParam);
    int64_t WMSetCursor(uint64_t wParam, int64_t lParam);
    int64_t WMMouseWheel(uint64_t wParam, int64_t lParam);
    int64_t WMMouseHWheel(uint64_t wParam, int64_t lParam);
    int64_t WMPixelScroll(uint64_t wParam, int64_t lParam);
    int64_t WMTimer(uint64_t wParam, int64_t lParam);
    int64_t WMDropFiles(uint64_t wParam, int64_t lParam);
    int64_t WMActivate(uint64_t wParam, int64_t lParam);
    int64_t WMQueryNewPalette(uint64_t wParam, int64_t lParam);
    int64_t WMPaletteChanged(uint64_t wParam, int64_t lParam);
    int64_t WMPaletteIsChanging(uint64_t wParam, int64_t lParam);
    int64_t WMSysColorChange(uint64_t wParam, int64_t lParam);

private:
    void BuildResponseTable();
};

// The scroller of the view: a TScroller whose ScrollTo knows the window's
// two-scroller arrangement.
class TViewerScroller : public plat::TScroller {
public:
    using plat::TScroller::TScroller;
    void ScrollTo(long x, long y) override;
};

// The application.
class TViewerApp : public plat::TApplication {
public:
    // The viewer plays animations; the converter reads first images.
    bool PlaysAnimations = false;
    TViewerApp(const std::string& name, const std::string& commandLine);
    void InitMainWindow() override;
    void InitInstance() override;
};

// The path of the help page, from the executable's directory.
extern std::string HelpPath;
void BuildHelpPath(const std::string& executablePath);

inline TViewerWindow* ViewerWindow() { return static_cast<TViewerWindow*>(Viewer); }

// TViewerWindow: the one object that does the work. It holds the image, the
// options, the operation state, the view, the selection, the file state and
// the batch state; every command is one of its methods. Each subsystem
// defines its own members in its own folder (core/, formats/, ops/, shell/,
// batch/); codecs and operations reach the window through `Viewer`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/image.h"
#include "platform/services.h"
#include "platform/window.h"

class TViewerWindow;
class TViewerScroller;

// The one main window, set when the application creates it.
extern TViewerWindow* Viewer;

// Operation kinds.
enum : int16_t {
    OpIdle = 0,
    OpSaveJpeg = 1,
    OpSaveBmp = 2,
    OpSaveGif = 3,
    OpSaveTarga = 4,
    OpLoadJpeg = 5,
    OpLoadBmp = 6,
    OpLoadGif = 7,
    OpLoadTarga = 8,
    OpSlideshowPause = 9,
};

// Messages of the window's own.
constexpr uint32_t WM_LOADCOMMANDLINE = plat::WM_USER + 0x13;   // 1043

// The application's name, as captions and titles show it.
constexpr const char* kProgramName = "Orvik 2.0";

// The printer set-up record; filled by printing.
struct PrintSetupRecord {
    uint32_t lStructSize = 0;
    plat::TWindow* hwndOwner = nullptr;
    bool HasDevice = false;
};

class TViewerWindow : public plat::TWindow {
public:
    TViewerWindow(plat::TWindow* parent, const std::string& title);
    ~TViewerWindow() override;

    // ---- The image (core/image.cpp) --------------------------------------------
    int16_t HasImage = 0;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    int16_t HasColorTable = 0;
    int64_t RowBytes = 0;
    int64_t ImageBytes = 0;
    int32_t NumColors = 0;
    int32_t ColorTableBytes = 0;
    // The header and the colour table lie together so that their address
    // is a BITMAPINFO.
    struct {
        plat::BITMAPINFOHEADER ImageHeader;
        plat::RGBQUAD ImageColors[256];
    } Dib;
    plat::BITMAPINFOHEADER& ImageHeader = Dib.ImageHeader;
    plat::RGBQUAD (&ImageColors)[256] = Dib.ImageColors;
    uint8_t* ImageBits = nullptr;
    std::unique_ptr<plat::Palette> PaletteHandle;
    struct LogPaletteBlock {
        uint16_t palVersion = 0x300;
        uint16_t palNumEntries = 256;
        plat::PALETTEENTRY palPalEntry[256];
    };
    std::unique_ptr<LogPaletteBlock> LogPalette;
    int16_t PaletteDisplay = 0;

    int64_t BitsBlockSizeFor(int64_t imageBytes, int64_t rowBytes, int64_t height) const;
    int64_t BitsBlockSize() const;
    int16_t AllocateImageBits();
    // Frees ImageBits (whoever replaces or discards the block calls this).
    void FreeImageBits();
    int16_t RebuildPalette();

    // ---- Operations and messages (core/operation.cpp) --------------------------------
    int16_t OperationKind = OpIdle;
    int16_t Cancelled = 0;
    int16_t Quitting = 0;
    // A cancel seen inside the pump is held here until the codec's progress
    // function runs the abort routine on its own stack.
    int16_t PendingAbort = OpIdle;

    void SetOperation(int16_t kind);
    void CancelOperation();
    void ShowProgress(int16_t pass, int16_t passes, int16_t percent);
    void PumpMessages();
    int16_t ErrorBox(plat::TWindow* owner, const char* format, ...);
    int16_t WarningBox(plat::TWindow* owner, const char* format, ...);
    int16_t ConfirmBox(plat::TWindow* owner, const char* format, ...);
    void ReportOutOfMemory();
    void CMCancelOperation();   // 1058
    const char* ProgramName() const { return kProgramName; }

    // ---- Options (core/settings.cpp) -------------------------------------------------
    int16_t Read8Bit = 0;
    int16_t UseSysColors = 0;
    int16_t Write14Bmps = 1;
    int16_t AutoResize = 1;
    int16_t ShowSBars = 1;
    int16_t FitOnLoad = 0;
    int16_t PosMode = 0;
    int16_t DropMode = 0;
    int16_t ProportVal = 1;
    int16_t ProportSat = 1;
    int16_t LockRGBGamma = 1;
    int16_t Quant2Pass = 1;
    int16_t NColorsQuant = 256;
    int16_t FloydStDithering = 1;
    int16_t GrayScaleLoad = 0;
    int16_t JpegQuality = 75;
    int16_t SmoothFactor = 0;
    int16_t SamplingFactors = 155;
    int16_t OptimizeEntropy = 1;
    int16_t GrayScaleSave = 0;
    int16_t CycleSlideshow = 0;
    int16_t AutoSlideshow = 1;
    int16_t DelaySlideshow = 5;
    int16_t FitToPrinterPage = 1;
    int32_t PercentColsPrint = 100;
    int32_t PercentLinsPrint = 100;
    int16_t UseTmpFiles = 1;
    std::string TmpPath = "./";

    void WriteStringSetting(const char* text, const char* key);
    void ReadStringSetting(const char* key, std::string& buffer);
    void WriteIntSetting(int16_t value, const char* key);
    void ReadIntSetting(const char* key, int16_t* member);
    void ApplyDefaultSettings();
    void LoadSettings();
    void SaveSettings();   // 1044

    // ---- Files (formats/file_commands.cpp) -------------------------------------------
    int16_t OpenFormat = 1;
    int16_t SaveFormat = 1;
    int16_t FileFormat = 1;
    std::string LastDirectory;
    std::string FilePath = "*.jpg";
    std::string LastFilePath;
    std::string FileTitle;

    void CMFileOpen();
    void CMFileSave();
    void CMFileSaveAs();
    void EnterFileDirectory(const std::string& path);
    int16_t LoadFile(const std::string& path);
    // After a reader succeeded: the file members name the loaded file, fit
    // on load applies, and the picture is the window's.
    void TakeLoadedFile(const std::string& path);

    // ---- Colour cube (formats/color_cube.cpp) -----------------------------------------
    uint8_t* RangeLimitTable = nullptr;   // 768 bytes: 256 zeros, 0..255, 256 times 255
    uint8_t* RangeLimit = nullptr;        // RangeLimitTable + 256: RangeLimit[x] clamps -256..511
    int16_t PrepareRangeLimit();
    void FreeRangeLimit();

    // ---- View (shell/view.cpp) -------------------------------------------------------
    TViewerScroller* PlainScroller = nullptr;
    plat::TScroller* ActiveScroller = nullptr;
    int16_t WindowX = 0, WindowY = 0;
    int16_t PaintSuppressed = 0;   // Paint draws nothing while FitView moves the window
    int16_t FitViewActive = 0;     // FitView's guard against the WM_SIZE its own moves send

    void Paint(plat::TDC& dc, bool erase, plat::PaintStruct& ps) override;
    void FitView();
    // Sizes are 32-bit: a picture may be wider than a 16-bit coordinate.
    void ComputeWindowPosition(int32_t width, int32_t height);
    void SizeWindowToClient(int32_t width, int32_t height);
    void ApplyFitOnLoad();
    void SetPlacement(int16_t mode);
    void UpdateTitle();

    // ---- Selection and cursor (shell/selection.cpp) ----------------------------------
    int16_t HasSelection = 0;
    int16_t Selecting = 0;
    int16_t RedrawSelection = 0;
    int32_t SelLeft = 0, SelTop = 0, SelRight = 0, SelBottom = 0;
    plat::CursorId CursorHandle = plat::CursorId::Arrow;
    // The pointer in client coordinates as the last mouse message gave it;
    // the captured drag sees every move, so this is where the pointer is.
    plat::Point LastPointer;

    void ArrowCursor();
    void WaitCursor();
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

    // ---- Geometry (ops/geometry.cpp) ---------------------------------------------------
    int16_t ResizeImage(int32_t width, int32_t height);
    int16_t RotateImage(int16_t clockwise);

    // ---- Batches and printing (batch/) -----------------------------------------------
    PrintSetupRecord PrintSetup;
    int16_t DropActive = 0;
    int16_t DropStopped = 0;
    int16_t SlideWaiting = 0;
    int16_t ManualAdvance = 0;

    // ---- The window (shell/viewer_window.cpp) --------------------------------------------
    void SetupWindow() override;
    void GetWindowClass(plat::WindowClass& wc) override;
    bool CanClose() override;
    void RestoreMainMenu();
    void ShutdownCleanup();
    void WMInitMenu();
    void CMAbout();
    void CMHelp();
    void CMToggle8Bit();

    // ---- Command handlers and message handlers of the other subsystems ------------
    // Each is defined by its subsystem; shell/pending_commands.cpp holds the
    // ones whose subsystem has not landed yet.
    void CMFileDelete();            // 1059
    void CMPrint();                 // 1068
    void CMPrinterSetup();          // 1069
    void CMEditCut();               // 24320
    void CMEditCopy();              // 24321
    void CMEditPaste();             // 24322
    void CMEditDelete();            // 1026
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
    TViewerApp(const std::string& name, const std::string& commandLine);
    void InitMainWindow() override;
    void InitInstance() override;
};

// The profile file of the options, "orvik.ini" in the user's configuration
// directory ($XDG_CONFIG_HOME/orvik, else ~/.config/orvik, created when
// missing; "orvik.ini" in the current directory when there is no home).
// BuildProfilePath fills ProfilePath; saving and loading call it first.
extern std::string ProfilePath;
void BuildProfilePath();

// The path of the help page, from the executable's directory.
extern std::string HelpPath;
void BuildHelpPath(const std::string& executablePath);

// What codecs and operations know of the window: the picture, the options,
// the operation state and the file names, and the few services they call on
// it (progress, message boxes, the pump, the cursor, the busy menu). The
// shell's TViewerWindow is this host; readers, writers and operations reach
// it through `Viewer` and never include the window class, so everything
// below the shell builds and runs without it.
#pragma once

#include <cstdint>
#include <string>

#include "core/image_state.h"
#include "core/options.h"

namespace plat {
class TWindow;
}

// Operation kinds. Every kind but OpIdle and OpSlideshowPause is a codec's,
// given by its format's row (formats/registry.cpp) and aborted by a cancel.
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
    // PNG came after the five formats, so its kinds follow the others.
    OpLoadPng = 10,
    OpSavePng = 11,
    // The formats of the web and of phones, after PNG's kinds (10 and 11).
    OpLoadWebp = 12,
    OpSaveWebp = 13,
    OpLoadTiff = 14,
    OpSaveTiff = 15,
    OpLoadHeif = 16,
    OpLoadJxl = 17,
};

// The application's name, as captions and titles show it.
constexpr const char* kProgramName = "Orvik 2.0";

struct OperationState {
    int16_t OperationKind = OpIdle;
    int16_t Cancelled = 0;
    int16_t Quitting = 0;
    // A cancel seen inside the pump is held here until the codec's progress
    // function runs the abort routine on its own stack.
    int16_t PendingAbort = OpIdle;
    // A drop batch under way, and whether a cancel has stopped it.
    int16_t DropActive = 0;
    int16_t DropStopped = 0;
    // The number of files in the drop being processed (32 bits: a drop of
    // more files than 16 bits count must not lose the rest).
    uint32_t DropCount = 0;
};

// The names of the file the picture came from and of the dialogs' choices.
struct FileState {
    int16_t OpenFormat = 1;
    int16_t SaveFormat = 1;
    int16_t FileFormat = 1;
    std::string LastDirectory;
    std::string FilePath = "*.jpg";
    std::string LastFilePath;
    std::string FileTitle;
    // The page of a multi-page file the next read takes, from 0 (the first,
    // as a plain Open reads it); set by whoever turns a page, for one read.
    int32_t RequestedPage = 0;
};

class TViewerHost : public ImageState, public ViewerOptions, public OperationState, public FileState {
public:
    virtual ~TViewerHost() = default;

    // ---- What the shell provides -----------------------------------------------------
    // The window that owns the message boxes and whose caption shows progress.
    virtual plat::TWindow* HostWindow() = 0;
    virtual void WaitCursor() = 0;
    virtual void ArrowCursor() = 0;
    // Replaces the menu bar by one of the one-item busy menus ("LOAD_MENU", ...).
    virtual void ShowBusyMenu(const char* menuName) = 0;
    virtual void RestoreMainMenu() = 0;

    // ---- How the host shows progress, pumps and asks ----------------------------------
    // The window's own (core/operation.cpp): the progress in its caption, the
    // message pump, the boxes it owns. A host without a window (the read
    // ahead of the command line's picture, batch/read_ahead.cpp) gives its
    // own: it notes the progress, looks for a cancel instead of pumping, and
    // answers a box unshown.
    virtual void ShowProgress(int16_t pass, int16_t passes, int16_t percent);
    // Dispatches what is queued; stops at a quit or a pending abort.
    virtual void PumpMessages();
    // Shows text in a box of the style (MB_...), its caption made of
    // captionFormat and the program's name; the answer (IDOK, IDYES, ...).
    virtual int ShowBox(plat::TWindow* owner, const char* captionFormat, uint32_t style, const std::string& text);

    // ---- Operations and messages (core/operation.cpp) --------------------------------
    void SetOperation(int16_t kind);
    void CancelOperation();
    // owner may be null: the host's window owns the box.
    int16_t ErrorBox(plat::TWindow* owner, const char* format, ...);
    int16_t WarningBox(plat::TWindow* owner, const char* format, ...);
    int16_t ConfirmBox(plat::TWindow* owner, const char* format, ...);
    void ReportOutOfMemory();
    void CMCancelOperation();   // 1058
    const char* ProgramName() const { return kProgramName; }

    // ---- The palette of an 8-bit picture (core/image.cpp) ----------------------------
    int16_t RebuildPalette();

    // ---- The range-limit table (core/image.cpp) --------------------------------------
    uint8_t* RangeLimitTable = nullptr;   // 768 bytes: 256 zeros, 0..255, 256 times 255
    uint8_t* RangeLimit = nullptr;        // RangeLimitTable + 256: RangeLimit[x] clamps -256..511
    int16_t PrepareRangeLimit();
    void FreeRangeLimit();

    // ---- Options (core/settings.cpp) -------------------------------------------------
    void WriteStringSetting(const char* text, const char* key);
    void ReadStringSetting(const char* key, std::string& buffer);
    void WriteIntSetting(int16_t value, const char* key);
    void ReadIntSetting(const char* key, int16_t* member);
    void ApplyDefaultSettings();
    void LoadSettings();
    // LoadSettings without the window system: Read8Bit's default is given,
    // and a file of another program is left as it is.
    void ReadSettings(bool paletteDisplay, bool rewriteForeignFile);
    void SaveSettings();   // 1044
};

// The one host, set when the application creates its window. Each thread
// has its own: the read-ahead thread points it at its silent host.
extern thread_local TViewerHost* Viewer;

// The read ahead of the command line's picture: a reader run on a thread of
// its own, on a host without a window, while the main thread starts the
// window system; see batch/read_ahead.h.
//
// Every codec keeps its state in its own file and `Viewer` is per thread,
// so the reader is safe on its thread as long as the main thread runs no
// codec meanwhile: the main thread only starts Qt and makes the window
// until LoadFile waits here for the read to end.
#include "batch/read_ahead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "core/paths.h"
#include "formats/registry.h"
#include "shell/viewer_window.h"

namespace {

// The host of the read: the image and the options of a window, no window.
class TReadAheadHost : public TViewerHost {
public:
    TReadAheadHost() {
        LogPalette = std::make_unique<LogPaletteBlock>();
        PaletteHandle = std::make_unique<plat::Palette>(256);
    }
    plat::TWindow* HostWindow() override { return nullptr; }
    void WaitCursor() override {}
    void ArrowCursor() override {}
    void ShowBusyMenu(const char*) override {}
    void RestoreMainMenu() override {}

    // The progress is noted for the window, which shows it.
    void ShowProgress(int16_t pass, int16_t passes, int16_t percent) override {
        if (ImageBits && Shape.load() == 0) NoteShape();
        Shown.store(pass << 16 | passes << 8 | percent);
        PumpMessages();
    }
    // In place of the pump: the window's cancel marks the abort pending.
    void PumpMessages() override {
        if (CancelWanted.load() && PendingAbort == OpIdle && OperationKind != OpIdle) CancelOperation();
    }
    // A box is not shown: the window reads the file again and shows it.
    int ShowBox(plat::TWindow*, const char*, uint32_t, const std::string&) override {
        Spoke.store(true);
        return 0;
    }

    // The picture's size as the window will show it: turned a quarter
    // (orientations 5 to 8), with its sides swapped. Called on the reader's
    // thread once the header is read.
    void NoteShape() {
        const bool turned = CameraOrientation >= 5 && CameraOrientation <= 8;
        const uint32_t w = uint32_t(turned ? ImageHeight : ImageWidth), h = uint32_t(turned ? ImageWidth : ImageHeight);
        Shape.store(uint64_t(w) << 32 | h);
    }
    // False until the header is read.
    bool ShapeKnown(int32_t& width, int32_t& height) const {
        const uint64_t shape = Shape.load();
        width = int32_t(shape >> 32);
        height = int32_t(shape & 0xFFFFFFFFu);
        return shape != 0;
    }

    std::atomic<int32_t> Shown{-1};   // the last progress: pass, passes, percent
    std::atomic<uint64_t> Shape{0};   // NoteShape's width and height, one store for both
    std::atomic<bool> CancelWanted{false};
    std::atomic<bool> Spoke{false};
};

std::atomic<bool> g_holdReads{false};

struct ReadAhead {
    std::string Path;
    TReadAheadHost Host;
    int16_t Format = 0;
    int16_t Result = 0;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;

    void Run() {
        Viewer = &Host;
        while (g_holdReads.load() && !Host.CancelWanted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Format = DetectFileFormat(Path, FormatFromName(Path));
        Result = ReadImageFile(Format, Path);
        if (Result && Host.ImageBits && Host.Shape.load() == 0) Host.NoteShape();   // a read too short for progress
        Host.SetOperation(OpIdle);
        Viewer = nullptr;
        std::lock_guard<std::mutex> hold(Lock);
        Done = true;
        Ended.notify_all();
    }
    ~ReadAhead() {
        Host.CancelWanted.store(true);
        if (Thread.joinable()) Thread.join();
    }
};

std::unique_ptr<ReadAhead> g_readAhead;

// The read ahead of the picture the command line names, or null.
ReadAhead* ReadAheadOf(const std::string& commandLine) {
    return g_readAhead && g_readAhead->Path == AbsolutePath(commandLine) ? g_readAhead.get() : nullptr;
}

// Whether the window takes the read's picture: a read that said nothing
// (no box, no error), of the format the window found, with its options.
bool Adoptable(const ReadAhead& a, const TViewerWindow& w, int16_t format) {
    const ViewerOptions& ours = w;
    const ViewerOptions& theirs = a.Host;
    return !a.Host.Spoke.load() && a.Format == format && a.Result != 0 && ours == theirs;
}

// The picture of the read becomes the window's, as if the window's own
// reader had read it.
void AdoptPicture(TViewerWindow& w, TViewerHost& h) {
    w.DiscardImage();
    w.HasColorTable = h.HasColorTable;
    w.ImageWidth = h.ImageWidth;
    w.ImageHeight = h.ImageHeight;
    w.RowBytes = h.RowBytes;
    w.ImageBytes = h.ImageBytes;
    w.NumColors = h.NumColors;
    w.ColorTableBytes = h.ColorTableBytes;
    w.Dib = h.Dib;
    w.CameraOrientation = h.CameraOrientation;
    w.Metadata = std::move(h.Metadata);
    w.Origin = h.Origin;
    w.ImageBits = h.ImageBits;
    h.ImageBits = nullptr;
    w.RebuildPalette();
}

}  // namespace

void StartReadAhead(const std::string& commandLine) {
    if (commandLine.empty() || g_readAhead) return;
    auto a = std::make_unique<ReadAhead>();
    a->Path = AbsolutePath(commandLine);
    // The options come from the profile file on this thread, before the
    // read starts; the display is taken for a true-colour one.
    a->Host.ReadSettings(false, false);
    a->Thread = std::thread([r = a.get()] { r->Run(); });
    g_readAhead = std::move(a);
}

bool TakeReadAhead(TViewerWindow& w, const std::string& path, int16_t format, int16_t& loaded) {
    std::unique_ptr<ReadAhead> a = std::move(g_readAhead);
    if (!a) return false;
    if (a->Path != path) return false;   // ended by its destructor

    // The window waits as its own reader would run: the operation set, the
    // progress in the title, the pump, a cancel from the busy menu.
    w.SetOperation(LoadOperationOf(format));
    int32_t shown = -1;
    bool cancelled = false;
    bool prepared = false;
    std::unique_lock<std::mutex> hold(a->Lock);
    while (!a->Done) {
        hold.unlock();
        int32_t width, height;
        if (!prepared && a->Host.ShapeKnown(width, height)) {
            // The header is read: the window takes the picture's shape now.
            prepared = true;
            w.PrepareViewFor(width, height);
        }
        int32_t now = a->Host.Shown.load();
        if (now >= 0 && now != shown) {
            shown = now;
            w.ShowProgress(int16_t(now >> 16), int16_t((now >> 8) & 0xFF), int16_t(now & 0xFF));
        } else {
            w.PumpMessages();
        }
        if (!cancelled && (w.PendingAbort != OpIdle || w.Quitting)) {
            cancelled = true;
            a->Host.CancelWanted.store(true);
        }
        hold.lock();
        a->Ended.wait_for(hold, std::chrono::milliseconds(2), [&] { return a->Done; });
    }
    hold.unlock();
    a->Thread.join();
    // A cancel marked the abort pending for the reader, which has run it.
    w.PendingAbort = OpIdle;

    const bool same = Adoptable(*a, w, format);
    if (!same) {
        // A cancelled load ends with no picture rather than a second read.
        if (!cancelled) return false;
        loaded = 0;
        return true;
    }
    AdoptPicture(w, a->Host);
    loaded = a->Result;
    return true;
}

bool TViewerWindow::LoadCommandLineEarly(const std::string& commandLine) {
    // Fitting on load scales the picture to the screen less the window
    // manager's frame, which is known only once the window is on the screen.
    if (FitOnLoad != 0) return false;
    ReadAhead* a = ReadAheadOf(commandLine);
    if (!a) return false;
    {
        std::lock_guard<std::mutex> hold(a->Lock);
        if (!a->Done) return false;
    }
    if (!Adoptable(*a, *this, DetectFileFormat(a->Path, FormatFromName(a->Path)))) return false;
    LoadFile(commandLine);
    return true;
}

void TViewerWindow::PrepareCommandLineView(const std::string& commandLine) {
    ReadAhead* a = ReadAheadOf(commandLine);
    int32_t width, height;
    if (a && a->Host.ShapeKnown(width, height)) PrepareViewFor(width, height);
}

void EndReadAhead() { g_readAhead.reset(); }

void WaitForReadAhead() {
    if (!g_readAhead) return;
    std::unique_lock<std::mutex> hold(g_readAhead->Lock);
    g_readAhead->Ended.wait(hold, [] { return g_readAhead->Done; });
}

void HoldReadAhead(bool hold) { g_holdReads.store(hold); }

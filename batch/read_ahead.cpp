// The read ahead of the command line's picture: a background read
// (batch/background_read.h) while the main thread starts the window system;
// see batch/read_ahead.h.
#include "batch/read_ahead.h"

#include <atomic>
#include <memory>
#include <thread>

#include "batch/background_read.h"
#include "core/paths.h"
#include "formats/registry.h"
#include "shell/viewer_window.h"

namespace {

std::atomic<bool> g_holdReads{false};

struct ReadAhead {
    BackgroundRead Read;
    std::thread Thread;

    ~ReadAhead() {
        Read.Cancel();
        if (Thread.joinable()) Thread.join();
    }
};

std::unique_ptr<ReadAhead> g_readAhead;

// The read ahead of the picture the command line names, or null.
ReadAhead* ReadAheadOf(const std::string& commandLine) {
    return g_readAhead && g_readAhead->Read.Path == AbsolutePath(commandLine) ? g_readAhead.get() : nullptr;
}

}  // namespace

void StartReadAhead(const std::string& commandLine) {
    if (commandLine.empty() || g_readAhead) return;
    auto a = std::make_unique<ReadAhead>();
    a->Read.Path = AbsolutePath(commandLine);
    a->Read.Held = &g_holdReads;
    // The options come from the profile file on this thread, before the
    // read starts; the display is taken for a true-colour one.
    a->Read.Host.ReadSettings(false, false);
    a->Thread = std::thread([r = &a->Read] { r->Run(); });
    g_readAhead = std::move(a);
}

bool TakeReadAhead(TViewerWindow& w, const std::string& path, int16_t format, int16_t& loaded) {
    std::unique_ptr<ReadAhead> a = std::move(g_readAhead);
    if (!a) return false;
    if (a->Read.Path != path) return false;   // ended by its destructor

    const bool cancelled = a->Read.WaitShowing(w, format);
    a->Thread.join();
    // A cancelled load ends with no picture rather than a second read, also
    // when the read finished while the window asked whether to cancel.
    if (cancelled || !a->Read.Adoptable(w, format)) {
        if (!cancelled) return false;
        loaded = 0;
        return true;
    }
    a->Read.AdoptInto(w);
    loaded = a->Read.Result;
    return true;
}

bool TViewerWindow::LoadCommandLineEarly(const std::string& commandLine) {
    // Fitting on load scales the picture to the screen less the window
    // manager's frame, which is known only once the window is on the screen.
    if (FitOnLoad != 0) return false;
    ReadAhead* a = ReadAheadOf(commandLine);
    if (!a) return false;
    if (!a->Read.IsDone()) return false;
    if (!a->Read.Adoptable(*this, DetectFileFormat(a->Read.Path, FormatFromName(a->Read.Path)))) return false;
    LoadFile(commandLine);
    return true;
}

void TViewerWindow::PrepareCommandLineView(const std::string& commandLine) {
    ReadAhead* a = ReadAheadOf(commandLine);
    int32_t width, height;
    if (a && a->Read.Host.ShapeKnown(width, height)) PrepareViewFor(width, height);
}

void EndReadAhead() { g_readAhead.reset(); }

void WaitForReadAhead() {
    if (!g_readAhead) return;
    BackgroundRead& r = g_readAhead->Read;
    std::unique_lock<std::mutex> hold(r.Lock);
    r.Ended.wait(hold, [&] { return r.Done; });
}

void HoldReadAhead(bool hold) { g_holdReads.store(hold); }

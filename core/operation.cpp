// Long operations: the operation kind, cancel, the progress title, the
// message pump and the three message boxes.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/codec.h"
#include "core/viewer_host.h"
#include "platform/services.h"
#include "platform/window.h"

using namespace plat;

// Keeps a long operation responsive and open to cancelling. A codec reports through CodecProgress,
// which dispatches waiting window messages; a CancelOperation reached from one leaves the kind in
// PendingAbort, and CheckPendingAbort then runs the abort routine and unwinds. SetOperation must
// come first, since a cancel while the kind is OpIdle leaves nothing pending. Viewer is per thread
// and starts null, so a thread must set it before using CodecProgress.
thread_local TViewerHost* Viewer = nullptr;

// Clears what an earlier cancel left: a stale PendingAbort would stop PumpMessages from
// dispatching and abort the new operation at its first step.
void TViewerHost::SetOperation(int16_t kind) {
    OperationKind = kind;
    Cancelled = 0;
    PendingAbort = OpIdle;
}

void TViewerHost::CancelOperation() {
    if (DropActive) DropStopped = 1;
    Cancelled = 1;
    int16_t k = OperationKind;
    // Set idle at once, so a second cancel does not raise PendingAbort again.
    OperationKind = OpIdle;
    if (k == OpSlideshowPause)
        DropStopped = 1;
    else if (k != OpIdle)
        PendingAbort = k;   // a codec's: its progress step runs the abort routine
}

void TViewerHost::CMCancelOperation() {
    if (ConfirmBox(nullptr, "Are you sure you want to cancel ?")) CancelOperation();
}

// pass counts from 0: pass 0 of 2 shows as 1/2.
void TViewerHost::ShowProgress(int16_t pass, int16_t passes, int16_t percent) {
    char title[160];
    std::snprintf(title, sizeof title, "%s - %s: %d/%d %3d%%", ProgramName(), FileTitle.c_str(), pass + 1, passes,
                  percent);
    if (TWindow* w = HostWindow()) w->SetCaption(title);
    PumpMessages();
}

void TViewerHost::PumpMessages() {
    Message m;
    // A pending abort stops the pump too, so that the codec unwinds at once.
    while (!Quitting && PendingAbort == OpIdle && PeekMessage(m)) {
        if (m.Msg == WM_QUIT) {
            PostQuitMessage(int(m.WParam));   // keep it for the main loop
            // Without leaving the loop, the next PeekMessage could fetch the quit just reposted,
            // again and again.
            break;
        }
        DispatchMessage(m);
    }
}

static std::string FormatText(const char* format, va_list args) {
    va_list copy;
    // The measuring call uses up the list it reads, so it gets a copy and args stays fresh for the
    // second call.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return format;
    std::vector<char> buf(size_t(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    return std::string(buf.data(), size_t(n));
}

int TViewerHost::ShowBox(TWindow* owner, const char* captionFormat, uint32_t style, const std::string& text) {
    char caption[100];
    std::snprintf(caption, sizeof caption, captionFormat, kProgramName);
    return MessageBox(owner ? owner : HostWindow(), text, caption, style);
}

int16_t TViewerHost::ErrorBox(TWindow* owner, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowBox(owner, "%s Error", MB_OK | MB_ICONEXCLAMATION, FormatText(format, args));
    va_end(args);
    return 0;
}

int16_t TViewerHost::WarningBox(TWindow* owner, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowBox(owner, "%s Warning", MB_OK | MB_ICONEXCLAMATION, FormatText(format, args));
    va_end(args);
    return 0;
}

int16_t TViewerHost::ConfirmBox(TWindow* owner, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int answer = ShowBox(owner, "%s Confirmation", MB_YESNO | MB_ICONQUESTION, FormatText(format, args));
    va_end(args);
    return answer == IDYES ? 1 : 0;
}

void TViewerHost::ReportOutOfMemory() { ErrorBox(nullptr, "Not enough memory for this operation ..."); }

void ReportCodecOutOfMemory() { Viewer->ReportOutOfMemory(); }

// ---- CodecProgress ---------------------------------------------------------------

void CodecProgress::Step(int64_t done, int64_t total, int16_t pass, int16_t passes) {
    // Rounded down: 299 of 30000 gives 0, 300 gives 1. The title is rewritten only when this
    // number changes; other steps just pump.
    int percent = total > 0 ? int(done * 100 / total) : 0;
    if (percent == last_) {
        Viewer->PumpMessages();
    } else {
        last_ = percent;
        Viewer->ShowProgress(pass, passes, int16_t(percent));
    }
    CheckPendingAbort();
}

void CodecProgress::Pump() {
    Viewer->PumpMessages();
    CheckPendingAbort();
}

void CodecProgress::CheckPendingAbort() {
    if (Viewer->PendingAbort == OpIdle) return;
    // Reset before abort_, which normally does not return; left set, it would block later pumping.
    Viewer->PendingAbort = OpIdle;
    abort_();
    // An abort routine always unwinds; should one return, unwind all the same.
    UnwindToCodecEntry();
}

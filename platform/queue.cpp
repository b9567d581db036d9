// The one message queue of the one thread: posted messages in order, then
// paint requests of invalid windows, then due timers, as the window system
// orders them. Native input reaches it through the backend.
#include <algorithm>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/drop.h"
#include "platform/window.h"

namespace plat {

namespace {

// Feeds a message loop that fetches with GetMessage or PeekMessage and hands the result to
// DispatchMessage. Each fetch first lets the backend turn native events into messages, then
// TakeQueued picks the next one. Only posted messages are stored; quit, paint and timer messages
// are made up at the moment of the fetch from a flag, the windows' invalid regions and the timer
// list. All of it shares one Queue without locking, so every call belongs on the same thread.
struct Timer {
    TWindow* window;
    int id;
    uint32_t elapse;
    // A time on the backend's NowMs clock, not an interval. Without a backend the clock reads 0.
    uint64_t due;
};

struct Queue {
    std::deque<Message> posted;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
};

Queue& Q() {
    static Queue q;
    return q;
}

// A posted drop that will never be dispatched is released here.
void ReleaseDrop(const Message& m) {
    if (m.Msg == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(uintptr_t(m.WParam)));
}

}  // namespace

// Never destroyed, so that a window destroyed during static destruction
// still finds the list.
std::vector<TWindow*>& LiveWindows() {
    static auto* windows = new std::vector<TWindow*>;
    return *windows;
}

// Must run before w goes away: the posted messages and the timers hold its bare pointer. The drops
// are released first, while their messages can still be read.
void ForgetWindowMessages(TWindow* w) {
    auto& q = Q();
    for (const Message& m : q.posted)
        if (m.Window == w) ReleaseDrop(m);
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [w](const Message& m) { return m.Window == w; }),
                   q.posted.end());
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [w](const Timer& t) { return t.window == w; }),
                   q.timers.end());
}

void PostMessage(TWindow* w, uint32_t msg, uint64_t wParam, int64_t lParam) {
    Q().posted.push_back({w, msg, wParam, lParam});
}

void PostQuitMessage(int code) {
    Q().quit = true;
    Q().quitCode = code;
}

bool QuitPosted() { return Q().quit; }
int QuitCode() { return Q().quitCode; }

void ResetMessageQueue() {
    auto& q = Q();
    for (const Message& m : q.posted) ReleaseDrop(m);
    q.posted.clear();
    q.timers.clear();
    q.quit = false;
    q.quitCode = 0;
}

size_t QueuedMessageCount() { return Q().posted.size(); }

bool SetTimer(TWindow* w, int id, uint32_t elapseMs) {
    if (HaveBackend() && !TheBackend().TimersAvailable()) return false;
    auto& q = Q();
    uint64_t now = HaveBackend() ? TheBackend().NowMs() : 0;
    // A window and id pair occurs at most once: setting it again restarts the timer, so KillTimer
    // can stop at the first match.
    for (auto& t : q.timers)
        if (t.window == w && t.id == id) {
            t.elapse = elapseMs;
            t.due = now + elapseMs;
            return true;
        }
    q.timers.push_back({w, id, elapseMs, now + elapseMs});
    return true;
}

bool KillTimer(TWindow* w, int id) {
    auto& q = Q();
    auto it = std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.window == w && t.id == id; });
    if (it == q.timers.end()) return false;
    q.timers.erase(it);
    return true;
}

// UINT64_MAX means that no timer is set; the waiting loops test for it.
static uint64_t NextTimerDue() {
    uint64_t deadline = UINT64_MAX;
    for (auto& t : Q().timers) deadline = std::min(deadline, t.due);
    return deadline;
}

// Whether TakeQueued would find something, without taking it.
static bool AnythingQueued() {
    // Has to test the same sources as TakeQueued, or WaitMessage would report a message that
    // cannot be fetched, or sleep on one that can.
    auto& q = Q();
    if (!q.posted.empty() || q.quit) return true;
    for (TWindow* w : LiveWindows())
        if (w->HasInvalidRegion() && w->IsVisible()) return true;
    uint64_t now = HaveBackend() ? TheBackend().NowMs() : 0;
    return NextTimerDue() <= now;
}

static bool TakeQueued(Message& out) {
    auto& q = Q();
    if (!q.posted.empty()) {
        out = q.posted.front();
        q.posted.pop_front();
        return true;
    }
    // The quit request is seen only when nothing else is posted before it.
    if (q.quit) {
        out = {nullptr, WM_QUIT, uint64_t(q.quitCode), 0};
        return true;
    }
    // Nothing is removed here: the window is reported again until its region is valid or it is
    // hidden, and timers wait meanwhile.
    for (TWindow* w : LiveWindows())
        if (w->HasInvalidRegion() && w->IsVisible()) {
            out = {w, WM_PAINT, 0, 0};
            return true;
        }
    uint64_t now = HaveBackend() ? TheBackend().NowMs() : 0;
    for (auto& t : q.timers)
        if (t.due <= now) {
            // Counted from now, not from the missed time, so a late timer fires once instead of
            // catching up: due at 1000 with elapse 100 but taken at 1350, it is next due at 1450.
            // At least 1 ms is added, else an elapse of 0 would be due again at once.
            t.due = now + std::max<uint32_t>(t.elapse, 1);
            out = {t.window, WM_TIMER, uint64_t(t.id), 0};
            return true;
        }
    return false;
}

bool PeekMessage(Message& out) {
    if (HaveBackend()) TheBackend().ProcessEvents(false, 0);
    if (!TakeQueued(out)) return false;
    // TakeQueued leaves the flag set; clearing it here delivers each quit request once.
    if (out.Msg == WM_QUIT) Q().quit = false;
    return true;
}

// False means WM_QUIT, or that nothing is queued and nothing can be waited for; in the second case
// out is left unwritten.
bool GetMessage(Message& out) {
    for (;;) {
        if (PeekMessage(out)) return out.Msg != WM_QUIT;
        if (!HaveBackend()) return false;
        uint64_t deadline = NextTimerDue();
        if (!TheBackend().CanWait() && deadline == UINT64_MAX) return false;
        TheBackend().ProcessEvents(true, deadline);
    }
}

bool WaitMessage() {
    if (!HaveBackend()) return AnythingQueued();
    for (;;) {
        TheBackend().ProcessEvents(false, 0);
        if (AnythingQueued()) return true;
        uint64_t deadline = NextTimerDue();
        if (!TheBackend().CanWait() && deadline == UINT64_MAX) return false;
        // A native event that brings no message of ours wakes the wait too:
        // look again.
        TheBackend().ProcessEvents(true, deadline);
    }
}

int64_t DispatchMessage(const Message& m) {
    if (!m.Window) return 0;
    auto& live = LiveWindows();
    // The window may have been destroyed since the message was fetched, so its pointer is only
    // compared until it is found in the live list.
    if (std::find(live.begin(), live.end(), m.Window) == live.end()) return 0;
    if (m.Msg == WM_PAINT && !m.Window->HasInvalidRegion()) return 0;
    return m.Window->HandleMessage(m.Msg, m.WParam, m.LParam);
}

// Goes round the queue and returns the handler's result. Unlike DispatchMessage it does not look w
// up, so w must be alive.
int64_t SendMessage(TWindow* w, uint32_t msg, uint64_t wParam, int64_t lParam) {
    if (!w) return 0;
    return w->HandleMessage(msg, wParam, lParam);
}

}  // namespace plat

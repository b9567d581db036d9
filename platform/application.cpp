// TApplication: the main message loop with accelerator translation, and the
// backend registry.
#include <cstdlib>

#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace plat {

namespace {
Backend* g_backend = nullptr;
TApplication* g_app = nullptr;
}  // namespace

Backend& TheBackend() {
    // There is no fallback backend: a call before SetBackend ends the process, so code that may
    // run earlier must ask HaveBackend first.
    if (!g_backend) std::abort();
    return *g_backend;
}
void SetBackend(Backend* backend) { g_backend = backend; }
bool HaveBackend() { return g_backend != nullptr; }

TApplication* GetApplication() { return g_app; }

TApplication::TApplication(const std::string& name, const std::string& commandLine)
    : Name(name), CommandLine(commandLine) {
    g_app = this;
}

TApplication::~TApplication() {
    // The window goes first, while GetApplication can still return this object to code that runs
    // during its destruction.
    MainWindow.reset();
    // A later TApplication may have taken the pointer over; it is cleared only if it is still
    // ours.
    if (g_app == this) g_app = nullptr;
}

void TApplication::InitInstance() {
    InitMainWindow();
    if (!MainWindow) return;
    MainWindow->Create();
    MainWindow->ShowWindow(ShowCommand);
}

int TApplication::Run() {
    InitInstance();
    // InitInstance reports no failure itself, so a missing or uncreated window is detected here
    // and gives status 1 without entering the loop.
    if (!MainWindow || !MainWindow->Created()) return Status = 1;
    return Status = MessageLoop();
}

int TApplication::MessageLoop() {
    Message m;
    while (GetMessage(m)) {
        if (!TranslateAccelerator(m)) DispatchMessage(m);
    }
    return QuitCode();
}

// Key messages carry the virtual key (WM_KEYDOWN) or the character
// (WM_CHAR) in wParam and the modifiers in lParam: 1 Control, 2 Shift, 4 Alt.
bool TApplication::TranslateAccelerator(const Message& m) {
    if (!HAccTable || !MainWindow || (m.Msg != WM_KEYDOWN && m.Msg != WM_CHAR)) return false;
    bool ctrl = m.LParam & 1, shift = m.LParam & 2, alt = m.LParam & 4;
    for (const Accelerator& a : *HAccTable) {
        // Character entries ignore the modifiers; key entries need all three to match exactly, so
        // lParam 3 (Control and Shift) does not hit an entry with Control alone.
        bool hit = a.Char ? (m.Msg == WM_CHAR && int(m.WParam) == a.Key)
                          : (m.Msg == WM_KEYDOWN && int(m.WParam) == a.Key && a.Control == ctrl && a.Shift == shift &&
                             a.Alt == alt);
        if (hit) {
            // The first matching entry wins, and returning true keeps the key message from being
            // dispatched as well.
            SendMessage(MainWindow.get(), WM_COMMAND, uint64_t(a.Command), kFromAccelerator);
            return true;
        }
    }
    return false;
}

int TApplication::ExecDialog(TDialog* dialog) { return dialog ? dialog->Execute() : -1; }

}  // namespace plat

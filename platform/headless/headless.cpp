/*
 * Stands in for a desktop by turning each request to the backend into a change of plain member
 * state, an answer from a script, or both. Tests fill in the scripts and switches, run the
 * program, then read back what was recorded. Nothing here waits for a user or for real time: a
 * wait moves the simulated clock, and a prompt or dialog returns as soon as its script has run.
 * Installing a backend replaces the one before it, so references to the old one must be dropped by
 * then.
 */
#include "platform/headless/headless.h"

#include <cstdio>
#include <memory>

#include "platform/drop.h"
#include "platform/window.h"

namespace plat {

namespace {
std::unique_ptr<HeadlessBackend> g_headless;
}

HeadlessBackend& InstallHeadlessBackend() {
    ResetMessageQueue();
    // Unhooked first, because the assignment below destroys the previous backend, which must no
    // longer be the current one by then.
    SetBackend(nullptr);
    g_headless = std::make_unique<HeadlessBackend>();
    SetBackend(g_headless.get());
    return *g_headless;
}

// The 21 system colours of a freshly started session.
static const Color kDefaultSysColors[21] = {
    0xC0C0C0, 0x008080, 0x000080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC0C0C0,
    0xC0C0C0, 0xFFFFFF, 0x000080, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF,
};

HeadlessBackend::HeadlessBackend() : SysColors(std::begin(kDefaultSysColors), std::end(kDefaultSysColors)) {}
HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::ShowNativeWindow(TWindow& w, int cmd) {
    // Any command but SW_HIDE activates a top-level window; one that is already active is not
    // activated again.
    if (cmd != SW_HIDE && !w.Parent() && GetActiveWindow() != &w) w.NativeActivated(true);
}

void HeadlessBackend::ActivateOtherProgram() {
    if (TWindow* active = GetActiveWindow()) active->NativeActivated(false);
}

void HeadlessBackend::OtherProgramRealizesPalette(const std::vector<PALETTEENTRY>& colors) {
    // On a true-colour display the call does nothing. Otherwise the first message goes out before
    // the system palette is touched, the second only if realizing reports a change.
    if (!PaletteDevice()) return;
    BroadcastToTopLevel(WM_PALETTEISCHANGING, 0, 0);
    if (SystemPal.OtherProgramRealizes(colors)) BroadcastToTopLevel(WM_PALETTECHANGED, 0, 0);
}

void HeadlessBackend::ProcessEvents(bool wait, uint64_t deadlineMs) {
    // A timed wait ends at once by jumping to its deadline: at Clock 100 with deadline 150, Clock
    // becomes 150. It never runs backwards, and UINT64_MAX, a wait without a deadline, leaves it
    // alone.
    if (wait && deadlineMs != UINT64_MAX && deadlineMs > Clock) Clock = deadlineMs;
    if (OnProcessEvents) OnProcessEvents();
}

bool HeadlessBackend::DropOn(TWindow& w, std::vector<std::string> paths) {
    if (!w.TakesDropNow()) return false;
    PostDropFiles(&w, std::move(paths));
    return true;
}

int HeadlessBackend::MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) {
    PromptRecord r{caption, text, style, 0};
    if (OnPrompt) OnPrompt(r);
    uint32_t type = style & MB_TYPEMASK;
    // Looked at after OnPrompt, so that callback can still queue the answer. A queued answer is
    // used up by an MB_OK box too.
    if (!Answers.empty()) {
        r.Answer = Answers.front();
        Answers.pop_front();
    } else if (type == MB_OK) {
        r.Answer = IDOK;
    } else {
        r.Answer = DefaultAnswer;
    }
    if (EchoPrompts) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (OnAnswer) OnAnswer(r);
    int answer = r.Answer;
    if (KeepPrompts) Prompts.push_back(std::move(r));
    return answer;
}

int HeadlessBackend::ExecDialog(TDialog& dialog) {
    DialogsShown.push_back(dialog.Template() ? dialog.Template()->Name : std::string());
    // A dialog paints when it appears, as the Qt backend's does: the
    // controls that are drawn on come out blank, then the dialog draws.
    for (auto& c : dialog.Controls())
        if (c->HasInvalidRegion()) c->UpdateWindow();
    // Closed() is asked again before each step, since painting or the script may already have
    // closed the dialog and set its result.
    if (!dialog.Closed()) dialog.HandleMessage(WM_PAINT, 0, 0);
    if (DialogScript && !dialog.Closed()) DialogScript(dialog);
    if (!dialog.Closed()) dialog.CloseWindow(IDCANCEL);
    return dialog.Result();
}

bool HeadlessBackend::FileDialog(FileDialogRequest& request) {
    bool ok = FileDialogScript ? FileDialogScript(request) : false;
    // Recorded after the script, so the entry holds what it filled in; cancelled requests are kept
    // as well.
    FileDialogs.push_back(request);
    return ok;
}

int HeadlessBackend::GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return Desktop.Width();
    case SM_CYSCREEN: return Desktop.Height();
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CYMENU: return 18;
    // The client area of a full-screen window: the screen less a caption.
    case SM_CXFULLSCREEN: return Desktop.Width();
    case SM_CYFULLSCREEN: return Desktop.Height() - 18;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXMINTRACK: return 100;
    case SM_CYMINTRACK: return 27;
    default: return 0;
    }
}

bool HeadlessBackend::OpenHelp(const std::string& path, std::function<void()> failed) {
    // On refusal `failed` is not kept or called; the false result is the only report.
    if (!HelpLauncher) return false;
    HelpFailed = std::move(failed);
    HelpOpened = path;
    HelpOpen = true;
    return true;
}

Color HeadlessBackend::GetSysColor(int index) {
    if (index < 0 || size_t(index) >= SysColors.size()) return 0;
    return SysColors[size_t(index)];
}

void HeadlessBackend::SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) {
    ++SetSysColorsCalls;
    // Pairs run to the shorter list, and indexes out of range are skipped; for a repeated index
    // the last colour stays.
    for (size_t i = 0; i < indexes.size() && i < colors.size(); ++i)
        if (indexes[i] >= 0 && size_t(indexes[i]) < SysColors.size()) SysColors[size_t(indexes[i])] = colors[i];
}

}  // namespace plat

// Window-system services as free functions over the backend in use.
#include "platform/services.h"

#include <algorithm>
#include <memory>

#include "platform/backend.h"
#include "platform/drop.h"
#include "platform/printer.h"
#include "platform/window.h"

namespace plat {

// Puts the window-system services behind free functions, nearly all of which hand their arguments
// straight to the backend in use. The palette queries and the closing of help first check that a
// backend exists, so they still answer without one. Dropped files are kept here instead:
// PostDropFiles stores the paths and posts their address as the handle in WM_DROPFILES,
// DragQueryFile reads through that handle, and DragFinish frees it. Each drop therefore lives
// until its DragFinish, and the handle must not be used afterwards.
std::vector<TWindow*>& LiveWindows();

int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) {
    return TheBackend().MessageBox(owner, text, caption, style);
}

int GetSystemMetrics(int index) { return TheBackend().GetSystemMetrics(index); }

// Everything but the sizes and the aspect follows from the colour depth. At 8 bits, NUMCOLORS is
// 20, SIZEPALETTE 256 and RC_PALETTE is set; at 24 bits they become -1, 0 and unset. Unknown
// indexes give 0.
int GetScreenDeviceCaps(int index) {
    Backend& b = TheBackend();
    int bits = b.ScreenBitsPerPixel();
    switch (index) {
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMCOLORS: return bits <= 8 ? 20 : -1;
    case SIZEPALETTE: return bits <= 8 ? 256 : 0;
    case NUMRESERVED: return bits <= 8 ? 20 : 0;
    case RASTERCAPS: return RC_STRETCHDIB | (bits <= 8 ? RC_PALETTE : 0);
    case HORZRES: return b.DesktopRect().Width();
    case VERTRES: return b.DesktopRect().Height();
    case ASPECTX:
    case ASPECTY: return 10;
    default: return 0;
    }
}

Rect GetDesktopWindowRect() { return TheBackend().DesktopRect(); }

void SetCursor(CursorId c) { TheBackend().SetCursor(c); }

int GetWheelScrollLines() { return TheBackend().WheelScrollLines(); }

std::vector<uint8_t> GetDisplayColourProfile() { return TheBackend().DisplayIccProfile(); }

bool GetOpenFileName(FileDialogRequest& r) {
    // Set on every call, so one request can serve both dialogs whatever it held before.
    r.Save = false;
    return TheBackend().FileDialog(r);
}

bool GetSaveFileName(FileDialogRequest& r) {
    r.Save = true;
    return TheBackend().FileDialog(r);
}

std::string GetFileTitle(const std::string& path) {
    // "/a/b.jpg" has its last slash at 2 and gives "b.jpg"; a path ending in a slash gives an
    // empty string.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsClipboardDibAvailable() { return TheBackend().ClipboardHasDib(); }
bool OpenClipboard(TWindow* owner) { return TheBackend().OpenClipboard(owner); }
bool CloseClipboard() { return TheBackend().CloseClipboard(); }
bool EmptyClipboard() { return TheBackend().EmptyClipboard(); }
bool SetClipboardDib(std::vector<uint8_t>&& block) { return TheBackend().SetClipboardDib(std::move(block)); }
bool SetClipboardPalette(std::unique_ptr<Palette>&& palette) { return TheBackend().SetClipboardPalette(std::move(palette)); }
bool GetClipboardDib(std::vector<uint8_t>& block, int64_t largestPixels) {
    return TheBackend().GetClipboardDib(block, largestPixels);
}

bool PrintDlg(PRINTDLG& pd) { return TheBackend().PrintDialog(pd); }

// Index 0xFFFF asks for the number of files. Any other index returns the length of that path in
// bytes, with no terminator counted, and copies the path only when name is given.
uint32_t DragQueryFile(HDROP drop, uint32_t index, std::string* name) {
    if (!drop) return 0;
    if (index == 0xFFFF) return uint32_t(drop->Paths.size());
    if (index >= drop->Paths.size()) return 0;
    if (name) *name = drop->Paths[index];
    return uint32_t(drop->Paths[index].size());
}

namespace {
// The drops the platform made and still owns, until their DragFinish.
std::vector<std::unique_ptr<DropFiles>>& OwnedDrops() {
    // Allocated once and never deleted, so the list stays usable while other static objects are
    // destroyed at exit.
    static auto* drops = new std::vector<std::unique_ptr<DropFiles>>;
    return *drops;
}
}  // namespace

void DragFinish(HDROP drop) {
    auto& owned = OwnedDrops();
    // A null handle, or one no longer in the list, matches nothing and is ignored.
    auto it = std::find_if(owned.begin(), owned.end(), [drop](const auto& d) { return d.get() == drop; });
    if (it != owned.end()) owned.erase(it);
}

void PostDropFiles(TWindow* w, std::vector<std::string> paths) {
    auto drop = std::make_unique<DropFiles>();
    drop->Paths = std::move(paths);
    // Taken before the move empties drop. The handle stays valid when the vector grows, because
    // only the owning pointers move, not the DropFiles.
    HDROP handle = drop.get();
    OwnedDrops().push_back(std::move(drop));
    PostMessage(w, WM_DROPFILES, uint64_t(reinterpret_cast<uintptr_t>(handle)), 0);
}

size_t LiveDropCount() { return OwnedDrops().size(); }

bool WinHelpOpen(const std::string& path, std::function<void()> failed) {
    return TheBackend().OpenHelp(path, std::move(failed));
}
void WinHelpQuit() {
    if (HaveBackend()) TheBackend().CloseHelp();
}

bool IsPaletteDisplay() { return HaveBackend() && TheBackend().PaletteDevice() != nullptr; }

int GetSystemPaletteUse() {
    SystemPalette* device = HaveBackend() ? TheBackend().PaletteDevice() : nullptr;
    return device ? device->GetUse() : SYSPAL_STATIC;
}

int SetSystemPaletteUse(int use) {
    SystemPalette* device = HaveBackend() ? TheBackend().PaletteDevice() : nullptr;
    return device ? device->SetUse(use) : SYSPAL_ERROR;
}

int GetSystemPaletteEntries(int start, int count, PALETTEENTRY* out) {
    SystemPalette* device = HaveBackend() ? TheBackend().PaletteDevice() : nullptr;
    return device ? device->GetEntries(start, count, out) : 0;
}

Color GetSysColor(int index) { return TheBackend().GetSysColor(index); }

void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) {
    TheBackend().SetSysColors(indexes, colors);
    BroadcastToTopLevel(WM_SYSCOLORCHANGE, 0, 0);
    // Copied after the broadcast, so windows that its handlers destroyed are no longer in the
    // list.
    std::vector<TWindow*> all = LiveWindows();
    for (TWindow* w : all)
        if (!w->Parent()) w->InvalidateRect(nullptr, true);
}

}  // namespace plat

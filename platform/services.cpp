// Window-system services as free functions over the backend in use.
#include "platform/services.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/window.h"

namespace plat {

int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style) {
    return TheBackend().MessageBox(owner, text, caption, style);
}

int GetSystemMetrics(int index) { return TheBackend().GetSystemMetrics(index); }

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

bool GetOpenFileName(FileDialogRequest& r) {
    r.Save = false;
    return TheBackend().FileDialog(r);
}

bool GetSaveFileName(FileDialogRequest& r) {
    r.Save = true;
    return TheBackend().FileDialog(r);
}

std::string GetFileTitle(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsClipboardDibAvailable() { return TheBackend().ClipboardHasDib(); }

bool WinHelpOpen(const std::string& path) { return TheBackend().OpenHelp(path); }
void WinHelpQuit() {
    if (HaveBackend()) TheBackend().CloseHelp();
}

Palette::Palette(int entries) : entries_(size_t(std::max(entries, 1))) {}

int Palette::SetEntries(int start, int count, const PALETTEENTRY* e) {
    if (start < 0 || start >= Size()) return 0;
    int n = std::min(count, Size() - start);
    for (int i = 0; i < n; ++i) entries_[size_t(start + i)] = e[i];
    return n;
}

Color GetSysColor(int index) { return TheBackend().GetSysColor(index); }
void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors) {
    TheBackend().SetSysColors(indexes, colors);
}

namespace {
int g_palette_use = SYSPAL_STATIC;
}
int SetSystemPaletteUse(int use) {
    int old = g_palette_use;
    g_palette_use = use;
    return old;
}
int GetSystemPaletteUse() { return g_palette_use; }

}  // namespace plat

// The window-system services the program calls, as free functions over the
// backend in use: message boxes, metrics, cursors, common dialogs, help,
// clipboard queries, the system palette and system colours.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/palette.h"
#include "platform/types.h"

namespace plat {

class TWindow;

int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style);

int GetSystemMetrics(int index);
// Device capabilities of the screen (BITSPIXEL, PLANES, NUMCOLORS, RASTERCAPS).
int GetScreenDeviceCaps(int index);
Rect GetDesktopWindowRect();

void SetCursor(CursorId c);

// Lines one notch of the mouse wheel scrolls, as the desktop is set.
int GetWheelScrollLines();

// The ICC profile of the display, as the window system publishes it; empty
// when it publishes none (pictures are then shown for sRGB).
std::vector<uint8_t> GetDisplayColourProfile();

// The common Open and Save As dialogs.
struct FileFilter {
    std::string Description;   // "JPEG Files (*.jpg)"
    std::string Pattern;       // "*.jpg"; several separated by ';'; "*" for every file
};
struct FileDialogRequest {
    bool Save = false;
    std::string Title;
    std::vector<FileFilter> Filters;
    int FilterIndex = 1;          // 1-based, in and out
    int ShownFirst = 0;           // a filter (1-based) listed first; the indexes keep their meaning
    std::string InitialDir;
    std::string FileName;         // in: shown in the name box (a bare pattern); out: the full path
    bool OverwritePrompt = false;
    bool PathMustExist = true;
    bool FileMustExist = false;
    TWindow* Owner = nullptr;
};
bool GetOpenFileName(FileDialogRequest& r);
bool GetSaveFileName(FileDialogRequest& r);
// The file-name part of a path, as the common dialogs' GetFileTitle.
std::string GetFileTitle(const std::string& path);

// ---- The clipboard ------------------------------------------------------------
//
// Pictures are exchanged as one packed DIB (CF_DIB: a BITMAPINFOHEADER, the
// colour table, the rows), with a palette (CF_PALETTE) for an 8-bit picture.
// Every call may fail, as the window system's may; a block or palette that
// was set belongs to the clipboard.
bool IsClipboardDibAvailable();
bool OpenClipboard(TWindow* owner);
bool CloseClipboard();
bool EmptyClipboard();
bool SetClipboardDib(std::vector<uint8_t>&& block);
bool SetClipboardPalette(std::unique_ptr<Palette>&& palette);
// GetClipboardData(CF_DIB) with the block locked: a copy of its bytes;
// false when there is none. Another program's picture that must be
// converted is decoded only up to largestPixels pixels.
bool GetClipboardDib(std::vector<uint8_t>& block, int64_t largestPixels);

// Help: open the manual at path (false when no viewer of it could be
// started; `failed` runs later when one started but could not show it);
// quit closes it.
bool WinHelpOpen(const std::string& path, std::function<void()> failed);
void WinHelpQuit();

// ---- Palettes and system colours ------------------------------------------
//
// Logical palettes and the system palette are in platform/palette.h. A
// device context selects and realizes a palette (TDC::SelectPalette,
// TDC::RealizePalette). On a true-colour display everything here is inert:
// realizing changes nothing and returns 0, SetSystemPaletteUse fails.

// True on a display of 8 bits per pixel or fewer.
bool IsPaletteDisplay();
// SYSPAL_STATIC or SYSPAL_NOSTATIC (SYSPAL_STATIC on a true-colour display).
int GetSystemPaletteUse();
// Returns the previous use, or SYSPAL_ERROR: on a true-colour display, and
// while another program holds the static entries.
int SetSystemPaletteUse(int use);
// Copies entries of the system palette; 0 on a true-colour display.
int GetSystemPaletteEntries(int start, int count, PALETTEENTRY* out);

// System colours (the COLOR_ indexes 0 to 20 of types.h). SetSysColors sets
// the given ones, then every top-level window receives WM_SYSCOLORCHANGE and
// is invalidated, as after the window system's call.
Color GetSysColor(int index);
void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors);

}  // namespace plat

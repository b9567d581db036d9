// The window-system services the program calls, as free functions over the
// backend in use: message boxes, metrics, cursors, common dialogs, help,
// clipboard queries, palettes and system colours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat {

class TWindow;

int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, uint32_t style);

int GetSystemMetrics(int index);
// Device capabilities of the screen (BITSPIXEL, PLANES, NUMCOLORS, RASTERCAPS).
int GetScreenDeviceCaps(int index);
Rect GetDesktopWindowRect();

void SetCursor(CursorId c);

// The common Open and Save As dialogs.
struct FileFilter {
    std::string Description;   // "JPEG Files (*.jpg)"
    std::string Pattern;       // "*.jpg"; several separated by ';'
};
struct FileDialogRequest {
    bool Save = false;
    std::string Title;
    std::vector<FileFilter> Filters;
    int FilterIndex = 1;          // 1-based, in and out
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

bool IsClipboardDibAvailable();

// Help: open the manual at path; quit closes it.
bool WinHelpOpen(const std::string& path);
void WinHelpQuit();

// ---- Palettes ------------------------------------------------------------

// A logical palette. Realising it on a palette display maps its entries
// into the (simulated) system palette; on a true-colour display it is inert.
class Palette {
public:
    explicit Palette(int entries = 256);
    int Size() const { return int(entries_.size()); }
    int SetEntries(int start, int count, const PALETTEENTRY* e);
    const std::vector<PALETTEENTRY>& Entries() const { return entries_; }
    void Unrealize() { realized_ = false; }
    bool Realized() const { return realized_; }
    void MarkRealized() { realized_ = true; }

private:
    std::vector<PALETTEENTRY> entries_;
    bool realized_ = false;
};

// System colours (COLOR_* indexes 0..20) and system-palette use.
Color GetSysColor(int index);
void SetSysColors(const std::vector<int>& indexes, const std::vector<Color>& colors);
int SetSystemPaletteUse(int use);
int GetSystemPaletteUse();

}  // namespace plat

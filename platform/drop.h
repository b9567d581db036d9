// Files dropped on a window: the drop lists them in order; WM_DROPFILES
// carries the drop as its wParam.
//
// A backend that receives files from the desktop (or a test playing the
// desktop) hands them to PostDropFiles; the drop then belongs to the
// platform until the window's handler calls DragFinish. A drop that never
// reaches a handler (the window has none, or was destroyed first, or the
// queue was reset) is released by the platform itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class TWindow;

struct DropFiles {
    std::vector<std::string> Paths;
};
using HDROP = const DropFiles*;

// With index 0xFFFF, the number of files of the drop. Otherwise the name of
// file `index` goes to `name` (when given) and its length is returned; 0
// past the last file. Host paths have no length limit.
uint32_t DragQueryFile(HDROP drop, uint32_t index, std::string* name);

// Releases a drop made by PostDropFiles. A drop the caller owns itself (a
// DropFiles of its own) is left alone, and so is a null drop.
void DragFinish(HDROP drop);

// Makes a drop of the paths, in order, and posts WM_DROPFILES with it to w.
// Whether w takes drops now is the backend's question to ask first
// (TWindow::TakesDropNow).
void PostDropFiles(TWindow* w, std::vector<std::string> paths);

// Drops made by PostDropFiles and not yet released (tests look at this).
size_t LiveDropCount();

}  // namespace plat

// Files dropped on a window: the drop lists them in order; WM_DROPFILES
// carries the drop as its wParam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct DropFiles {
    std::vector<std::string> Paths;
};
using HDROP = const DropFiles*;

// With index 0xFFFF, the number of files of the drop. Otherwise the name of
// file `index` goes to `name` (when given) and its length is returned; 0
// past the last file. Host paths have no length limit.
uint32_t DragQueryFile(HDROP drop, uint32_t index, std::string* name);

}  // namespace plat

// Shared set-up of the fuzz targets: one headless TViewerWindow for the whole
// run, every question answered Yes so that a decoder goes as deep as it can,
// and the input handed to the readers as a file (they take paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/viewer_window.h"

namespace fuzz {

TViewerWindow& Window();
// Empties the backend's records of prompts and captions. Each input ends
// with it, so that what an input allocates it also frees: libFuzzer runs an
// input a second time when it ends with more allocations than frees.
void ForgetRecords();
// Writes the input to this process's scratch file and returns its path.
const std::string& WriteInput(const uint8_t* data, size_t size);
// Runs one reader the way the Open command does and checks the window is
// consistent afterwards: no picture and no block, or a picture with a block
// of the stated size. Also checks the declared-size rule: apart from the
// pixel block, no allocation of the read may grow with what the file
// declares rather than with what it holds, and the JPEG and PNG loads'
// working memory stays within the one block limit. Frees the picture again.
void LoadAndCheck(int16_t kind, int16_t (*reader)(const std::string&), const std::string& path);

}  // namespace fuzz

// TIFF files: the entry points and abort routines. The codec's state is
// private to its .cpp; it reaches the image through `Viewer`.
#pragma once

#include <cstdint>
#include <string>

// Reads the first page. True when ImageBits holds a picture (complete, or
// partial after a reported error or a cancel); false when no picture is held.
int16_t ReadTiffFile(const std::string& path);
// True when the whole file was written; false after a reported failure or a
// cancel, with the target untouched.
int16_t WriteTiffFile(const std::string& path);
[[noreturn]] void AbortTiffRead();
[[noreturn]] void AbortTiffWrite();

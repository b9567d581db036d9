// HEIF files (HEIC and AVIF): the entry point and abort routine of a
// reader (the format is only read). The codec's state is private to its
// .cpp; it reaches the image through `Viewer`.
#pragma once

#include <cstdint>
#include <string>

// True when ImageBits holds a picture; false when no picture is held.
int16_t ReadHeifFile(const std::string& path);
[[noreturn]] void AbortHeifRead();

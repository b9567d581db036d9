// JPEG XL files: the entry point and abort routine of a reader (the format is only
// read). The codec's state is private to its .cpp; it reaches the image
// through `Viewer`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// True when ImageBits holds a picture; false when no picture is held.
int16_t ReadJxlFile(const std::string& path);
[[noreturn]] void AbortJxlRead();

class FrameSequence;
// An animated file's frames (formats/frames.h), or null for a still one.
std::unique_ptr<FrameSequence> OpenJxlFrames(const std::string& path);

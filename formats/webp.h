// WebP files: the entry points and abort routines. The codec's state is
// private to its .cpp; it reaches the image through `Viewer`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// True when ImageBits holds a picture (complete, or partial after a
// reported error or a cancel); false when no picture is held.
int16_t ReadWebpFile(const std::string& path);
// True when the whole file was written; false after a reported failure or a
// cancel, with the target untouched.
int16_t WriteWebpFile(const std::string& path);
[[noreturn]] void AbortWebpRead();
[[noreturn]] void AbortWebpWrite();

class FrameSequence;
// An animated file's frames (formats/frames.h), or null for a still one.
std::unique_ptr<FrameSequence> OpenWebpFrames(const std::string& path);

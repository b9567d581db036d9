// Png files: the entry points and abort routines. The codec's state is
// private to its .cpp; it reaches the image through `Viewer`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// True when ImageBits holds a picture (complete, or partial after a
// reported error or a cancel); false when no picture is held.
int16_t ReadPngFile(const std::string& path);
// True when the whole file was written; false after a reported failure or a
// cancel, with the target untouched.
int16_t WritePngFile(const std::string& path);
// Release the codec's buffers and the library's context, close (and for a
// writer delete the temporary of) its file, and unwind to the codec's entry.
[[noreturn]] void AbortPngRead();
[[noreturn]] void AbortPngWrite();

class FrameSequence;
// An animated PNG's frames (formats/frames.h), or null for a still one.
std::unique_ptr<FrameSequence> OpenPngFrames(const std::string& path);

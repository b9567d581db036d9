// Gif files: the entry points and abort routines. The codec's state is
// private to its .cpp; it reaches the image through `Viewer`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// True when ImageBits holds a picture (complete, or partial after a
// reported error or a cancel); false when no picture is held.
int16_t ReadGifFile(const std::string& path);
// True when the whole file was written; false after a reported failure or a
// cancel, with the target untouched.
int16_t WriteGifFile(const std::string& path);
// Release the codec's buffers, close (and for a writer delete the
// temporary of) its file, and unwind to the codec's entry.
[[noreturn]] void AbortGifRead();
[[noreturn]] void AbortGifWrite();

class FrameSequence;
// The file's frames on its logical screen (formats/frames.h), or null for
// a file of one image or one that giflib cannot walk.
std::unique_ptr<FrameSequence> OpenGifFrames(const std::string& path);

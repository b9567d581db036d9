// Jpeg files: the entry points and abort routines. The codec's state is
// private to its .cpp; it reaches the image through `Viewer`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when ImageBits holds a picture (complete, or partial after a
// reported error or a cancel); false when no picture is held.
int16_t ReadJpegFile(const std::string& path);
// True when the whole file was written; false after a reported failure or a
// cancel, with the target untouched.
int16_t WriteJpegFile(const std::string& path);
// Release the codec's buffers, close (and for a writer delete the
// temporary of) its file, and unwind to the codec's entry.
[[noreturn]] void AbortJpegRead();
[[noreturn]] void AbortJpegWrite();

// The orientation tag of an APP1 marker's contents (the bytes after the
// marker's length): 1 to 8 from an Exif block's first image directory, 0
// when the block is not Exif, has no such tag, gives a value outside 1 to 8
// or points outside itself. Any bytes may be passed.
int16_t ExifOrientation(const uint8_t* app1, size_t size);

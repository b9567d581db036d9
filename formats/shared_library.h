// Libraries loaded when a file of theirs is first read rather than when the
// program starts. libheif (with its HEVC and AV1 codecs) and libjxl (with its
// SIMD dispatch, which times the clock as it loads) cost more at start-up
// than a whole small conversion takes; loaded on demand, only the readers
// of their formats pay for them.
#pragma once

#include <string>

// Opens soname once (later calls give the same answer) and resolves every
// name in names, in order, into slots; false when the library or a name is
// missing, with why saying which.
bool LoadSharedLibrary(const char* soname, const char* const* names, void** slots, int count, std::string& why);

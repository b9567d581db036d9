// Entry points of codecs that have not landed yet. Each group is deleted when
// its codec's own file defines it.
#include "core/codec.h"
#include "formats/bmp.h"
#include "formats/color_cube.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/targa.h"
#include "shell/viewer_window.h"

// ---- BMP and the colour cube ----
int16_t ReadBmpFile(const std::string&) { return 0; }
int16_t WriteBmpFile(const std::string&, int16_t) { return 0; }
void AbortBmpRead() { UnwindToCodecEntry(); }
void AbortBmpWrite() { UnwindToCodecEntry(); }

// ---- GIF ----
int16_t ReadGifFile(const std::string&) { return 0; }
int16_t WriteGifFile(const std::string&) { return 0; }
void AbortGifRead() { UnwindToCodecEntry(); }
void AbortGifWrite() { UnwindToCodecEntry(); }

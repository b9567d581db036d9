// Entry points of codecs that have not landed yet. Each group is deleted when
// its codec's own file defines it.
#include "core/codec.h"
#include "formats/bmp.h"
#include "formats/color_cube.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/targa.h"
#include "shell/viewer_window.h"


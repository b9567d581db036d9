// The routing of Open: the first bytes choose the reader, which then gets
// the whole input; a file no reader takes gets its message instead.
#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/heif.h"
#include "formats/jpeg.h"
#include "formats/jxl.h"
#include "formats/png.h"
#include "formats/registry.h"
#include "formats/targa.h"
#include "formats/tiff.h"
#include "formats/webp.h"
#include "fuzz/support.h"

// Stores the input as a file, asks for its format and runs the matching reader through the shared
// load check, each with its own operation code. The fallback format and the 8-bit setting come
// from the input's own bytes, so the same input asks for the same route and setting again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    // Gives 1 to 6: a first byte of 0x42 (66) makes 1 + 66 % 6 = 1. An empty input has no byte to
    // read and takes 1.
    int16_t fallback = size ? int16_t(1 + data[0] % 6) : 1;
    // Assigned on each run, so no value is carried over from the previous input; a one-byte input
    // gives 0.
    fuzz::Window().Read8Bit = size > 1 ? data[size - 1] & 1 : 0;
    switch (DetectFileFormat(path, fallback)) {
    case FormatJpeg: fuzz::LoadAndCheck(OpLoadJpeg, ReadJpegFile, path); break;
    case FormatWindowsBmp:
    case FormatOs2Bmp: fuzz::LoadAndCheck(OpLoadBmp, ReadBmpFile, path); break;
    case FormatGif: fuzz::LoadAndCheck(OpLoadGif, ReadGifFile, path); break;
    case FormatPng: fuzz::LoadAndCheck(OpLoadPng, ReadPngFile, path); break;
    case FormatTarga: fuzz::LoadAndCheck(OpLoadTarga, ReadTargaFile, path); break;
    case FormatWebp: fuzz::LoadAndCheck(OpLoadWebp, ReadWebpFile, path); break;
    case FormatTiff: fuzz::LoadAndCheck(OpLoadTiff, ReadTiffFile, path); break;
    case FormatHeif: fuzz::LoadAndCheck(OpLoadHeif, ReadHeifFile, path); break;
    case FormatJxl: fuzz::LoadAndCheck(OpLoadJxl, ReadJxlFile, path); break;
    default:
        ReportUnreadableFile(path);
        fuzz::ForgetRecords();
        break;
    }
    return 0;
}

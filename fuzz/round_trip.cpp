// A random small picture written by every writer and read back: the
// lossless formats must give back the same colour at every pixel.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "formats/targa.h"
#include "fuzz/support.h"

namespace {

struct Picture {
    int32_t width = 0, height = 0;
    bool indexed = false;
    std::vector<plat::RGBQUAD> colors;
    std::vector<uint32_t> rgb;   // the colour of every pixel, row 0 at the top
};

// The colour the window's image shows at every pixel.
Picture Snapshot(const TViewerWindow& v) {
    Picture p;
    p.width = v.ImageWidth;
    p.height = v.ImageHeight;
    p.indexed = v.HasColorTable;
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* row = v.ImageBits + (p.height - 1 - y) * v.RowBytes;
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t c;
            if (p.indexed) {
                const plat::RGBQUAD& q = v.ImageColors[row[x]];
                c = plat::MakeColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
            } else {
                c = plat::MakeColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            }
            p.rgb.push_back(c);
        }
    }
    return p;
}

void BuildPicture(TViewerWindow& v, const uint8_t* data, size_t size) {
    size_t at = 0;
    auto next = [&]() -> uint8_t { return size ? data[at++ % size] : 0; };
    int32_t w = 1 + next() % 48, h = 1 + next() % 48;
    bool indexed = next() & 1;
    int32_t colors = indexed ? 1 + next() % 256 : 0;
    int16_t bits = indexed ? 8 : 24;
    InitImageHeader(&v.ImageHeader, w, h, bits, int16_t(colors));
    v.ImageWidth = w;
    v.ImageHeight = h;
    v.HasColorTable = indexed;
    v.NumColors = colors;
    v.ColorTableBytes = colors * 4;
    v.RowBytes = RowBytesFor(w, bits);
    v.ImageBytes = v.RowBytes * h;
    for (int32_t i = 0; i < colors; ++i) v.ImageColors[i] = {next(), next(), next(), 0};
    if (!v.AllocateImageBits()) std::abort();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * (indexed ? 1 : 3); ++x)
            v.ImageBits[y * v.RowBytes + x] = indexed ? uint8_t(next() % colors) : next();
    v.HasImage = 1;
    v.RebuildPalette();
}

void Discard(TViewerWindow& v) {
    if (v.HasImage) v.FreeImageBits();
    v.HasImage = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TViewerWindow& v = fuzz::Window();
    v.Read8Bit = 0;
    static const std::string out = fuzz::WriteInput(nullptr, 0) + ".out";
    struct Writer {
        int16_t save, load;
        int16_t (*write)(const std::string&);
        int16_t (*read)(const std::string&);
        bool lossless8, lossless24;
    };
    static int16_t (*const writeWindowsBmp)(const std::string&) = [](const std::string& p) { return WriteBmpFile(p, 0); };
    static int16_t (*const writeOs2Bmp)(const std::string&) = [](const std::string& p) { return WriteBmpFile(p, 1); };
    const Writer writers[] = {
        {OpSaveBmp, OpLoadBmp, writeWindowsBmp, ReadBmpFile, true, true},
        {OpSaveBmp, OpLoadBmp, writeOs2Bmp, ReadBmpFile, true, true},
        {OpSaveGif, OpLoadGif, WriteGifFile, ReadGifFile, true, false},
        {OpSaveTarga, OpLoadTarga, WriteTargaFile, ReadTargaFile, true, true},
        {OpSaveJpeg, OpLoadJpeg, WriteJpegFile, ReadJpegFile, false, false},
        {OpSavePng, OpLoadPng, WritePngFile, ReadPngFile, true, true},
    };
    // Every zlib level, and with it both strategies the writer chooses from.
    v.PngLevel = size > 1 ? int16_t(data[1] % 10) : 6;
    for (const Writer& w : writers) {
        v.Write14Bmps = size ? data[0] >> 7 : 1;
        BuildPicture(v, data, size);
        Picture before = Snapshot(v);
        v.SetOperation(w.save);
        int16_t written = w.write(out);
        v.SetOperation(OpIdle);
        if (!written) std::abort();   // a small picture always fits every format
        if (Snapshot(v).rgb != before.rgb) std::abort();   // a writer leaves the image as it was
        Discard(v);
        v.SetOperation(w.load);
        int16_t read = w.read(out);
        v.SetOperation(OpIdle);
        // The BMP reader takes the larger Windows header first, so an OS/2
        // file of fewer than 54 bytes is short to it by design.
        if (!read && w.write == writeOs2Bmp && std::filesystem::file_size(out) < 54) continue;
        if (!read) std::abort();
        v.HasImage = 1;
        Picture after = Snapshot(v);
        if (after.width != before.width || after.height != before.height) std::abort();
        bool lossless = before.indexed ? w.lossless8 : w.lossless24;
        if (lossless && after.rgb != before.rgb) std::abort();
        Discard(v);
    }
    std::remove(out.c_str());
    fuzz::ForgetRecords();
    return 0;
}

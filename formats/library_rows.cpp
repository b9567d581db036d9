/*
 * Loads a file into memory for a decoding library, then turns the decoded rows into the viewer's
 * picture. A Begin call sets the header, geometry, colour table and pixel block in the shared
 * `Viewer`, and must succeed before rows are put. Rows are numbered from the top but stored
 * bottom-up. While the colour cube is in use, each row is built at 24 bits in `cubeRow_` and then
 * quantized, so rows should arrive in order from the top. `Release` ends the cube and leaves the
 * picture alone.
 */
#include "formats/library_rows.h"

#include <cstring>

#include "core/file_io.h"
#include "core/image.h"
#include "core/viewer_host.h"
#include "formats/color_cube.h"

WholeFile ReadWholeFile(const std::string& path, RowBuffer& bytes, size_t& size) {
    InputFile f;
    size = 0;
    if (!f.Open(path)) return WholeFile::CantOpen;
    int64_t n = f.Size();
    // A file larger than the largest block could not become a picture either.
    if (n < 0 || n > kMaxBlockBytes || !bytes.Allocate(n)) return WholeFile::OutOfMemory;
    // After a short read, size is the count actually read, not the file's length.
    size = f.Read(bytes.get(), size_t(n));
    return size == size_t(n) ? WholeFile::Read : WholeFile::ShortRead;
}

bool LibraryRows::BeginTrueColor(int32_t width, int32_t height) {
    TViewerHost& v = *Viewer;
    Release();
    if (width < 1 || height < 1 || !PictureWithinLimit(width, height)) return false;
    if (v.Read8Bit) {
        InitImageHeader(&v.ImageHeader, width, height, 8, 256);
        v.SetImageGeometry(width, height, 8);
        // Tested before the cube starts, so this return has nothing to undo.
        if (v.BitsBlockSize() == kBlockTooLarge) return false;
        int32_t count = 0;
        if (StartColorCube(width, v.ImageColors, count) != 0) return false;
        // From here on `Release` must finish the cube, so the later failure paths call it.
        reducing_ = true;
        // The cube was given `ImageColors` itself, so only the count is passed.
        v.SetColorTable(nullptr, count);
        if (!cubeRow_.Allocate(int64_t(width) * 3)) {
            Release();
            return false;
        }
    } else {
        InitImageHeader(&v.ImageHeader, width, height, 24, 0);
        v.SetColorTable(nullptr, 0);
        v.SetImageGeometry(width, height, 24);
    }
    if (!v.AllocateImageBits()) {
        Release();
        return false;
    }
    v.RebuildPalette();
    return true;
}

bool LibraryRows::BeginIndexed(int32_t width, int32_t height, const plat::RGBQUAD* colors, int32_t count) {
    TViewerHost& v = *Viewer;
    Release();
    if (width < 1 || height < 1 || count < 1 || count > 256 || !PictureWithinLimit(width, height)) return false;
    InitImageHeader(&v.ImageHeader, width, height, 8, int16_t(count));
    v.SetImageGeometry(width, height, 8);
    v.SetColorTable(colors, count);
    if (!v.AllocateImageBits()) return false;
    v.RebuildPalette();
    return true;
}

// Also null for an indexed picture, whose rows hold one byte per pixel.
uint8_t* LibraryRows::DirectRow(int32_t y) const {
    const TViewerHost& v = *Viewer;
    if (reducing_ || v.HasColorTable) return nullptr;
    return v.ImageBits + int64_t(v.ImageHeight - 1 - y) * v.RowBytes;
}

void LibraryRows::PutRow(int32_t y, const uint8_t* in, LibraryLayout layout) {
    TViewerHost& v = *Viewer;
    // With height 100, row 0 from the top is stored row 99.
    uint8_t* dest = v.ImageBits + int64_t(v.ImageHeight - 1 - y) * v.RowBytes;
    uint8_t* out = reducing_ ? cubeRow_.get() : dest;
    const int32_t w = v.ImageWidth;
    switch (layout) {
    case LibraryLayout::Bgr: std::memcpy(out, in, size_t(w) * 3); break;
    case LibraryLayout::Rgb:
        for (int32_t x = 0; x < w; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
        break;
    case LibraryLayout::Bgra:
        for (int32_t x = 0; x < w; ++x, in += 4, out += 3) {
            unsigned a = in[3];
            // Black at alpha 128 gives t = 32768, and 255 - 128 = 127.
            out[0] = OverWhite(in[0], a), out[1] = OverWhite(in[1], a), out[2] = OverWhite(in[2], a);
        }
        break;
    case LibraryLayout::Rgba:
        for (int32_t x = 0; x < w; ++x, in += 4, out += 3) {
            unsigned a = in[3];
            out[0] = OverWhite(in[2], a), out[1] = OverWhite(in[1], a), out[2] = OverWhite(in[0], a);
        }
        break;
    case LibraryLayout::RgbaPremultiplied:
        for (int32_t x = 0; x < w; ++x, in += 4, out += 3) {
            // The white behind shows through by what the alpha leaves; a
            // colour larger than its alpha (a file that breaks the rule)
            // stays at full intensity.
            unsigned rest = 255u - in[3];
            // With alpha 100, rest is 155: colour 40 gives 195, while 120 would give 275 and is
            // held at 255.
            auto over = [rest](unsigned c) { return uint8_t(c + rest > 255 ? 255 : c + rest); };
            out[0] = over(in[2]), out[1] = over(in[1]), out[2] = over(in[0]);
        }
        break;
    }
    // `out` has moved past the row by now, so the buffer's start is fetched again.
    if (reducing_) QuantizeRow(dest, cubeRow_.get());
}

void LibraryRows::PutIndexRow(int32_t y, const uint8_t* indexes) {
    TViewerHost& v = *Viewer;
    std::memcpy(v.ImageBits + int64_t(v.ImageHeight - 1 - y) * v.RowBytes, indexes, size_t(v.ImageWidth));
}

void LibraryRows::Release() {
    // The flag pairs one finish with each started cube, so repeated calls do no harm.
    if (reducing_) {
        reducing_ = false;
        FinishColorCube();
    }
    cubeRow_.Release();
}

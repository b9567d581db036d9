// Shared by the robustness suites: the readers by kind, small files of every
// type (from our own writers, built byte by byte, or made by the JPEG
// library itself), and the check that a read left the window consistent.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t before it.
#include <jpeglib.h>

#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "formats/targa.h"
#include "support/test_picture.h"
#include "support/viewer_fixture.h"

namespace robustness {

using Bytes = std::vector<uint8_t>;

struct Reader {
    int16_t kind;
    int16_t (*read)(const std::string&);
};
constexpr Reader kBmp{OpLoadBmp, ReadBmpFile};
constexpr Reader kGif{OpLoadGif, ReadGifFile};
constexpr Reader kTarga{OpLoadTarga, ReadTargaFile};
constexpr Reader kJpeg{OpLoadJpeg, ReadJpegFile};
constexpr Reader kPng{OpLoadPng, ReadPngFile};

inline void Put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
inline void Put16(Bytes& b, uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

// A repeatable pattern with detail in every row and channel.
inline uint8_t Sample(int x, int y, int c) { return uint8_t(x * 41 + y * 29 + c * 83 + ((x ^ y) * 7)); }

// Puts a picture into the window as a reader would: 8-bit with colors
// entries, or 24-bit when colors is 0.
inline void PutPicture(TViewerWindow& v, int32_t w, int32_t h, int32_t colors) {
    ASSERT_TRUE(orvik_test::PutSamplePicture(v, w, h, colors, Sample, 1));
}

// The bytes a writer makes of the window's picture.
inline Bytes Written(TViewerWindow& v, const std::string& path, int16_t kind, const std::function<int16_t(const std::string&)>& write) {
    v.SetOperation(kind);
    int16_t ok = write(path);
    v.SetOperation(OpIdle);
    EXPECT_EQ(ok, 1) << "the writer failed";
    Bytes b = orvik_test::ReadFile(path);
    std::remove(path.c_str());
    return b;
}

// A true-colour TARGA file (type 10, run-length) or a greyscale one (type
// 11) whose packets of three pixels alternate repeat and literal, so that
// they cross row ends.
inline Bytes RunLengthTarga(bool grey, int w, int h, bool topDown) {
    Bytes b;
    int bpp = grey ? 1 : 3;
    Bytes header = {0, 0, uint8_t(grey ? 11 : 10), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), header.begin(), header.end());
    Put16(b, uint32_t(w));
    Put16(b, uint32_t(h));
    Put8(b, uint32_t(bpp * 8));
    Put8(b, topDown ? 0x20 : 0);
    int total = w * h;
    for (int at = 0, packet = 0; at < total; at += 3, ++packet) {
        int n = std::min(3, total - at);
        bool repeat = packet % 2 == 0;
        Put8(b, (repeat ? 0x80u : 0u) | uint32_t(n - 1));
        for (int k = 0; k < (repeat ? 1 : n); ++k)
            for (int c = 0; c < bpp; ++c) Put8(b, Sample((at + k) % w, (at + k) / w, c));
    }
    return b;
}

// A 24-bit OS/2 bitmap, built from the format's description.
inline Bytes Os2Bitmap24(int w, int h) {
    Bytes b = {'B', 'M'};
    int64_t rowBytes = RowBytesFor(w, 24);
    Put32(b, uint32_t(26 + rowBytes * h));
    Put32(b, 0);
    Put32(b, 26);
    Put32(b, 12);
    Put16(b, uint32_t(w));
    Put16(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, 24);
    for (int y = 0; y < h; ++y)
        for (int64_t x = 0; x < rowBytes; ++x) Put8(b, x < 3 * w ? Sample(int(x / 3), y, int(x % 3)) : 0);
    return b;
}

// A BMP file as image programs write them: a 124-byte header and RLE8
// codes of every kind (runs, a padded literal, a delta, ends of line, the
// end of the bitmap), or a 40-byte header with 16- or 32-bit bit fields.
inline Bytes ModernBitmap(int w, int h, int depth) {
    bool rle = depth == 8;
    Bytes bits;
    if (rle) {
        for (int y = 0; y < h; ++y) {
            if (y == 1) bits.insert(bits.end(), {0, 2, 1, 1});   // down a row, right one
            bits.insert(bits.end(), {2, Sample(0, y, 0), 0, 3, Sample(1, y, 0), Sample(2, y, 0), 7, 0, uint8_t(w), 5, 0, 0});
        }
        bits.insert(bits.end(), {0, 1});
    } else {
        int64_t rowBytes = RowBytesFor(w, int16_t(depth));
        for (int y = 0; y < h; ++y)
            for (int64_t x = 0; x < rowBytes; ++x) bits.push_back(Sample(int(x), y, 1));
    }
    uint32_t header = rle ? 124 : 40;
    uint32_t tableBytes = rle ? 16 * 4 : 0;
    uint32_t maskBytes = rle ? 0 : 12;
    uint32_t offBits = 14 + header + maskBytes + tableBytes;
    Bytes b = {'B', 'M'};
    Put32(b, uint32_t(offBits + bits.size()));
    Put32(b, 0);
    Put32(b, offBits);
    Put32(b, header);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, uint32_t(depth));
    Put32(b, rle ? 1 : 3);
    Put32(b, uint32_t(bits.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, rle ? 16 : 0);
    Put32(b, 0);
    while (b.size() < 14 + header) Put8(b, 0);
    if (!rle) {
        for (uint32_t m : depth == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F}
                                      : std::vector<uint32_t>{0x3FF00000, 0x000FFC00, 0x000003FF})
            Put32(b, m);
    }
    for (uint32_t i = 0; i < tableBytes; ++i) Put8(b, Sample(int(i), 9, 0));
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// A colour-mapped TARGA file whose map has 16-bit entries, run-length
// encoded when asked.
inline Bytes MappedTarga16(int w, int h, bool runLength) {
    Bytes b = {0, 1, uint8_t(runLength ? 9 : 1), 0, 0, 32, 0, 16, 0, 0, 0, 0};
    Put16(b, uint32_t(w));
    Put16(b, uint32_t(h));
    Put8(b, 8);
    Put8(b, 0);
    for (int i = 0; i < 32; ++i) Put16(b, uint32_t(Sample(i, 1, 0)) << 7 | Sample(i, 2, 0));
    for (int i = 0; i < w * h; ++i) {
        if (runLength) Put8(b, i % 2 ? 0x81 : 0);
        Put8(b, Sample(i % w, i / w, 0) % 32);
        if (runLength && i % 2) ++i;
    }
    return b;
}

// A JPEG file made by the library itself: progressive, or grey.
inline Bytes LibraryJpeg(int w, int h, bool grey, bool progressive) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 60, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * size_t(c.input_components));
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = Sample(int(i) / c.input_components, int(c.next_scanline), int(i) % c.input_components);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes b(out, out + size);
    std::free(out);
    return b;
}

// A CMYK (or YCCK) JPEG file made by the library, with its Adobe marker.
inline Bytes LibraryCmykJpeg(int w, int h, bool ycck) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    if (ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, 60, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * 4);
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = Sample(int(i) / 4, int(c.next_scanline), int(i) % 4);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes b(out, out + size);
    std::free(out);
    return b;
}

// What a read must leave: no picture and no block, or a picture of a
// consistent shape whose block holds what the members state. Returns a
// description of the first inconsistency, empty when there is none.
inline std::string Inconsistency(const TViewerWindow& v, int16_t ok) {
    if (!ok) {
        if (v.ImageBits) return "a failed read left a block";
        if (v.HasImage) return "a failed read left HasImage set";
        return "";
    }
    if (!v.ImageBits) return "success without a block";
    if (v.ImageWidth < 1 || v.ImageHeight < 1) return "a picture without pixels";
    int16_t bits = v.HasColorTable ? 8 : 24;
    if (v.RowBytes != RowBytesFor(v.ImageWidth, bits)) return "RowBytes does not fit the width";
    if (v.ImageBytes != v.RowBytes * v.ImageHeight) return "ImageBytes does not fit the rows";
    if (v.ImageHeader.biWidth != v.ImageWidth || v.ImageHeader.biHeight != v.ImageHeight) return "the header's size differs";
    if (v.ImageHeader.biBitCount != bits) return "the header's depth differs";
    if (v.HasColorTable && (v.NumColors < 1 || v.NumColors > 256)) return "an 8-bit picture without a usable table";
    if (v.ColorTableBytes != 4 * v.NumColors) return "ColorTableBytes does not fit NumColors";
    return "";
}

}  // namespace robustness

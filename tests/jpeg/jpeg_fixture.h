// Shared by the JPEG suites: test pictures, JPEG files made and read back by
// libjpeg itself in memory (so a save is checked by the library, not by the
// code under test), the image members as pictures, and a viewer fixture
// that loads and saves the way the file commands do.
#pragma once

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t before it.
#include <jpeglib.h>

#include "core/codec.h"
#include "formats/jpeg.h"
#include "support/viewer_fixture.h"

namespace jpeg_test {

// A picture top row first, three bytes red, green, blue (or one grey byte)
// per pixel.
struct Picture {
    int width = 0, height = 0, components = 3;
    std::vector<uint8_t> samples;
    const uint8_t* Pixel(int x, int y) const { return &samples[(size_t(y) * width + x) * components]; }
};

// A colourful picture with detail in every row, so that rows and channels
// cannot be confused; noise 0 makes it smooth.
inline Picture ColourPicture(int w, int h, int noise = 32) {
    Picture p{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
    unsigned s = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            uint8_t* px = &p.samples[(size_t(y) * w + x) * 3];
            px[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
            px[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
            px[2] = uint8_t(128 + (noise ? int((s >> 16) % unsigned(2 * noise)) - noise : (x + y) * 127 / (w + h)));
        }
    return p;
}

inline Picture GreyPicture(int w, int h) {
    Picture p{w, h, 1, std::vector<uint8_t>(size_t(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.samples[size_t(y) * w + x] = uint8_t((x * 7 + y * 3) & 255);
    return p;
}

// ---- libjpeg in memory -----------------------------------------------------------------

struct TestErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf unwind;
    char message[JMSG_LENGTH_MAX];
};

inline void TestErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<TestErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->unwind, 1);
}

struct EncodeOptions {
    J_COLOR_SPACE inputSpace = JCS_RGB;   // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;   // JCS_YCCK for a CMYK picture; else the library's default
    bool adobeMarker = true;                 // the library writes one for CMYK and YCCK files
};

// Encodes a picture (CMYK pictures take four bytes per pixel) to JPEG bytes,
// with the given APP1 markers (each the marker's contents) after the JFIF
// header.
inline std::vector<uint8_t> EncodeJpeg(const Picture& p, const EncodeOptions& o = {},
                                       const std::vector<std::vector<uint8_t>>& app1 = {}) {
    jpeg_compress_struct c{};
    TestErrorManager err{};
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = TestErrorExit;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(err.unwind)) {
        ADD_FAILURE() << "encoding the test picture failed: " << err.message;
        jpeg_destroy_compress(&c);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(p.width);
    c.image_height = JDIMENSION(p.height);
    c.input_components = p.components;
    c.in_color_space = o.inputSpace;
    jpeg_set_defaults(&c);
    if (o.fileSpace != JCS_UNKNOWN) jpeg_set_colorspace(&c, o.fileSpace);
    if (!o.adobeMarker) c.write_Adobe_marker = FALSE;
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.progressive) jpeg_simple_progression(&c);
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    for (const std::vector<uint8_t>& m : app1) jpeg_write_marker(&c, JPEG_APP0 + 1, m.data(), unsigned(m.size()));
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(p.Pixel(0, int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// What libjpeg reads from a file: its header facts and its pixels.
struct Decoded {
    bool ok = false;
    std::string message;
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    int hSampling[4] = {}, vSampling[4] = {};
    bool jfif = false, progressive = false;
    std::vector<unsigned> luminanceTable, chrominanceTable;   // natural order
    Picture picture;
};

inline Decoded DecodeJpeg(const std::vector<uint8_t>& bytes, J_COLOR_SPACE out = JCS_UNKNOWN) {
    Decoded r;
    jpeg_decompress_struct d{};
    TestErrorManager err{};
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = TestErrorExit;
    if (setjmp(err.unwind)) {
        r.ok = false;
        r.message = err.message;
        jpeg_destroy_decompress(&d);
        return r;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&d, TRUE);
    r.width = int(d.image_width);
    r.height = int(d.image_height);
    r.components = d.num_components;
    r.colorSpace = d.jpeg_color_space;
    for (int i = 0; i < d.num_components && i < 4; ++i) {
        r.hSampling[i] = d.comp_info[i].h_samp_factor;
        r.vSampling[i] = d.comp_info[i].v_samp_factor;
    }
    r.jfif = d.saw_JFIF_marker;
    r.progressive = d.progressive_mode;
    for (int t = 0; t < 2; ++t)
        if (d.quant_tbl_ptrs[t]) {
            auto& table = t == 0 ? r.luminanceTable : r.chrominanceTable;
            for (int k = 0; k < DCTSIZE2; ++k) table.push_back(d.quant_tbl_ptrs[t]->quantval[k]);
        }
    if (out != JCS_UNKNOWN) d.out_color_space = out;
    jpeg_start_decompress(&d);
    r.picture = {int(d.output_width), int(d.output_height), d.output_components,
                 std::vector<uint8_t>(size_t(d.output_width) * d.output_height * d.output_components)};
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &r.picture.samples[size_t(d.output_scanline) * d.output_width * d.output_components];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    r.ok = true;
    return r;
}

// ---- The image members as a picture -----------------------------------------------------

// The loaded image top row first as red, green, blue (8-bit images through
// their colour table).
inline Picture ImageAsRgb(const TViewerWindow& v) {
    Picture p{v.ImageWidth, v.ImageHeight, 3, std::vector<uint8_t>(size_t(v.ImageWidth) * v.ImageHeight * 3)};
    for (int y = 0; y < v.ImageHeight; ++y) {
        const uint8_t* row = v.ImageBits + (v.ImageHeight - 1 - y) * v.RowBytes;
        for (int x = 0; x < v.ImageWidth; ++x) {
            uint8_t* px = &p.samples[(size_t(y) * v.ImageWidth + x) * 3];
            if (v.HasColorTable) {
                const plat::RGBQUAD& q = v.ImageColors[row[x]];
                px[0] = q.rgbRed, px[1] = q.rgbGreen, px[2] = q.rgbBlue;
            } else {
                px[0] = row[3 * x + 2], px[1] = row[3 * x + 1], px[2] = row[3 * x];
            }
        }
    }
    return p;
}

// The stored bytes of picture row y (from the top).
inline const uint8_t* StoredRow(const TViewerWindow& v, int y) { return v.ImageBits + (v.ImageHeight - 1 - y) * v.RowBytes; }

inline bool RowIsZero(const TViewerWindow& v, int y) {
    const uint8_t* row = StoredRow(v, y);
    int bytes = v.HasColorTable ? v.ImageWidth : 3 * v.ImageWidth;
    for (int i = 0; i < bytes; ++i)
        if (row[i]) return false;
    return true;
}

// Largest and mean absolute difference of two pictures of one size.
struct Difference {
    int largest = 0;
    double mean = 0;
};

inline Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    if (a.samples.size() != b.samples.size() || a.samples.empty()) return {255, 255};
    double sum = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        int diff = std::abs(int(a.samples[i]) - int(b.samples[i]));
        d.largest = std::max(d.largest, diff);
        sum += diff;
    }
    d.mean = sum / double(a.samples.size());
    return d;
}

// A grey picture widened to red, green, blue.
inline Picture Widened(const Picture& grey) {
    Picture p{grey.width, grey.height, 3, {}};
    for (uint8_t s : grey.samples) p.samples.insert(p.samples.end(), {s, s, s});
    return p;
}

// ---- The viewer -----------------------------------------------------------------------------

// An environment variable set for one test and restored afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class JpegTest : public orvik_test::ViewerTest {
protected:
    void SetUp() override {
        orvik_test::ViewerTest::SetUp();
        unsetenv("JPEGMEM");
    }

    // Loads as the Open command does around the reader: the operation kind,
    // the title, and the picture owned by the window on success.
    int16_t Load(const std::string& path) {
        // What the window still had queued, and the titles before, are not the load's.
        backend->Captions.clear();
        Pump();
        viewer->SetOperation(OpLoadJpeg);
        viewer->FileTitle = std::filesystem::path(path).filename().string();
        backend->Captions.clear();
        int16_t ok = ReadJpegFile(path);
        viewer->SetOperation(OpIdle);
        viewer->HasImage = ok;
        return ok;
    }
    int16_t Save(const std::string& path) {
        backend->Captions.clear();
        Pump();
        viewer->SetOperation(OpSaveJpeg);
        backend->Captions.clear();
        int16_t ok = WriteJpegFile(path);
        viewer->SetOperation(OpIdle);
        return ok;
    }
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        orvik_test::WriteFile(dir / name, bytes);
        return Path(name);
    }
    // Puts a picture into the window as a reader would leave it.
    void SetImage(const Picture& p) {
        TViewerWindow& v = *viewer;
        if (v.HasImage) v.FreeImageBits();
        v.HasImage = 0;
        v.HasColorTable = 0;
        v.ImageWidth = p.width;
        v.ImageHeight = p.height;
        InitImageHeader(&v.ImageHeader, p.width, p.height, 24, 0);
        v.RowBytes = RowBytesFor(p.width, 24);
        v.ImageBytes = v.RowBytes * p.height;
        v.NumColors = v.ColorTableBytes = 0;
        ASSERT_TRUE(v.AllocateImageBits());
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint8_t* px = p.Pixel(x, y);
                uint8_t* out = v.ImageBits + (p.height - 1 - y) * v.RowBytes + 3 * x;
                out[0] = px[2], out[1] = px[1], out[2] = px[0];
            }
        v.HasImage = 1;
    }
    // Puts an 8-bit picture of the given colours and indexes (top row first).
    void SetIndexedImage(int w, int h, const std::vector<plat::RGBQUAD>& colors, const std::vector<uint8_t>& index) {
        TViewerWindow& v = *viewer;
        if (v.HasImage) v.FreeImageBits();
        v.HasImage = 0;
        v.HasColorTable = 1;
        v.ImageWidth = w;
        v.ImageHeight = h;
        v.NumColors = int32_t(colors.size());
        v.ColorTableBytes = 4 * v.NumColors;
        InitImageHeader(&v.ImageHeader, w, h, 8, int16_t(colors.size()));
        v.RowBytes = RowBytesFor(w, 8);
        v.ImageBytes = v.RowBytes * h;
        for (size_t i = 0; i < colors.size(); ++i) v.ImageColors[i] = colors[i];
        ASSERT_TRUE(v.AllocateImageBits());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v.ImageBits[(h - 1 - y) * v.RowBytes + x] = index[size_t(y) * w + x];
        v.RebuildPalette();
        v.HasImage = 1;
    }
    // Every name in the test folder apart from the settings.
    std::vector<std::string> FilesInDir() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "config") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Cancels through the busy menu's command, answered Yes, the first time
    // the progress title satisfies when.
    void CancelWhen(std::function<bool(const std::string&)> when) {
        backend->OnProcessEvents = [this, when, fired = false]() mutable {
            if (fired || backend->Captions.empty() || !when(backend->Captions.back())) return;
            fired = true;
            backend->Answers.push_back(plat::IDYES);
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        };
    }
    std::vector<std::string> PromptTexts() const {
        std::vector<std::string> texts;
        for (auto& p : backend->Prompts) texts.push_back(p.Text);
        return texts;
    }
};

// The pass and the percentage of a progress title "... : 1/2  50%".
struct TitleProgress {
    int pass = 0, passes = 0, percent = -1;
};

inline TitleProgress ParseTitle(const std::string& caption) {
    TitleProgress t;
    size_t colon = caption.rfind(": ");
    if (colon == std::string::npos) return t;
    if (std::sscanf(caption.c_str() + colon + 2, "%d/%d %d%%", &t.pass, &t.passes, &t.percent) != 3) return {};
    return t;
}

}  // namespace jpeg_test

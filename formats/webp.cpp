// WebP files through the system libwebp, which is called and never copied.
//
// Reading. Lossy and lossless pictures, with or without alpha, and the first
// frame of an animation (as the animation shows it: composed on its canvas).
// The file is read into memory whole, its header checked against the
// largest-picture limit before the library allocates anything sized by it,
// and a still picture is decoded incrementally, a slice of the file at a
// time, so that progress shows and a cancel is seen between the library's
// calls. An opaque picture read at 24 bits is decoded by the library
// straight into the picture's rows; one with alpha is decoded into the
// library's own buffer and composited over white as its rows complete; with
// `Read8Bit` the rows go through the colour cube. A file cut short keeps the
// rows decoded before the cut. An animation is decoded in one call, with
// the busy menu answering a cancel before and after it.
//
// Writing. Lossy with `WebpQuality` (0: the JPEG quality setting), or
// lossless with `WebpLossless`, at the library's default method (4), as its
// own encoder does by default. The encoder's output goes straight into the
// safe writer; its progress hook shows the percentage and stops the encoder
// when a cancel is pending, and the abort routine then runs in this file's
// own frame, never inside the library's.
#include "formats/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "core/codec.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/viewer_host.h"
#include "formats/exif.h"
#include "formats/frames.h"
#include "formats/library_rows.h"

namespace {

// ---- Messages ----------------------------------------------------------------------

enum class WebpMessage {
    CantOpen,
    NotWebp,
    Corrupt,
    ShortFile,
    CantCreate,
    EncodeFailed,
    WriteError,
};

constexpr const char* kWebpMessages[] = {
    "Can't open: '%s'.",
    "Not a WebP file: '%s'.",
    "Corrupt or unsupported WebP file: '%s'.",
    "Short file: '%s'.",
    "Can't create: '%s'.",
    "WebP encoding failed: '%s'.",
    "Write error on: '%s'.",
};

static_assert(std::size(kWebpMessages) == size_t(WebpMessage::WriteError) + 1, "one text per message");

const char* Text(WebpMessage m) { return kWebpMessages[int(m)]; }

// ---- Reading -----------------------------------------------------------------------

struct ReaderState {
    std::string Path;
    RowBuffer File;
    size_t FileSize = 0;
    WebPDecoderConfig Config;
    WebPIDecoder* Decoder = nullptr;
    WebPAnimDecoder* Animation = nullptr;
    LibraryRows Rows;

    void Release() {
        if (Decoder) WebPIDelete(Decoder);
        Decoder = nullptr;
        WebPFreeDecBuffer(&Config.output);
        if (Animation) WebPAnimDecoderDelete(Animation);
        Animation = nullptr;
        Rows.Release();
        File.Release();
    }
};

// The state of the read under way on this thread (CodecRun).
thread_local ReaderState* Reader = nullptr;

[[noreturn]] void FailRead(WebpMessage m) {
    Viewer->ErrorBox(nullptr, Text(m), Reader->Path.c_str());
    AbortWebpRead();
}

[[noreturn]] void FailReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortWebpRead();
}

void CheckCancel() {
    CodecProgress progress(AbortWebpRead);
    progress.CheckPendingAbort();
}

void ReadAnimationFirstFrame() {
    ReaderState& r = *Reader;
    WebPData data = {r.File.get(), r.FileSize};
    // The canvas size is the demuxer's to tell; it allocates no canvas.
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) FailRead(WebpMessage::Corrupt);
    int64_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    int64_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPDemuxDelete(demux);
    if (!r.Rows.BeginTrueColor(int32_t(width), int32_t(height))) FailReadOutOfMemory();

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) FailRead(WebpMessage::Corrupt);
    options.color_mode = MODE_BGRA;
    options.use_threads = 1;
    r.Animation = WebPAnimDecoderNew(&data, &options);
    if (!r.Animation) FailRead(WebpMessage::Corrupt);
    CheckCancel();
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(r.Animation, &canvas, &timestamp)) FailRead(WebpMessage::Corrupt);
    CheckCancel();
    for (int32_t y = 0; y < Viewer->ImageHeight; ++y)
        r.Rows.PutRow(y, canvas + size_t(y) * size_t(width) * 4, LibraryLayout::Bgra);
}

void ReadStill(const WebPBitstreamFeatures& features) {
    ReaderState& r = *Reader;
    TViewerHost& v = *Viewer;
    if (!r.Rows.BeginTrueColor(features.width, features.height)) FailReadOutOfMemory();
    WebPDecoderConfig& c = r.Config;
    bool alpha = features.has_alpha != 0;
    uint8_t* direct = alpha ? nullptr : r.Rows.DirectRow(v.ImageHeight - 1);
    c.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
    if (direct) {
        // Straight into the picture, whose rows are stored bottom row first:
        // the library starts at the last stored row and walks back.
        c.output.is_external_memory = 1;
        c.output.u.RGBA.rgba = direct;
        c.output.u.RGBA.stride = int(v.RowBytes);
        c.output.u.RGBA.size = size_t(v.ImageBytes);
        c.options.flip = 1;
    }
    c.options.use_threads = 1;
    r.Decoder = WebPIDecode(nullptr, 0, &c);
    if (!r.Decoder) FailReadOutOfMemory();

    CodecProgress progress(AbortWebpRead);
    progress.StartPass();
    const size_t slice = std::max<size_t>(size_t(64) << 10, r.FileSize / 64);
    int32_t done = 0;
    size_t fed = 0;
    for (;;) {
        fed = std::min(r.FileSize, fed + slice);
        VP8StatusCode status = WebPIUpdate(r.Decoder, r.File.get(), fed);
        int lastY = 0, width = 0, height = 0, stride = 0;
        uint8_t* rows = WebPIDecGetRGB(r.Decoder, &lastY, &width, &height, &stride);
        if (!direct && rows) {
            for (; done < lastY && done < v.ImageHeight; ++done)
                r.Rows.PutRow(done, rows + size_t(done) * size_t(stride), alpha ? LibraryLayout::Bgra : LibraryLayout::Bgr);
        } else {
            done = lastY;
        }
        if (status == VP8_STATUS_OK) break;
        if (status != VP8_STATUS_SUSPENDED) FailRead(WebpMessage::Corrupt);
        if (fed == r.FileSize) FailRead(WebpMessage::ShortFile);
        progress.Step(done, v.ImageHeight);
    }
}

// The file's ICCP, EXIF and "XMP " chunks (an extended file's), the first of
// each within the metadata limits. Some writers put the JPEG marker's
// "Exif\0\0" before the TIFF structure; it is taken off.
void TakeMetadata(const uint8_t* file, size_t size) {
    WebPData data{file, size};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return;
    PictureMetadata& m = Viewer->Metadata;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        const uint8_t* p = chunk.chunk.bytes;
        size_t n = chunk.chunk.size;
        if (n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) p += 6, n -= 6;
        if (ExifBlockSound(p, n)) m.Exif.assign(p, p + n);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux, "XMP ", 1, &chunk)) {
        if (chunk.chunk.size <= kMaxXmpBytes) m.Xmp.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    // The colour profile: an RGB one that lcms2 accepts goes with the
    // picture, anything else is dropped without a word.
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        KeepIccProfile(*Viewer, chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
}

void ReadImage() {
    ReaderState& r = *Reader;
    switch (ReadWholeFile(r.Path, r.File, r.FileSize)) {
    case WholeFile::Read: break;
    case WholeFile::OutOfMemory: FailReadOutOfMemory();
    default: FailRead(WebpMessage::ShortFile);
    }
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(r.File.get(), r.FileSize, &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) FailRead(WebpMessage::ShortFile);
    if (status != VP8_STATUS_OK) FailRead(WebpMessage::NotWebp);
    TakeMetadata(r.File.get(), size_t(r.FileSize));
    if (features.has_animation)
        ReadAnimationFirstFrame();
    else
        ReadStill(features);
    r.Release();
}

// ---- Writing -----------------------------------------------------------------------

struct WriterState {
    std::string Path;
    SafeOutputFile File;
    WebPPicture Picture;
    bool PictureMade = false;
    RowBuffer Expanded;   // an 8-bit picture's rows as blue, green, red, top row first
    bool WriteFailed = false;
    // With metadata to carry, the encoded picture is gathered here and the
    // chunks are added around it (libwebpmux) before it is written.
    PictureMetadata Blocks;
    std::vector<uint8_t> Encoded;
    WebPMux* Mux = nullptr;
    WebPData Assembled{};

    void Release() {
        if (PictureMade) WebPPictureFree(&Picture);
        PictureMade = false;
        Expanded.Release();
        Blocks.Clear();
        std::vector<uint8_t>().swap(Encoded);
        if (Mux) WebPMuxDelete(Mux);
        Mux = nullptr;
        WebPDataClear(&Assembled);
    }
};

// The state of the write under way on this thread (CodecRun).
thread_local WriterState* Writer = nullptr;

[[noreturn]] void FailWrite(WebpMessage m) {
    Viewer->ErrorBox(nullptr, Text(m), Writer->Path.c_str());
    AbortWebpWrite();
}

[[noreturn]] void FailWriteOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortWebpWrite();
}

// Called by the library with the encoded bytes; never throws.
int WriteEncoded(const uint8_t* data, size_t size, const WebPPicture*) {
    if (!Writer->Blocks.Empty()) {
        try {
            Writer->Encoded.insert(Writer->Encoded.end(), data, data + size);
            return 1;
        } catch (...) {
            Writer->WriteFailed = true;
            return 0;
        }
    }
    if (Writer->File.Write(data, size)) return 1;
    Writer->WriteFailed = true;
    return 0;
}

// Called by the library as it goes. It shows the percentage and pumps
// messages; a cancel only stops the library here (0), and the abort routine
// runs once the library has returned.
int EncodeProgress(int percent, const WebPPicture*) {
    try {
        Viewer->ShowProgress(0, 1, int16_t(std::clamp(percent, 0, 100)));
    } catch (...) {
        return 0;
    }
    return Viewer->PendingAbort == OpIdle ? 1 : 0;
}

// The quality that lossy files are written with.
int LossyQuality(const TViewerHost& v) {
    int q = v.WebpQuality > 0 ? v.WebpQuality : v.JpegQuality;
    return std::clamp(q, 0, 100);
}

void ImportRows(const TViewerHost& v, WebPPicture& pic) {
    const int32_t w = v.ImageWidth, h = v.ImageHeight;
    int ok = 0;
    if (!v.HasColorTable) {
        // The last stored row is the top one; a negative stride walks back.
        ok = WebPPictureImportBGR(&pic, v.ImageBits + int64_t(h - 1) * v.RowBytes, -int(v.RowBytes));
    } else {
        int64_t rowBytes = int64_t(w) * 3;
        if (!Writer->Expanded.Allocate(CheckedMul(rowBytes, h))) FailWriteOutOfMemory();
        uint8_t* out = Writer->Expanded.get();
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = v.ImageBits + int64_t(h - 1 - y) * v.RowBytes;
            for (int32_t x = 0; x < w; ++x, out += 3) {
                const plat::RGBQUAD& c = v.ImageColors[in[x]];
                out[0] = c.rgbBlue, out[1] = c.rgbGreen, out[2] = c.rgbRed;
            }
        }
        ok = WebPPictureImportBGR(&pic, Writer->Expanded.get(), int(rowBytes));
        Writer->Expanded.Release();
    }
    if (!ok) FailWriteOutOfMemory();
}

// The encoded picture with the ICCP, EXIF and "XMP " chunks, into the file.
void WriteWithChunks() {
    WriterState& wr = *Writer;
    WebPData picture{wr.Encoded.data(), wr.Encoded.size()};
    wr.Mux = WebPMuxCreate(&picture, 0);
    if (!wr.Mux) FailWriteOutOfMemory();
    const std::pair<const char*, const std::vector<uint8_t>*> chunks[] = {
        {"ICCP", &wr.Blocks.IccProfile}, {"EXIF", &wr.Blocks.Exif}, {"XMP ", &wr.Blocks.Xmp}};
    for (const auto& [name, bytes] : chunks) {
        if (bytes->empty()) continue;
        WebPData chunk{bytes->data(), bytes->size()};
        if (WebPMuxSetChunk(wr.Mux, name, &chunk, 0) != WEBP_MUX_OK) FailWrite(WebpMessage::EncodeFailed);
    }
    if (WebPMuxAssemble(wr.Mux, &wr.Assembled) != WEBP_MUX_OK) FailWrite(WebpMessage::EncodeFailed);
    if (!wr.File.Write(wr.Assembled.bytes, wr.Assembled.size)) FailWrite(WebpMessage::WriteError);
}

void WriteImage() {
    const TViewerHost& v = *Viewer;
    WriterState& wr = *Writer;
    // The format's fields hold 14 bits per side.
    if (v.ImageWidth > WEBP_MAX_DIMENSION || v.ImageHeight > WEBP_MAX_DIMENSION) FailWrite(WebpMessage::EncodeFailed);
    WebPConfig config;
    bool lossless = v.WebpLossless != 0;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, lossless ? 75.0f : float(LossyQuality(v))))
        FailWrite(WebpMessage::EncodeFailed);
    config.lossless = lossless ? 1 : 0;
    // Measured on photographs here: methods below 4 are no faster until 2,
    // which made small pictures 5 % larger, and the library's threads
    // (thread_level) gained nothing while changing the file; so neither.
    config.method = 4;
    if (!WebPValidateConfig(&config)) FailWrite(WebpMessage::EncodeFailed);

    if (!WebPPictureInit(&wr.Picture)) FailWrite(WebpMessage::EncodeFailed);
    wr.PictureMade = true;
    WebPPicture& pic = wr.Picture;
    pic.width = v.ImageWidth;
    pic.height = v.ImageHeight;
    pic.use_argb = lossless ? 1 : 0;
    ImportRows(v, pic);
    pic.writer = WriteEncoded;
    wr.Blocks = MetadataToWrite(v);
    wr.Blocks.Iptc.clear();   // WebP has no chunk for it
    if (wr.Blocks.IccProfile.size() > kLargestIccProfile) wr.Blocks.IccProfile.clear();
    pic.progress_hook = EncodeProgress;
    wr.WriteFailed = false;

    int ok = WebPEncode(&config, &pic);
    CodecProgress progress(AbortWebpWrite);
    progress.CheckPendingAbort();
    if (!ok) {
        if (wr.WriteFailed) FailWrite(WebpMessage::WriteError);
        if (pic.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY || pic.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
            FailWriteOutOfMemory();
        FailWrite(WebpMessage::EncodeFailed);
    }
    if (!wr.Blocks.Empty()) WriteWithChunks();
    wr.Release();
    if (!wr.File.Commit()) FailWrite(WebpMessage::WriteError);
}

}  // namespace

int16_t ReadWebpFile(const std::string& path) {
    CodecRun<ReaderState> run(Reader);
    TViewerHost& v = *Viewer;
    Reader->Path = path;
    {
        InputFile probe;
        if (!probe.Open(path)) {
            v.ErrorBox(nullptr, Text(WebpMessage::CantOpen), path.c_str());
            return 0;
        }
    }
    if (!WebPInitDecoderConfig(&Reader->Config)) return 0;
    v.DiscardImage();
    RunCodecEntry(ReadImage);
    Reader->Release();
    return v.ImageBits ? 1 : 0;
}

int16_t WriteWebpFile(const std::string& path) {
    CodecRun<WriterState> run(Writer);
    Writer->Path = path;
    if (!Writer->File.Create(path)) {
        Viewer->ErrorBox(nullptr, Text(WebpMessage::CantCreate), path.c_str());
        return 0;
    }
    bool ok = RunCodecEntry(WriteImage);
    Writer->Release();
    return ok ? 1 : 0;
}

void AbortWebpRead() {
    if (Reader) Reader->Release();
    UnwindToCodecEntry();
}

void AbortWebpWrite() {
    if (Writer) {
        Writer->Release();
        Writer->File.Discard();
    }
    UnwindToCodecEntry();
}

namespace {

// An animation's frames through libwebp's own animation decoder, which
// composites each frame on the canvas with its blending and disposal; the
// file is held in memory, as the decoder wants it whole.
class WebpFrames final : public FrameSequence {
public:
    ~WebpFrames() override {
        if (decoder_) WebPAnimDecoderDelete(decoder_);
    }
    bool Open(const std::string& path) {
        InputFile file;
        if (!file.Open(path) || file.Size() <= 0 || file.Size() > kMaxBlockBytes) return false;
        bytes_.resize(size_t(file.Size()));
        if (!file.ReadExact(bytes_.data(), bytes_.size())) return false;
        WebPData data = {bytes_.data(), bytes_.size()};
        WebPDemuxer* demux = WebPDemux(&data);
        if (!demux) return false;
        const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
        const int64_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
        const uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
        WebPDemuxDelete(demux);
        // The canvas is the decoder's: refused over the largest picture before it exists.
        if (!(flags & ANIMATION_FLAG) || frames < 2 || !PictureWithinLimit(width, height)) return false;
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return false;
        options.color_mode = MODE_RGBA;
        options.use_threads = 1;
        decoder_ = WebPAnimDecoderNew(&data, &options);
        WebPAnimInfo info;
        if (!decoder_ || !WebPAnimDecoderGetInfo(decoder_, &info)) return false;
        width_ = int32_t(info.canvas_width);
        height_ = int32_t(info.canvas_height);
        count_ = int32_t(std::min<uint32_t>(info.frame_count, INT32_MAX));
        loops_ = int32_t(std::min<uint32_t>(info.loop_count, INT32_MAX));
        return true;
    }

protected:
    bool Rewind(std::string&) override {
        WebPAnimDecoderReset(decoder_);
        lastTimestamp_ = 0;
        return true;
    }
    bool Advance(int32_t& delayMs, std::string& why) override {
        int timestamp = 0;
        if (!WebPAnimDecoderHasMoreFrames(decoder_) || !WebPAnimDecoderGetNext(decoder_, &canvas_, &timestamp)) {
            why = "damaged frame";
            return false;
        }
        // A frame's timestamp is when it ends.
        delayMs = std::max(0, timestamp - lastTimestamp_);
        lastTimestamp_ = timestamp;
        return true;
    }
    bool Compose(PixelBlock& out) override { return RgbaToBlock(canvas_, width_, height_, out); }

private:
    std::vector<uint8_t> bytes_;
    WebPAnimDecoder* decoder_ = nullptr;
    uint8_t* canvas_ = nullptr;
    int lastTimestamp_ = 0;
};

}  // namespace

std::unique_ptr<FrameSequence> OpenWebpFrames(const std::string& path) {
    auto frames = std::make_unique<WebpFrames>();
    if (!frames->Open(path)) return nullptr;
    return frames;
}

// JPEG XL files through the system libjxl, which is called and never copied.
//
// The first frame is read, as the file shows it (an animation's first frame
// composed on its canvas, the orientation the file states applied), in the
// colour space the library delivers its samples in, whose description (an
// ICC profile the library gives for its encoded colour spaces too) goes
// with the picture. Samples are decoded at 16 bits and rounded to 8 here. The file is read into memory whole; the
// basic information is checked against the largest-picture limit before the
// library is given a buffer for the pixels. Grey pictures without alpha
// become 8-bit pictures with a grey table of 256 steps; all others 24 bits,
// or 8 bits through the colour cube with `Read8Bit`, alpha composited over
// white. The library decodes on a pool of threads in one call per event, and
// the busy menu answers a cancel between its events.
#include "formats/jxl.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "core/codec.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/viewer_host.h"
#include "formats/exif.h"
#include "formats/frames.h"
#include "formats/library_rows.h"
#include "formats/shared_library.h"

namespace {

// ---- The libraries, loaded on first use ----------------------------------------

#define ORVIK_JXL_FUNCTIONS \
    X(JxlDecoderCloseInput) \
    X(JxlDecoderCreate) \
    X(JxlDecoderDestroy) \
    X(JxlDecoderGetBasicInfo) \
    X(JxlDecoderGetFrameHeader) \
    X(JxlDecoderGetColorAsICCProfile) \
    X(JxlDecoderGetICCProfileSize) \
    X(JxlDecoderGetBoxSizeRaw) \
    X(JxlDecoderGetBoxType) \
    X(JxlDecoderImageOutBufferSize) \
    X(JxlDecoderProcessInput) \
    X(JxlDecoderRewind) \
    X(JxlDecoderReleaseBoxBuffer) \
    X(JxlDecoderSetBoxBuffer) \
    X(JxlDecoderSetDecompressBoxes) \
    X(JxlDecoderSetImageOutBuffer) \
    X(JxlDecoderSetInput) \
    X(JxlDecoderSetParallelRunner) \
    X(JxlDecoderSubscribeEvents) \
    X(JxlSignatureCheck)

#define ORVIK_JXL_THREAD_FUNCTIONS \
    X(JxlThreadParallelRunnerCreate) \
    X(JxlThreadParallelRunnerDefaultNumWorkerThreads) \
    X(JxlThreadParallelRunnerDestroy) \
    X(JxlThreadParallelRunner)

struct JxlApi {
#define X(name) decltype(&::name) name;
    ORVIK_JXL_FUNCTIONS
#undef X
};
struct JxlThreadApi {
#define X(name) decltype(&::name) name;
    ORVIK_JXL_THREAD_FUNCTIONS
#undef X
};

// Set once, by the first load (a static's initialisation, which every
// thread's read waits for).
const JxlApi* Lib = nullptr;
const JxlThreadApi* ThreadLib = nullptr;

// The decoder and its thread pool, loaded once; false when either is missing.
bool LoadJxl() {
    static JxlApi api;
    static JxlThreadApi threads;
    static const bool loaded = [] {
#define X(name) #name,
        static const char* const names[] = {ORVIK_JXL_FUNCTIONS};
        static const char* const threadNames[] = {ORVIK_JXL_THREAD_FUNCTIONS};
#undef X
        std::string why;
        Lib = &api;
        ThreadLib = &threads;
        return LoadSharedLibrary(ORVIK_JXL_SONAME, names, reinterpret_cast<void**>(&api), int(std::size(names)), why) &&
               LoadSharedLibrary(ORVIK_JXL_THREADS_SONAME, threadNames, reinterpret_cast<void**>(&threads),
                                 int(std::size(threadNames)), why);
    }();
    return loaded;
}

enum class JxlMessage {
    CantOpen,
    ShortFile,
    Corrupt,
};

constexpr const char* kJxlMessages[] = {
    "Can't open: '%s'.",
    "Short file: '%s'.",
    "Corrupt or unsupported JPEG XL file: '%s'.",
};

static_assert(std::size(kJxlMessages) == size_t(JxlMessage::Corrupt) + 1, "one text per message");

const char* Text(JxlMessage m) { return kJxlMessages[int(m)]; }

struct ReaderState {
    std::string Path;
    RowBuffer File;
    size_t FileSize = 0;
    JxlDecoder* Decoder = nullptr;
    void* Runner = nullptr;
    RowBuffer Pixels;
    RowBuffer Rounded;   // one row rounded to 8 bits
    LibraryRows Rows;
    // The metadata box being taken (1 Exif, 2 XMP, 0 none): its bytes so far.
    int BoxKind = 0;
    std::vector<uint8_t> Box;
    size_t BoxFilled = 0, BoxLimit = 0;

    void Release() {
        if (Decoder) Lib->JxlDecoderDestroy(Decoder);
        Decoder = nullptr;
        if (Runner) ThreadLib->JxlThreadParallelRunnerDestroy(Runner);
        Runner = nullptr;
        Pixels.Release();
        Rounded.Release();
        Rows.Release();
        File.Release();
        BoxKind = 0;
        std::vector<uint8_t>().swap(Box);
    }
};

// The state of the read under way on this thread (CodecRun).
thread_local ReaderState* Reader = nullptr;

[[noreturn]] void FailRead(JxlMessage m) {
    Viewer->ErrorBox(nullptr, Text(m), Reader->Path.c_str());
    AbortJxlRead();
}

[[noreturn]] void FailReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortJxlRead();
}

// The colour space of the samples the library delivers, as ICC; a grey one
// is dropped by the check, as grey pictures keep their grey table.
void KeepColourProfile(JxlDecoder* d, const JxlPixelFormat& format) {
    size_t size = 0;
    if (Lib->JxlDecoderGetICCProfileSize(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
        size == 0 || size > kLargestIccProfile)
        return;
    std::vector<uint8_t> icc(size);
    if (Lib->JxlDecoderGetColorAsICCProfile(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), size) == JXL_DEC_SUCCESS)
        KeepIccProfile(*Viewer, icc.data(), icc.size());
}

// ---- Metadata boxes ---------------------------------------------------------------
// The container's "Exif" box (a 4-byte offset, then the block) and "xml "
// box (the XMP packet), the first of each, decompressed by the library when
// they are Brotli boxes ("brob"). A box's buffer starts near its stored size
// and doubles up to the metadata limit; a box that needs more is dropped.
// Boxes after the first frame are not reached: the reader stops there.

void GiveBoxRoom(ReaderState& r, size_t bytes) {
    r.Box.resize(r.BoxFilled + bytes);
    if (Lib->JxlDecoderSetBoxBuffer(r.Decoder, r.Box.data() + r.BoxFilled, bytes) != JXL_DEC_SUCCESS) r.BoxKind = 0;
}

size_t TakeBoxBytes(ReaderState& r) {
    const size_t segment = r.Box.size() - r.BoxFilled;
    r.BoxFilled += segment - std::min(segment, Lib->JxlDecoderReleaseBoxBuffer(r.Decoder));
    return r.BoxFilled;
}

void FinishBox(ReaderState& r) {
    if (!r.BoxKind) return;
    r.Box.resize(TakeBoxBytes(r));
    PictureMetadata& m = Viewer->Metadata;
    if (r.BoxKind == 1)
        m.Exif = ExifOfItem(r.Box.data(), r.Box.size());
    else
        m.Xmp.swap(r.Box);
    r.BoxKind = 0;
    r.Box.clear();
}

void StartBox(ReaderState& r) {
    JxlBoxType type;
    if (Lib->JxlDecoderGetBoxType(r.Decoder, type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
    const PictureMetadata& m = Viewer->Metadata;
    if (std::memcmp(type, "Exif", 4) == 0 && m.Exif.empty())
        r.BoxKind = 1, r.BoxLimit = kMaxExifBytes + 4;
    else if (std::memcmp(type, "xml ", 4) == 0 && m.Xmp.empty())
        r.BoxKind = 2, r.BoxLimit = kMaxXmpBytes;
    else
        return;
    uint64_t raw = 0;
    Lib->JxlDecoderGetBoxSizeRaw(r.Decoder, &raw);
    r.Box.clear();
    r.BoxFilled = 0;
    GiveBoxRoom(r, size_t(std::min<uint64_t>(r.BoxLimit, std::max<uint64_t>(4096, raw * 4))));
}

void GrowBox(ReaderState& r) {
    if (!r.BoxKind) return;
    TakeBoxBytes(r);
    if (r.Box.size() >= r.BoxLimit) {
        r.BoxKind = 0;   // larger than kept: the rest of the box is skipped
        r.Box.clear();
        return;
    }
    GiveBoxRoom(r, std::min(r.BoxLimit, r.Box.size() * 2) - r.BoxFilled);
}

void ReadImage() {
    ReaderState& r = *Reader;
    switch (ReadWholeFile(r.Path, r.File, r.FileSize)) {
    case WholeFile::Read: break;
    case WholeFile::OutOfMemory: FailReadOutOfMemory();
    default: FailRead(JxlMessage::ShortFile);
    }
    if (!LoadJxl()) FailRead(JxlMessage::Corrupt);
    JxlSignature signature = Lib->JxlSignatureCheck(r.File.get(), r.FileSize);
    if (signature == JXL_SIG_NOT_ENOUGH_BYTES) FailRead(JxlMessage::ShortFile);
    if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER) FailRead(JxlMessage::Corrupt);

    r.Decoder = Lib->JxlDecoderCreate(nullptr);
    r.Runner = ThreadLib->JxlThreadParallelRunnerCreate(nullptr, ThreadLib->JxlThreadParallelRunnerDefaultNumWorkerThreads());
    if (!r.Decoder || !r.Runner) FailReadOutOfMemory();
    JxlDecoder* d = r.Decoder;
    if (Lib->JxlDecoderSetParallelRunner(d, ThreadLib->JxlThreadParallelRunner, r.Runner) != JXL_DEC_SUCCESS ||
        Lib->JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX) !=
            JXL_DEC_SUCCESS ||
        Lib->JxlDecoderSetDecompressBoxes(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        Lib->JxlDecoderSetInput(d, r.File.get(), r.FileSize) != JXL_DEC_SUCCESS)
        FailRead(JxlMessage::Corrupt);
    Lib->JxlDecoderCloseInput(d);

    CodecProgress progress(AbortJxlRead);
    JxlPixelFormat format = {3, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
    bool grey = false, alpha = false;
    uint32_t width = 0, height = 0;
    for (;;) {
        JxlDecoderStatus status = Lib->JxlDecoderProcessInput(d);
        progress.CheckPendingAbort();
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (Lib->JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) FailRead(JxlMessage::Corrupt);
            // The orientations from 5 on turn the picture by a quarter.
            bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            width = turned ? info.ysize : info.xsize;
            height = turned ? info.xsize : info.ysize;
            if (width > INT32_MAX || height > INT32_MAX) FailReadOutOfMemory();
            alpha = info.alpha_bits != 0;
            grey = info.num_color_channels == 1 && !alpha;
            format.num_channels = grey ? 1 : alpha ? 4 : 3;
            bool made = false;
            if (grey) {
                plat::RGBQUAD colors[256];
                for (int i = 0; i < 256; ++i) colors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
                made = r.Rows.BeginIndexed(int32_t(width), int32_t(height), colors, 256);
            } else {
                made = r.Rows.BeginTrueColor(int32_t(width), int32_t(height));
            }
            if (!made) FailReadOutOfMemory();
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            KeepColourProfile(d, format);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t bytes = 0;
            if (Lib->JxlDecoderImageOutBufferSize(d, &format, &bytes) != JXL_DEC_SUCCESS) FailRead(JxlMessage::Corrupt);
            if (bytes != size_t(width) * height * format.num_channels * 2) FailRead(JxlMessage::Corrupt);
            if (!r.Pixels.Allocate(int64_t(bytes))) FailReadOutOfMemory();
            if (Lib->JxlDecoderSetImageOutBuffer(d, &format, r.Pixels.get(), bytes) != JXL_DEC_SUCCESS)
                FailRead(JxlMessage::Corrupt);
        } else if (status == JXL_DEC_BOX) {
            FinishBox(r);
            StartBox(r);
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
            GrowBox(r);
        } else if (status == JXL_DEC_FULL_IMAGE) {
            break;   // the first frame is all this reader shows
        } else if (status == JXL_DEC_NEED_MORE_INPUT) {
            FailRead(JxlMessage::ShortFile);
        } else if (status == JXL_DEC_SUCCESS || status == JXL_DEC_ERROR) {
            FailRead(JxlMessage::Corrupt);
        }
    }
    progress.StartPass();
    size_t samples = size_t(width) * format.num_channels;
    if (!r.Rounded.Allocate(int64_t(samples))) FailReadOutOfMemory();
    for (uint32_t y = 0; y < height; ++y) {
        if (y % 64 == 0) progress.Step(y, height);
        const auto* wide = reinterpret_cast<const uint16_t*>(r.Pixels.get()) + samples * y;
        uint8_t* in = r.Rounded.get();
        for (size_t i = 0; i < samples; ++i) in[i] = uint8_t((uint32_t(wide[i]) + 128) / 257);
        if (grey)
            r.Rows.PutIndexRow(int32_t(y), in);
        else
            r.Rows.PutRow(int32_t(y), in, alpha ? LibraryLayout::Rgba : LibraryLayout::Rgb);
    }
    r.Release();
}

}  // namespace

int16_t ReadJxlFile(const std::string& path) {
    CodecRun<ReaderState> run(Reader);
    TViewerHost& v = *Viewer;
    Reader->Path = path;
    {
        InputFile probe;
        if (!probe.Open(path)) {
            v.ErrorBox(nullptr, Text(JxlMessage::CantOpen), path.c_str());
            return 0;
        }
    }
    v.DiscardImage();
    RunCodecEntry(ReadImage);
    Reader->Release();
    return v.ImageBits ? 1 : 0;
}

void AbortJxlRead() {
    if (Reader) Reader->Release();
    UnwindToCodecEntry();
}

namespace {

// An animation's frames through libjxl, which composites ("coalesces")
// each frame onto the canvas itself and turns it upright; the frames are
// counted by a first walk that decodes no pixels.
class JxlFrames final : public FrameSequence {
public:
    ~JxlFrames() override {
        if (decoder_) Lib->JxlDecoderDestroy(decoder_);
        if (runner_) ThreadLib->JxlThreadParallelRunnerDestroy(runner_);
    }
    bool Open(const std::string& path) {
        InputFile file;
        if (!file.Open(path) || file.Size() <= 0 || file.Size() > kMaxBlockBytes || !LoadJxl()) return false;
        bytes_.resize(size_t(file.Size()));
        if (!file.ReadExact(bytes_.data(), bytes_.size())) return false;
        const JxlSignature signature = Lib->JxlSignatureCheck(bytes_.data(), bytes_.size());
        if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER) return false;
        decoder_ = Lib->JxlDecoderCreate(nullptr);
        runner_ = ThreadLib->JxlThreadParallelRunnerCreate(nullptr, ThreadLib->JxlThreadParallelRunnerDefaultNumWorkerThreads());
        if (!decoder_ || !runner_ ||
            Lib->JxlDecoderSetParallelRunner(decoder_, ThreadLib->JxlThreadParallelRunner, runner_) != JXL_DEC_SUCCESS)
            return false;
        // The walk that counts: headers only.
        if (!Start(JXL_DEC_BASIC_INFO | JXL_DEC_FRAME)) return false;
        JxlBasicInfo info;
        int32_t frames = 0;
        for (;;) {
            JxlDecoderStatus status = Lib->JxlDecoderProcessInput(decoder_);
            if (status == JXL_DEC_BASIC_INFO) {
                if (Lib->JxlDecoderGetBasicInfo(decoder_, &info) != JXL_DEC_SUCCESS || !info.have_animation) return false;
                const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
                width_ = int32_t(std::min<uint32_t>(turned ? info.ysize : info.xsize, INT32_MAX));
                height_ = int32_t(std::min<uint32_t>(turned ? info.xsize : info.ysize, INT32_MAX));
                if (!PictureWithinLimit(width_, height_)) return false;
                loops_ = int32_t(std::min<uint32_t>(info.animation.num_loops, INT32_MAX));
                ticksNum_ = info.animation.tps_numerator;
                ticksDen_ = info.animation.tps_denominator;
            } else if (status == JXL_DEC_FRAME) {
                ++frames;
            } else {
                break;   // the end, or damage: the frames counted so far
            }
        }
        count_ = frames;
        std::string why;
        return count_ > 1 && ticksNum_ != 0 && Rewind(why);
    }

protected:
    bool Rewind(std::string& why) override {
        if (!Start(JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE)) {
            why = "damaged file";
            return false;
        }
        return true;
    }
    bool Advance(int32_t& delayMs, std::string& why) override {
        for (;;) {
            JxlDecoderStatus status = Lib->JxlDecoderProcessInput(decoder_);
            if (status == JXL_DEC_FRAME) {
                JxlFrameHeader header;
                if (Lib->JxlDecoderGetFrameHeader(decoder_, &header) == JXL_DEC_SUCCESS)
                    delayMs = int32_t(std::min<uint64_t>(uint64_t(header.duration) * 1000 * ticksDen_ / ticksNum_, INT32_MAX));
            } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
                size_t size = 0;
                if (Lib->JxlDecoderImageOutBufferSize(decoder_, &format, &size) != JXL_DEC_SUCCESS ||
                    size != size_t(width_) * size_t(height_) * 4)
                    break;
                canvas_.resize(size);
                if (Lib->JxlDecoderSetImageOutBuffer(decoder_, &format, canvas_.data(), size) != JXL_DEC_SUCCESS) break;
            } else if (status == JXL_DEC_FULL_IMAGE) {
                return !canvas_.empty();
            } else {
                break;
            }
        }
        why = "damaged frame";
        return false;
    }
    bool Compose(PixelBlock& out) override { return RgbaToBlock(canvas_.data(), width_, height_, out); }

private:
    bool Start(int events) {
        Lib->JxlDecoderRewind(decoder_);
        if (Lib->JxlDecoderSubscribeEvents(decoder_, events) != JXL_DEC_SUCCESS ||
            Lib->JxlDecoderSetInput(decoder_, bytes_.data(), bytes_.size()) != JXL_DEC_SUCCESS)
            return false;
        Lib->JxlDecoderCloseInput(decoder_);
        return true;
    }

    std::vector<uint8_t> bytes_, canvas_;
    JxlDecoder* decoder_ = nullptr;
    void* runner_ = nullptr;
    uint32_t ticksNum_ = 0, ticksDen_ = 1;
};

}  // namespace

std::unique_ptr<FrameSequence> OpenJxlFrames(const std::string& path) {
    auto frames = std::make_unique<JxlFrames>();
    if (!frames->Open(path)) return nullptr;
    return frames;
}

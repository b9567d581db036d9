// An animated PNG's frames (APNG), each decoded by libspng and composited
// on the canvas as the format's extension says.
//
// libspng reads plain PNG only, so each frame is handed to it as a PNG of
// its own: the file's header with the frame's size, its palette and
// transparency chunks, and the frame's data (the image data of the default
// image, or the fdAT chunks with their sequence numbers taken off, as IDAT).
// The frame is then drawn at its offset with its blend operation (source
// replaces, over composites) and disposed of as its control chunk says
// (none, to transparent black, or back to what was there). The canvas starts
// transparent; a default image without a control chunk before it is no
// frame. Delays are num / den seconds (den 0 meaning hundredths). A frame
// that does not decode ends the sequence there. (Pillow's "over" blends
// the alpha channel itself by the source's alpha, so that a half-transparent
// frame over an opaque one comes out half transparent; the extension's
// operator, which browsers follow and this file does, leaves it opaque.)
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/file_io.h"
#include "core/image.h"
#include "formats/frames.h"
#include "formats/png.h"

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

struct Piece {
    size_t At = 0, Length = 0;
};

struct FrameChunks {
    uint32_t Width = 0, Height = 0, X = 0, Y = 0;
    uint16_t DelayNum = 0, DelayDen = 0;
    uint8_t Dispose = 0, Blend = 0;
    std::vector<Piece> Data;
};

class PngFrames final : public FrameSequence {
public:
    bool Open(const std::string& path) {
        InputFile file;
        if (!file.Open(path) || file.Size() < 8 || file.Size() > kMaxBlockBytes) return false;
        bytes_.resize(size_t(file.Size()));
        if (!file.ReadExact(bytes_.data(), bytes_.size())) return false;
        if (!Parse()) return false;
        width_ = int32_t(Be32(ihdr_.data()));
        height_ = int32_t(Be32(ihdr_.data() + 4));
        count_ = int32_t(frames_.size());
        if (count_ < 2 || !canvas_.Allocate(width_, height_)) return false;
        return true;
    }

protected:
    bool Rewind(std::string&) override {
        canvas_.Clear(0, 0, width_, height_);
        next_ = 0;
        pendingDispose_ = 0;
        return true;
    }

    bool Advance(int32_t& delayMs, std::string& why) override {
        DisposePrevious();
        const FrameChunks& f = frames_[size_t(next_)];
        std::vector<uint8_t> rgba;
        if (!DecodeFrame(f, rgba)) {
            why = "damaged frame";
            return false;
        }
        // Dispose to the previous content: keep what the frame will cover.
        const int dispose = next_ == 0 && f.Dispose == 2 ? 1 : f.Dispose;
        if (dispose == 2) Save(f);
        Draw(f, rgba);
        pendingDispose_ = dispose;
        last_ = f;
        const uint32_t den = f.DelayDen ? f.DelayDen : 100;
        delayMs = int32_t(uint64_t(f.DelayNum) * 1000 / den);
        ++next_;
        return true;
    }

    bool Compose(PixelBlock& out) override { return canvas_.ToBlock(out); }

private:
    // The chunks of the file, checked to lie inside it; the frames with their data.
    bool Parse() {
        if (std::memcmp(bytes_.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return false;
        bool animated = false;
        FrameChunks* current = nullptr;
        for (size_t at = 8; at + 12 <= bytes_.size();) {
            const uint32_t length = Be32(&bytes_[at]);
            // A chunk cut short ends the file: the frames before it stay.
            if (length > bytes_.size() - at - 12) break;
            const uint8_t* type = &bytes_[at + 4];
            const uint8_t* data = &bytes_[at + 8];
            auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
            if (is("IHDR") && length == 13) ihdr_.assign(data, data + 13);
            else if (is("PLTE") || is("tRNS")) extra_.push_back({at, size_t(length) + 12});
            else if (is("acTL") && length == 8) {
                animated = true;
                loops_ = int32_t(std::min<uint32_t>(Be32(data + 4), INT32_MAX));   // 0: for ever
            }
            else if (is("fcTL") && length == 26) {
                FrameChunks f;
                f.Width = Be32(data + 4), f.Height = Be32(data + 8), f.X = Be32(data + 12), f.Y = Be32(data + 16);
                f.DelayNum = Be16(data + 20), f.DelayDen = Be16(data + 22), f.Dispose = data[24], f.Blend = data[25];
                frames_.push_back(f);
                current = &frames_.back();
            } else if (is("IDAT")) {
                // The default image is a frame only when a control chunk came first.
                if (current && frames_.size() == 1) current->Data.push_back({at + 8, length});
            } else if (is("fdAT") && length >= 4) {
                if (current) current->Data.push_back({at + 12, length - 4});
            } else if (is("IEND")) {
                break;
            }
            at += size_t(length) + 12;
        }
        if (!animated || ihdr_.size() != 13) return false;
        // Frames that lie outside the canvas, or have no data, end the list.
        const uint32_t w = Be32(ihdr_.data()), h = Be32(ihdr_.data() + 4);
        for (size_t i = 0; i < frames_.size(); ++i) {
            const FrameChunks& f = frames_[i];
            if (f.Width == 0 || f.Height == 0 || f.X > w || f.Y > h || f.Width > w - f.X || f.Height > h - f.Y ||
                f.Data.empty()) {
                frames_.resize(i);
                break;
            }
        }
        return true;
    }

    static void Chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
        PutBe32(out, uint32_t(length));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data, data + length);
        PutBe32(out, uint32_t(crc32(0, out.data() + start, uInt(length + 4))));
    }

    // The frame as a PNG of its own, decoded to RGBA.
    bool DecodeFrame(const FrameChunks& f, std::vector<uint8_t>& rgba) {
        std::vector<uint8_t> png(bytes_.begin(), bytes_.begin() + 8);
        std::vector<uint8_t> header = ihdr_;
        for (int i = 0; i < 4; ++i) header[size_t(i)] = uint8_t(f.Width >> (24 - 8 * i)), header[size_t(4 + i)] = uint8_t(f.Height >> (24 - 8 * i));
        Chunk(png, "IHDR", header.data(), header.size());
        for (const Piece& p : extra_) png.insert(png.end(), bytes_.begin() + long(p.At), bytes_.begin() + long(p.At + p.Length));
        for (const Piece& p : f.Data) Chunk(png, "IDAT", bytes_.data() + p.At, p.Length);
        Chunk(png, "IEND", nullptr, 0);

        spng_ctx* ctx = spng_ctx_new(0);
        if (!ctx) return false;
        size_t size = 0;
        bool ok = spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
                  spng_set_image_limits(ctx, uint32_t(width_), uint32_t(height_)) == 0 &&
                  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0 &&
                  size == size_t(f.Width) * f.Height * 4;
        if (ok) {
            rgba.resize(size);
            ok = spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
        }
        spng_ctx_free(ctx);
        return ok;
    }

    void Save(const FrameChunks& f) {
        saved_.resize(size_t(f.Width) * f.Height * 4);
        for (uint32_t r = 0; r < f.Height; ++r)
            std::memcpy(&saved_[size_t(r) * f.Width * 4], canvas_.At(int32_t(f.X), int32_t(f.Y + r)), size_t(f.Width) * 4);
    }

    void Draw(const FrameChunks& f, const std::vector<uint8_t>& rgba) {
        for (uint32_t r = 0; r < f.Height; ++r) {
            const uint8_t* in = &rgba[size_t(r) * f.Width * 4];
            uint8_t* out = canvas_.At(int32_t(f.X), int32_t(f.Y + r));
            if (f.Blend == 0) {
                std::memcpy(out, in, size_t(f.Width) * 4);
                continue;
            }
            for (uint32_t c = 0; c < f.Width; ++c, in += 4, out += 4) {
                const unsigned sa = in[3], da = out[3];
                if (sa == 255 || da == 0) {
                    std::memcpy(out, in, 4);
                } else if (sa != 0) {
                    // Straight alpha, source over destination.
                    const unsigned keep = da * (255 - sa);
                    const unsigned a = sa * 255 + keep;   // in 255ths of 255ths
                    for (int k = 0; k < 3; ++k) out[k] = uint8_t((in[k] * sa * 255 + out[k] * keep + a / 2) / a);
                    out[3] = uint8_t((a + 127) / 255);
                }
            }
        }
    }

    void DisposePrevious() {
        if (pendingDispose_ == 1) {
            canvas_.Clear(int32_t(last_.X), int32_t(last_.Y), int32_t(last_.Width), int32_t(last_.Height));
        } else if (pendingDispose_ == 2) {
            for (uint32_t r = 0; r < last_.Height; ++r)
                std::memcpy(canvas_.At(int32_t(last_.X), int32_t(last_.Y + r)), &saved_[size_t(r) * last_.Width * 4],
                            size_t(last_.Width) * 4);
        }
        pendingDispose_ = 0;
    }

    std::vector<uint8_t> bytes_, ihdr_, saved_;
    std::vector<Piece> extra_;
    std::vector<FrameChunks> frames_;
    RgbaCanvas canvas_;
    int32_t next_ = 0;
    int pendingDispose_ = 0;
    FrameChunks last_;
};

}  // namespace

std::unique_ptr<FrameSequence> OpenPngFrames(const std::string& path) {
    auto frames = std::make_unique<PngFrames>();
    if (!frames->Open(path)) return nullptr;
    return frames;
}

// A GIF file's frames, through giflib, composited as browsers show them.
//
// The still load (gif_reader.cpp) reads the first image alone, at its own
// size, with the file's colour table. An animation is played on the
// logical screen: every image is drawn at its place with its own or the
// global table, its transparent index leaving the canvas as it was, and
// its disposal method deciding what the next frame starts from: 0 and 1
// keep it, 2 clears the image's rectangle, 3 puts back what was there
// before it. The canvas starts as, and 2 clears to, transparent when the
// frame has a transparent index, else the screen's background colour (as
// Pillow draws it). Delays are in hundredths of a second; the NETSCAPE2.0
// extension counts the repeats after the first play (absent: play once).
//
// giflib decodes the LZW data one line at a time into a row of indexes;
// frames outside the screen are clipped to it. A damaged frame ends the
// sequence there; the frames before it play.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/frames.h"
#include "formats/gif.h"

namespace {

constexpr uint8_t kTransparent[4] = {};

int ReadFromFd(GifFileType* gif, GifByteType* buffer, int n) {
    int fd = *static_cast<int*>(gif->UserData);
    int done = 0;
    while (done < n) {
        ssize_t k = ::read(fd, buffer + done, size_t(n - done));
        if (k <= 0) break;
        done += int(k);
    }
    return done;
}

class GifFrames final : public FrameSequence {
public:
    ~GifFrames() override { Close(); }

    bool Open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        std::string why;
        if (!Rewind(why)) return false;
        width_ = gif_->SWidth;
        height_ = gif_->SHeight;
        if (!canvas_.Allocate(width_, height_)) return false;
        return Survey();
    }

protected:
    bool Rewind(std::string& why) override {
        CloseGif();
        if (::lseek(fd_, 0, SEEK_SET) != 0) return Fail(why, "cannot read the file again");
        int error = 0;
        gif_ = DGifOpen(&fd_, ReadFromFd, &error);
        if (!gif_) return Fail(why, GifErrorString(error));
        pendingDispose_ = 0;
        first_ = true;
        return true;
    }

    bool Advance(int32_t& delayMs, std::string& why) override {
        DisposePrevious();
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return Fail(why, GifErrorString(gif_->Error));
            if (type == TERMINATE_RECORD_TYPE) return Fail(why, "too few images");
            if (type == EXTENSION_RECORD_TYPE) {
                if (!ReadExtension(gcb, why)) return false;
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif_) == GIF_ERROR) return Fail(why, GifErrorString(gif_->Error));
            delayMs = gcb.DelayTime * 10;
            return DrawImage(gcb, why);
        }
    }

    bool Compose(PixelBlock& out) override { return canvas_.ToBlock(out); }

private:
    static bool Fail(std::string& why, const char* text) {
        why = text ? text : "damaged file";
        return false;
    }

    void CloseGif() {
        if (gif_) DGifCloseFile(gif_, nullptr);
        gif_ = nullptr;
    }
    void Close() {
        CloseGif();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Counts the images and reads the loop count, without decoding pixels.
    bool Survey() {
        int32_t images = 0;
        loops_ = 1;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) break;
                bool netscape = code == APPLICATION_EXT_FUNC_CODE && block && block[0] >= 11 &&
                                std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
                while (block) {
                    if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return images > 1;
                    if (netscape && block && block[0] >= 3 && block[1] == 1) {
                        // The count of repeats after the first play; 0 for ever.
                        int repeats = block[2] | block[3] << 8;
                        loops_ = repeats == 0 ? 0 : repeats + 1;
                        netscape = false;
                    }
                }
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif_) == GIF_ERROR) break;
            ++images;
            int size = 0;
            GifByteType* code = nullptr;
            if (DGifGetCode(gif_, &size, &code) == GIF_ERROR) break;
            while (code)
                if (DGifGetCodeNext(gif_, &code) == GIF_ERROR) return images > 1;
        }
        count_ = images;
        std::string why;
        return count_ > 1 && Rewind(why);
    }

    bool ReadExtension(GraphicsControlBlock& gcb, std::string& why) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return Fail(why, GifErrorString(gif_->Error));
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) DGifExtensionToGCB(block[0], block + 1, &gcb);
        while (block)
            if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return Fail(why, GifErrorString(gif_->Error));
        return true;
    }

    // What the frame drawn last asked to leave behind it.
    void DisposePrevious() {
        if (pendingDispose_ == DISPOSE_BACKGROUND) {
            if (clearToBackground_)
                canvas_.Fill(last_.x, last_.y, last_.w, last_.h, background_);
            else
                canvas_.Clear(last_.x, last_.y, last_.w, last_.h);
        } else if (pendingDispose_ == DISPOSE_PREVIOUS && saved_) {
            std::memcpy(canvas_.Pixels.get(), saved_.get(), size_t(width_) * size_t(height_) * 4);
        }
        pendingDispose_ = 0;
    }

    // The background the frames are drawn over and cleared to: transparent
    // when the frame has a transparent index, else the screen's background
    // colour where the file has a global table (Pillow's rule; browsers
    // take transparent for both).
    bool FillsWithBackground(const GraphicsControlBlock& gcb) const {
        return gcb.TransparentColor == NO_TRANSPARENT_COLOR && gif_->SColorMap &&
               gif_->SBackGroundColor < gif_->SColorMap->ColorCount;
    }
    void SetBackground() {
        const GifColorType& bg = gif_->SColorMap->Colors[gif_->SBackGroundColor];
        background_[0] = bg.Red, background_[1] = bg.Green, background_[2] = bg.Blue, background_[3] = 255;
    }

    bool DrawImage(const GraphicsControlBlock& gcb, std::string& why) {
        const GifImageDesc& d = gif_->Image;
        if (first_) {
            // What a first image smaller than the screen leaves uncovered.
            if (FillsWithBackground(gcb)) SetBackground();
            canvas_.Fill(0, 0, width_, height_, FillsWithBackground(gcb) ? background_ : kTransparent);
            first_ = false;
        }
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
        if (d.Width <= 0 || d.Height <= 0) return Fail(why, "empty image");
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            if (!saved_) saved_.reset(new (std::nothrow) uint8_t[size_t(width_) * size_t(height_) * 4]);
            if (!saved_) return Fail(why, "out of memory");
            std::memcpy(saved_.get(), canvas_.Pixels.get(), size_t(width_) * size_t(height_) * 4);
        }
        std::vector<GifPixelType> line(size_t(d.Width));
        // Interlaced images come in four passes of rows.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        int passes = d.Interlace ? 4 : 1;
        for (int p = 0; p < passes; ++p) {
            for (int32_t r = d.Interlace ? kStart[p] : 0; r < d.Height; r += d.Interlace ? kStep[p] : 1) {
                if (DGifGetLine(gif_, line.data(), d.Width) == GIF_ERROR) return Fail(why, GifErrorString(gif_->Error));
                int32_t y = d.Top + r;
                if (y < 0 || y >= height_) continue;
                for (int32_t c = 0; c < d.Width; ++c) {
                    int32_t x = d.Left + c;
                    int index = line[size_t(c)];
                    if (x < 0 || x >= width_ || index == gcb.TransparentColor) continue;
                    uint8_t* px = canvas_.At(x, y);
                    if (map && index < map->ColorCount) {
                        const GifColorType& col = map->Colors[index];
                        px[0] = col.Red, px[1] = col.Green, px[2] = col.Blue;
                    } else {
                        // An index past the table: black, as the still load shows it.
                        px[0] = px[1] = px[2] = 0;
                    }
                    px[3] = 255;
                }
            }
        }
        pendingDispose_ = gcb.DisposalMode;
        last_ = {d.Left, d.Top, d.Width, d.Height};
        clearToBackground_ = FillsWithBackground(gcb);
        if (clearToBackground_) SetBackground();
        return true;
    }

    struct Rect {
        int32_t x = 0, y = 0, w = 0, h = 0;
    };
    int fd_ = -1;
    GifFileType* gif_ = nullptr;
    RgbaCanvas canvas_;
    std::unique_ptr<uint8_t[]> saved_;
    int pendingDispose_ = 0;
    Rect last_;
    bool clearToBackground_ = false;
    bool first_ = true;
    uint8_t background_[4] = {};
};

}  // namespace

std::unique_ptr<FrameSequence> OpenGifFrames(const std::string& path) {
    auto frames = std::make_unique<GifFrames>();
    if (!frames->Open(path)) return nullptr;
    return frames;
}

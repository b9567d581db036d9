// The reader's decoder against a plain one written here: one pixel at a
// time, every expansion walked back through its prefix chain onto a stack,
// the way the format's decoders have always worked. The reader copies
// strings from where they stood earlier in the picture instead, so the two
// must agree on every pixel and every question for any stream: valid data
// of every shape, the KwKwK case, clear codes, tables kept full, narrow and
// interlaced pictures, codes that are not defined yet, corrupt codes, data
// that ends early or is cut off.
#include <functional>
#include <random>

#include "gif/gif_fixture.h"

using namespace gif_test;
using plat::IDNO;
using plat::IDYES;

namespace {

// What the plain decoder makes of a picture's data.
struct PlainResult {
    Bytes pixels;                        // top row first, width bytes a row
    std::vector<std::string> prompts;    // as the reader shows them
};

// The image data after the minimum code size byte: sub-blocks, perhaps cut.
class PlainDecoder {
public:
    PlainDecoder(const Bytes& data, int codeSize, std::function<bool()> answer)
        : data_(data), answer_(std::move(answer)) {
        inputCodeSize_ = codeSize;
        clear_ = 1 << codeSize;
        end_ = clear_ + 1;
        Reset();
    }

    PlainResult Decode(int w, int h, bool interlaced) {
        PlainResult out;
        out.pixels.assign(size_t(w) * size_t(h), 0);
        prompts_ = &out.prompts;
        const int p2 = (h + 7) / 8, p3 = p2 + (h + 3) / 8, p4 = p3 + (h + 1) / 4;
        try {
            for (int i = 0; i < h; ++i) {
                int r = !interlaced ? i : i < p2 ? i * 8 : i < p3 ? (i - p2) * 8 + 4 : i < p4 ? (i - p3) * 4 + 2 : (i - p4) * 2 + 1;
                for (int x = 0; x < w; ++x) out.pixels[size_t(r) * size_t(w) + size_t(x)] = NextPixel();
            }
        } catch (Stop) {
        }
        return out;
    }

private:
    struct Stop {};

    void Warn(const std::string& text) {
        prompts_->push_back(Question(text));
        if (!answer_()) throw Stop{};
    }
    [[noreturn]] void Fatal(const std::string& text) {
        prompts_->push_back(text);
        throw Stop{};
    }
    int Byte() {
        if (pos_ >= data_.size()) Fatal("Premature EOF in GIF file");
        return data_[pos_++];
    }
    int SubBlock(uint8_t* to) {
        int n = Byte();
        for (int i = 0; i < n; ++i) to[i] = uint8_t(Byte());
        return n;
    }
    void SkipSubBlocks() {
        uint8_t scratch[256];
        while (SubBlock(scratch) != 0) {
        }
    }
    void Reset() {
        codeSize_ = inputCodeSize_ + 1;
        limit_ = clear_ * 2;
        next_ = clear_ + 2;
        stack_.clear();
    }
    int Code() {
        while (curBit_ + codeSize_ > lastBit_) {
            if (outOfBlocks_) return end_;
            buf_[0] = buf_[lastByte_ - 2];
            buf_[1] = buf_[lastByte_ - 1];
            int n = SubBlock(buf_ + 2);
            if (n == 0) {
                outOfBlocks_ = true;
                return end_;
            }
            curBit_ = curBit_ - lastBit_ + 16;
            lastByte_ = n + 2;
            lastBit_ = lastByte_ * 8;
        }
        int code = 0;
        for (int k = 0; k < codeSize_; ++k, ++curBit_)
            if (buf_[curBit_ / 8] & (1 << (curBit_ % 8))) code |= 1 << k;
        return code;
    }
    uint8_t NextPixel() {
        if (ended_) return 0;
        int code;
        if (first_) {
            first_ = false;
            code = clear_;
        } else if (!stack_.empty()) {
            uint8_t b = stack_.back();
            stack_.pop_back();
            return b;
        } else {
            code = Code();
        }
        if (code == clear_) {
            Reset();
            do {
                code = Code();
            } while (code == clear_);
            if (code > clear_) code = 0;
            prev_ = code;
            firstByte_ = uint8_t(code);
            return uint8_t(code);
        }
        if (code == end_) {
            if (!outOfBlocks_) {
                SkipSubBlocks();
                outOfBlocks_ = true;
            }
            Warn("Premature end of GIF image");
            ended_ = true;
            return 0;
        }
        int in = code;
        if (code >= next_) {
            if (code > next_) {
                Warn("Corrupt data in GIF file");
                in = 0;
            }
            stack_.push_back(firstByte_);
            code = prev_;
        }
        while (code >= clear_) {
            stack_.push_back(suffix_[size_t(code)]);
            code = prefix_[size_t(code)];
        }
        firstByte_ = uint8_t(code);
        if (next_ < 4096) {
            prefix_[size_t(next_)] = prev_;
            suffix_[size_t(next_)] = firstByte_;
            if (++next_ >= limit_ && codeSize_ < 12) {
                ++codeSize_;
                limit_ *= 2;
            }
        }
        prev_ = in;
        return firstByte_;
    }

    const Bytes& data_;
    size_t pos_ = 0;
    std::function<bool()> answer_;
    std::vector<std::string>* prompts_ = nullptr;
    uint8_t buf_[260] = {};
    int lastByte_ = 2, lastBit_ = 0, curBit_ = 0;
    bool outOfBlocks_ = false, first_ = true, ended_ = false;
    int inputCodeSize_, clear_, end_, codeSize_ = 0, limit_ = 0, next_ = 0, prev_ = 0;
    uint8_t firstByte_ = 0;
    std::vector<int> prefix_ = std::vector<int>(4096, 0);
    std::vector<uint8_t> suffix_ = std::vector<uint8_t>(4096, 0);
    std::vector<uint8_t> stack_;
};

// Codes chosen at random the way a damaged or hostile encoder might send
// them, each at the width the decoder will read it with: mostly defined
// codes, some raw bytes, the code about to be defined (KwKwK), codes past
// it, clear codes, and now and then an end code.
Bytes RandomCodes(std::mt19937& rng, int codeSize, size_t count) {
    const int clear = 1 << codeSize;
    int size = codeSize + 1, next = clear + 2;
    bool afterClear = true;
    BitWriter w;
    for (size_t i = 0; i < count; ++i) {
        uint32_t roll = rng() % 1000;
        int code;
        if (roll < 4) code = clear;
        else if (roll < 5) code = clear + 1;
        else if (roll < 60) code = next;
        else if (roll < 70 && next + 1 < (1 << size)) code = next + 1 + int(rng() % uint32_t((1 << size) - next - 1));
        else if (roll < 250 || next == clear + 2) code = int(rng() % uint32_t(clear));
        else code = clear + 2 + int(rng() % uint32_t(next - clear - 2));
        w.Put(uint32_t(code), size);
        if (code == clear) {
            size = codeSize + 1;
            next = clear + 2;
            afterClear = true;
        } else if (afterClear) {
            afterClear = false;
        } else if (next < 4096) {
            if (++next >= (1 << size) && size < 12) ++size;
        }
    }
    return w.Finish();
}

// Pixels that LZW codes into long strings, short strings and the KwKwK
// case: runs of one value, repeated short patterns, noise.
Bytes StringyPixels(std::mt19937& rng, size_t n, int colors) {
    Bytes p(n);
    size_t i = 0;
    while (i < n) {
        size_t len = 1 + rng() % 200;
        uint32_t kind = rng() % 3;
        uint8_t a = uint8_t(rng() % uint32_t(colors)), b = uint8_t(rng() % uint32_t(colors));
        for (size_t k = 0; k < len && i < n; ++k, ++i)
            p[i] = kind == 0 ? a : kind == 1 ? (k % 3 ? a : b) : uint8_t(rng() % uint32_t(colors));
    }
    return p;
}

}  // namespace

class GifChainWalkTest : public GifTest {
protected:
    // Reads the picture with the reader and with the plain decoder, the
    // questions answered alike, and compares pixels and prompts.
    void Compare(int w, int h, bool interlaced, int codeSize, const Bytes& data, int noAtQuestion = -1) {
        GifBuilder b;
        b.Signature().Screen(w, h, Palette(256)).Descriptor(w, h, interlaced).Raw({uint8_t(codeSize)}).Raw(data);
        int asked = 0;
        auto answer = [&asked, noAtQuestion] { return asked++ != noAtQuestion; };
        PlainResult want = PlainDecoder(data, codeSize, answer).Decode(w, h, interlaced);

        backend->Prompts.clear();
        backend->Answers.clear();
        for (size_t i = 0; i < want.prompts.size(); ++i) backend->Answers.push_back(int(i) == noAtQuestion ? IDNO : IDYES);
        backend->DefaultAnswer = IDYES;
        ASSERT_EQ(Load(b.bytes), 1);
        ASSERT_EQ(viewer->ImageWidth, w);
        ASSERT_EQ(viewer->ImageHeight, h);
        EXPECT_EQ(PromptTexts(), want.prompts);
        Bytes got = Pixels();
        ASSERT_EQ(got.size(), want.pixels.size());
        if (got != want.pixels) {
            size_t i = 0;
            while (got[i] == want.pixels[i]) ++i;
            FAIL() << "first difference at row " << i / size_t(w) << ", column " << i % size_t(w) << ": "
                   << int(got[i]) << " instead of " << int(want.pixels[i]);
        }
    }
};

// Valid streams from the reference encoder, in every layout it has.
TEST_F(GifChainWalkTest, ValidStreamsOfEveryShape) {
    std::mt19937 rng(2024);
    const int widths[] = {1, 2, 3, 5, 16, 17, 31, 33, 100, 257, 640};
    for (int round = 0; round < 400; ++round) {
        int w = widths[rng() % std::size(widths)];
        int h = 1 + int(rng() % (w < 20 ? 300 : 40));
        int colors = 1 << (1 + rng() % 8);
        int codeSize = std::max(2, TableBits(size_t(colors))) + (rng() % 8 == 0 ? int(rng() % 3) : 0);
        codeSize = std::min(codeSize, 11);
        LzwOptions o;
        o.leadingClear = rng() % 4 != 0;
        o.endCode = rng() % 4 != 0;
        o.clearWhenFull = rng() % 3 != 0;
        o.subBlockBytes = rng() % 3 == 0 ? 1 + int(rng() % 8) : 255;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(w) + "x" + std::to_string(h) +
                     ", code size " + std::to_string(codeSize));
        Bytes pixels = StringyPixels(rng, size_t(w) * size_t(h), colors);
        Compare(w, h, rng() % 2 == 0, codeSize, SubBlocks(LzwCodes(pixels, codeSize, o), o.subBlockBytes));
        if (HasFatalFailure()) return;
    }
}

// Long strings and the code defined and used in one step: runs of one
// value make every code the KwKwK case, up to strings of thousands of bytes
// that span many rows of a narrow picture.
TEST_F(GifChainWalkTest, RunsOfOneValue) {
    for (int w : {1, 2, 7, 64, 1000}) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE("width " + std::to_string(w) + (interlaced ? ", interlaced" : ""));
            int h = std::max(1, 40000 / w);
            Bytes pixels(size_t(w) * size_t(h), 3);
            for (size_t i = 0; i < pixels.size(); i += 9001) pixels[i] = 1;
            Compare(w, h, interlaced, 2, SubBlocks(LzwCodes(pixels, 2, {.clearWhenFull = false})));
            Compare(w, h, interlaced, 8, SubBlocks(LzwCodes(pixels, 8)));
        }
    }
}

// Codes at random: undefined and corrupt codes, clears, early ends, every
// question answered Yes; and the same streams answered No at a question.
TEST_F(GifChainWalkTest, RandomCodeStreams) {
    std::mt19937 rng(99);
    for (int round = 0; round < 600; ++round) {
        int w = 1 + int(rng() % (rng() % 2 ? 6 : 120)), h = 1 + int(rng() % 60);
        int codeSize = 2 + int(rng() % 10);
        Bytes codes = RandomCodes(rng, codeSize, size_t(w) * size_t(h) / 2 + rng() % 400);
        bool terminated = rng() % 5 != 0;
        Bytes data = SubBlocks(codes, rng() % 4 == 0 ? 1 + int(rng() % 4) : 255, terminated);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(w) + "x" + std::to_string(h) +
                     ", code size " + std::to_string(codeSize) + (terminated ? "" : ", cut off"));
        bool interlaced = rng() % 2 == 0;
        Compare(w, h, interlaced, codeSize, data);
        if (HasFatalFailure()) return;
        if (round % 4 == 0) {
            Compare(w, h, interlaced, codeSize, data, int(rng() % 3));
            if (HasFatalFailure()) return;
        }
    }
}

// Bytes at random, as the fuzzer sends them.
TEST_F(GifChainWalkTest, RandomBytes) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        int w = 1 + int(rng() % 90), h = 1 + int(rng() % 40);
        int codeSize = 2 + int(rng() % 10);
        Bytes bytes(rng() % 3000);
        for (uint8_t& d : bytes) d = uint8_t(rng());
        SCOPED_TRACE("round " + std::to_string(round));
        Compare(w, h, rng() % 2 == 0, codeSize, SubBlocks(bytes, 1 + int(rng() % 255), rng() % 4 != 0));
        if (HasFatalFailure()) return;
    }
}

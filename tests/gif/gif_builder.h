// GIF files built in the tests from the format's description, and a plain
// reference LZW coder (dictionary in a std::map, no hashing) that shares no
// code with the codec, so that the reader and the writer are each checked
// against something other than each other.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gif_test {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// n colours that differ from each other and from black.
inline std::vector<Rgb> Palette(int n, int seed = 1) {
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back({uint8_t(i * 37 + seed), uint8_t(255 - i * 11 - seed), uint8_t(i * 101 + 7 * seed)});
    return p;
}

// How the reference encoder lays out its codes.
struct LzwOptions {
    bool leadingClear = true;
    bool endCode = true;
    // When the 4096-code table is full: emit a clear code, or keep coding
    // with the full table (a "deferred clear", as some encoders do).
    bool clearWhenFull = true;
    int subBlockBytes = 255;
};

class BitWriter {
public:
    void Put(uint32_t code, int bits) {
        acc_ |= uint64_t(code) << n_;
        n_ += bits;
        while (n_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            n_ -= 8;
        }
    }
    Bytes Finish() {
        if (n_ > 0) out_.push_back(uint8_t(acc_));
        n_ = 0;
        acc_ = 0;
        return out_;
    }

private:
    Bytes out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

struct Code {
    int value, bits;
};

// The codes of a pixel stream with their widths, as a decoder reads them.
inline std::vector<Code> LzwCodeList(const Bytes& pixels, int minCodeSize, const LzwOptions& o = {}) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    int size = minCodeSize + 1, next = clear + 2;
    std::map<std::pair<int, int>, int> dict;
    std::vector<Code> codes;
    if (o.leadingClear) codes.push_back({clear, size});
    if (!pixels.empty()) {
        int cur = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            int p = pixels[i];
            auto it = dict.find({cur, p});
            if (it != dict.end()) {
                cur = it->second;
                continue;
            }
            codes.push_back({cur, size});
            if (next < 4096) {
                dict[{cur, p}] = next++;
                // The decoder defines this entry one code later; it widens
                // once the entry it defines no longer fits.
                if (next > (1 << size) && size < 12) ++size;
            } else if (o.clearWhenFull) {
                codes.push_back({clear, size});
                dict.clear();
                size = minCodeSize + 1;
                next = clear + 2;
            }
            cur = p;
        }
        codes.push_back({cur, size});
        if (next < 4096 && next + 1 > (1 << size) && size < 12) ++size;
    }
    if (o.endCode) codes.push_back({end, size});
    return codes;
}

inline Bytes Pack(const std::vector<Code>& codes) {
    BitWriter w;
    for (Code c : codes) w.Put(uint32_t(c.value), c.bits);
    return w.Finish();
}

// The codes of a pixel stream, packed lowest bit first (no sub-blocks).
inline Bytes LzwCodes(const Bytes& pixels, int minCodeSize, const LzwOptions& o = {}) {
    return Pack(LzwCodeList(pixels, minCodeSize, o));
}

// Data sub-blocks of at most n bytes, then the 0-length terminator.
inline Bytes SubBlocks(const Bytes& data, int n = 255, bool terminator = true) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += size_t(n)) {
        size_t k = std::min(data.size() - i, size_t(n));
        out.push_back(uint8_t(k));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + k));
    }
    if (terminator) out.push_back(0);
    return out;
}

inline int TableBits(size_t colors) {
    int b = 1;
    while ((size_t(1) << b) < colors) ++b;
    return b;
}

// Builds a file piece by piece.
class GifBuilder {
public:
    GifBuilder& Signature(const std::string& version = "89a") {
        Raw({'G', 'I', 'F'});
        for (char c : version) bytes.push_back(uint8_t(c));
        return *this;
    }
    // A screen descriptor; an empty table gives no global table, with size
    // field sizeField.
    GifBuilder& Screen(int w, int h, const std::vector<Rgb>& table, int sizeField = 0) {
        Le16(w);
        Le16(h);
        uint8_t flags = table.empty() ? uint8_t(sizeField & 7) : uint8_t(0x80 | 0x70 | (TableBits(table.size()) - 1));
        bytes.push_back(flags);
        bytes.push_back(0);
        bytes.push_back(0);
        Table(table);
        return *this;
    }
    GifBuilder& Extension(uint8_t label, const Bytes& data) {
        bytes.push_back(0x21);
        bytes.push_back(label);
        Raw(SubBlocks(data));
        return *this;
    }
    GifBuilder& GraphicControl() { return Extension(0xF9, {0x04, 0x00, 0x0A, 0x00, 0x00}); }
    GifBuilder& Comment(const std::string& text) { return Extension(0xFE, Bytes(text.begin(), text.end())); }
    GifBuilder& Application() {
        std::string id = "NETSCAPE2.0";
        bytes.push_back(0x21);
        bytes.push_back(0xFF);
        bytes.push_back(11);
        Raw(Bytes(id.begin(), id.end()));
        Raw({3, 1, 0, 0, 0});
        return *this;
    }
    GifBuilder& Descriptor(int w, int h, bool interlaced = false, const std::vector<Rgb>& local = {}) {
        bytes.push_back(0x2C);
        Le16(0);
        Le16(0);
        Le16(w);
        Le16(h);
        uint8_t flags = interlaced ? 0x40 : 0;
        if (!local.empty()) flags |= uint8_t(0x80 | (TableBits(local.size()) - 1));
        bytes.push_back(flags);
        Table(local);
        return *this;
    }
    // A whole image: descriptor, code size, the pixels coded by the
    // reference encoder in sub-blocks. Pixels are given in file order.
    GifBuilder& Image(int w, int h, const Bytes& pixels, int minCodeSize, bool interlaced = false,
                      const std::vector<Rgb>& local = {}, const LzwOptions& o = {}) {
        Descriptor(w, h, interlaced, local);
        bytes.push_back(uint8_t(minCodeSize));
        Raw(SubBlocks(LzwCodes(pixels, minCodeSize, o), o.subBlockBytes));
        return *this;
    }
    GifBuilder& Trailer() {
        bytes.push_back(0x3B);
        return *this;
    }
    GifBuilder& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    GifBuilder& Le16(int v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes bytes;

private:
    void Table(const std::vector<Rgb>& t) {
        if (t.empty()) return;
        size_t n = size_t(1) << TableBits(t.size());
        for (size_t i = 0; i < n; ++i) {
            Rgb c = i < t.size() ? t[i] : Rgb{};
            Raw({c.r, c.g, c.b});
        }
    }
};

// A simple valid file: one image with a global table.
inline Bytes SimpleGif(int w, int h, const Bytes& pixels, int colors, const LzwOptions& o = {}) {
    std::vector<Rgb> table = Palette(colors);
    int codeSize = std::max(2, TableBits(size_t(colors)));
    return GifBuilder().Signature("89a").Screen(w, h, table).Image(w, h, pixels, codeSize, false, {}, o).Trailer().bytes;
}

// ---- The reference decoder ---------------------------------------------------------

// What a written file holds, read with the reference decoder.
struct ParsedGif {
    std::string error;   // empty when the file parsed
    std::string signature;
    int screenWidth = 0, screenHeight = 0;
    uint8_t flags = 0;
    std::vector<Rgb> table;
    int width = 0, height = 0;
    uint8_t imageFlags = 0;
    int minCodeSize = 0;
    std::vector<int> subBlockSizes;
    Bytes pixels;             // file order
    std::vector<int> codes;   // every code read, control codes included
    std::vector<int> codeWidths;
    bool endCodeSeen = false;
    bool trailerSeen = false;
    size_t bytesAfterTrailer = 0;
};

inline ParsedGif ParseGif(const Bytes& f) {
    ParsedGif g;
    size_t pos = 0;
    auto need = [&](size_t n) {
        if (pos + n > f.size()) throw std::string("short file");
    };
    auto u8 = [&]() {
        need(1);
        return f[pos++];
    };
    auto u16 = [&]() {
        need(2);
        int v = f[pos] | (f[pos + 1] << 8);
        pos += 2;
        return v;
    };
    try {
        need(6);
        g.signature.assign(f.begin(), f.begin() + 6);
        pos = 6;
        g.screenWidth = u16();
        g.screenHeight = u16();
        g.flags = u8();
        u8();
        u8();
        if (g.flags & 0x80) {
            int n = 2 << (g.flags & 7);
            for (int i = 0; i < n; ++i) {
                Rgb c;
                c.r = u8();
                c.g = u8();
                c.b = u8();
                g.table.push_back(c);
            }
        }
        if (u8() != 0x2C) throw std::string("no image separator");
        u16();
        u16();
        g.width = u16();
        g.height = u16();
        g.imageFlags = u8();
        g.minCodeSize = u8();
        Bytes data;
        for (;;) {
            int n = u8();
            if (n == 0) break;
            g.subBlockSizes.push_back(n);
            need(size_t(n));
            data.insert(data.end(), f.begin() + std::ptrdiff_t(pos), f.begin() + std::ptrdiff_t(pos + size_t(n)));
            pos += size_t(n);
        }
        g.trailerSeen = u8() == 0x3B;
        g.bytesAfterTrailer = f.size() - pos;

        const int clear = 1 << g.minCodeSize, end = clear + 1;
        int size = g.minCodeSize + 1, next = clear + 2;
        std::vector<Bytes> dict;
        auto reset = [&] {
            dict.assign(size_t(clear + 2), Bytes{});
            for (int i = 0; i < clear; ++i) dict[size_t(i)] = {uint8_t(i)};
            size = g.minCodeSize + 1;
            next = clear + 2;
        };
        reset();
        size_t bit = 0;
        int prev = -1;
        const size_t total = size_t(g.width) * size_t(g.height);
        while (g.pixels.size() < total) {
            if (bit + size_t(size) > data.size() * 8) throw std::string("data ends early");
            int code = 0;
            for (int k = 0; k < size; ++k, ++bit)
                if (data[bit / 8] & (1 << (bit % 8))) code |= 1 << k;
            g.codes.push_back(code);
            g.codeWidths.push_back(size);
            if (code == clear) {
                reset();
                prev = -1;
                continue;
            }
            if (code == end) throw std::string("end code before the last pixel");
            Bytes s;
            if (code < int(dict.size()) && (code < clear || code >= clear + 2)) {
                s = dict[size_t(code)];
            } else if (code == next && prev >= 0) {
                s = dict[size_t(prev)];
                s.push_back(dict[size_t(prev)][0]);
            } else {
                throw std::string("undefined code");
            }
            if (prev >= 0 && next < 4096) {
                Bytes e = dict[size_t(prev)];
                e.push_back(s[0]);
                dict.push_back(e);
                ++next;
                if (next >= (1 << size) && size < 12) ++size;
            }
            g.pixels.insert(g.pixels.end(), s.begin(), s.end());
            prev = code;
        }
        if (g.pixels.size() > total) throw std::string("more pixels than the image holds");
        // The end code follows the last pixel.
        if (bit + size_t(size) <= data.size() * 8) {
            int code = 0;
            for (int k = 0; k < size; ++k, ++bit)
                if (data[bit / 8] & (1 << (bit % 8))) code |= 1 << k;
            g.codes.push_back(code);
            g.codeWidths.push_back(size);
            g.endCodeSeen = code == end;
        }
    } catch (const std::string& e) {
        g.error = e;
    }
    return g;
}

}  // namespace gif_test

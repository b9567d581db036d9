// A catalogue of GIF files built from the format's description (good ones,
// and malformed ones under "malformed/"), each with one line in the golden
// results file: what the reader made of it, with every question answered
// Yes so that the decoder goes as far as it can. A line holds the outcome
// ("ok"; "answered" after questions only; "partial" after an error box with
// the picture kept; "refused"),
// the picture's size, depth and colours and a hash of its pixels as shown
// (indexes past the colour count show black), then every message and
// question in order.
//
// Regenerate the golden file after a reviewed change with
//   ORVIK_UPDATE_GOLDEN=1 build/tests/test_gif --gtest_filter='GifGolden*'
// and review it as a diff.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "gif/gif_fixture.h"
#include "support/golden.h"

using namespace gif_test;

namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(ORVIK_SOURCE_DIR) / "tests" / "gif" / "golden.txt";

// Paints cells three pixels wide and two high: the index is the cell column XOR the cell row,
// modulo colors. At x = 7, y = 2 that is 2 ^ 1 = 3, or 1 when there are two colours. Rows run top
// first. colors must not be 0, and a value above 256 could lose bits in the cast.
Bytes Pattern(int w, int h, int colors) {
    Bytes p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = uint8_t(((x / 3) ^ (y / 2)) % colors);
    return p;
}

// n is clamped to the size of b, so a cut past the end gives the whole file instead of reading
// beyond it.
Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(std::min(n, b.size()))); }

struct Entry {
    std::string name;
    Bytes bytes;
};

// Entries are tested in the order they are added here, and the golden lines follow that order, so
// moving an entry changes the golden file as well.
std::vector<Entry> Catalogue() {
    std::vector<Entry> c;
    // Stores a copy, so a caller can go on changing its bytes and add them again, as the two
    // code-size entries do.
    auto add = [&](const std::string& name, const Bytes& b) { c.push_back({name, b}); };
    auto plain = [](int w, int h, int colors, const LzwOptions& o = {}) {
        return SimpleGif(w, h, Pattern(w, h, colors), colors, o);
    };

    add("87a-256-colours.gif",
        GifBuilder().Signature("87a").Screen(64, 48, Palette(256)).Image(64, 48, Pattern(64, 48, 256), 8).Trailer().bytes);
    add("89a-extensions-around-the-image.gif", GifBuilder()
                                                   .Signature("89a")
                                                   .Screen(30, 20, Palette(16))
                                                   .GraphicControl()
                                                   .Comment("a comment before the image")
                                                   .Image(30, 20, Pattern(30, 20, 16), 4)
                                                   .Application()
                                                   .Trailer()
                                                   .bytes);
    // The frames differ in size, so the golden line tells which one was loaded: 20x10 for the
    // first, 50x50 for the second. The screen is 50x50 too, so it also shows that the size comes
    // from the image and not from the screen.
    add("animated-first-frame-only.gif", GifBuilder()
                                             .Signature("89a")
                                             .Screen(50, 50, Palette(8))
                                             .Application()
                                             .GraphicControl()
                                             .Image(20, 10, Pattern(20, 10, 8), 3)
                                             .GraphicControl()
                                             .Image(50, 50, Pattern(50, 50, 8), 3)
                                             .Trailer()
                                             .bytes);
    {
        Bytes rows;
        // File row i holds index i throughout, so a row that lands in the wrong place changes the
        // hash.
        for (int i = 0; i < 10; ++i) rows.insert(rows.end(), 4, uint8_t(i));
        add("interlaced-10-rows.gif", GifBuilder().Signature().Screen(4, 10, Palette(16)).Image(4, 10, rows, 4, true).Trailer().bytes);
    }
    add("interlaced-37x23.gif", GifBuilder().Signature().Screen(37, 23, Palette(32)).Image(37, 23, Pattern(37, 23, 32), 5, true).Trailer().bytes);
    // The two tables differ in length, so the colour count in the golden line shows which one was
    // used.
    add("local-16-after-global-256.gif", GifBuilder()
                                             .Signature()
                                             .Screen(16, 16, Palette(256))
                                             .Image(16, 16, Pattern(16, 16, 16), 4, false, Palette(16, 7))
                                             .Trailer()
                                             .bytes);
    // No table is written, but the size field 3 still stands for 2 << 3 = 16 colours, enough for
    // the pattern's indexes.
    add("no-colour-table.gif", GifBuilder().Signature().Screen(8, 8, {}, 3).Image(8, 8, Pattern(8, 8, 16), 4).Trailer().bytes);
    add("one-by-one.gif", plain(1, 1, 2));
    add("two-colours-640x100.gif", plain(640, 100, 2));
    add("full-table-without-clear.gif", plain(300, 200, 256, {.clearWhenFull = false}));
    add("one-byte-sub-blocks.gif", plain(211, 37, 256, {.subBlockBytes = 1}));
    // With code size 11 the clear code is 2048 and the very first codes are already 12 bits wide,
    // so the width has no room to grow.
    add("code-size-11.gif", GifBuilder().Signature().Screen(40, 20, Palette(256)).Image(40, 20, Pattern(40, 20, 256), 11).Trailer().bytes);
    add("no-leading-clear.gif", plain(50, 20, 16, {.leadingClear = false}));
    add("no-end-code.gif", plain(50, 20, 16, {.endCode = false}));
    // The width fits the unsigned 16-bit field but would turn negative in a signed one.
    add("wider-than-32767.gif", plain(33000, 3, 4));
    add("zero-sized-image-then-image.gif",
        GifBuilder().Signature().Screen(9, 9, Palette(4)).Image(0, 9, {}, 2).Image(9, 9, Pattern(9, 9, 4), 2).Trailer().bytes);

    const Bytes base = plain(24, 16, 16);
    // The signature and screen descriptor take 6 + 7 = 13 bytes, and 16 colours take 48. The image
    // separator, nine descriptor bytes and the code size make the 11 that follow, so the code size
    // sits at tableEnd + 10 and the first sub-block at dataStart.
    const size_t tableEnd = 13 + 48, dataStart = tableEnd + 11;
    {
        Bytes b = base;
        b[3] = '9';
        b[4] = '0';
        add("malformed/version-90a.gif", b);
    }
    // Eight bytes are enough for a signature, so it is the third letter that rules this one out,
    // not the length.
    add("malformed/not-a-gif.gif", {'G', 'I', 'G', '8', '9', 'a', 0, 0});
    add("malformed/five-bytes.gif", Cut(base, 5));
    add("malformed/cut-in-screen-descriptor.gif", Cut(base, 10));
    add("malformed/cut-in-colour-table.gif", Cut(base, tableEnd - 1));
    add("malformed/cut-in-image-descriptor.gif", Cut(base, tableEnd + 4));
    add("malformed/cut-after-code-size.gif", Cut(base, dataStart));
    // Short sub-blocks, so that the rows before the cut decode.
    {
        Bytes b = plain(24, 16, 16, {.subBlockBytes = 16});
        // The sub-block size does not move the header, so dataStart holds for this file too. The
        // cut falls halfway between there and the end of the file.
        add("malformed/cut-in-data.gif", Cut(b, dataStart + (b.size() - dataStart) / 2));
    }
    {
        Bytes b = base;
        b[tableEnd + 10] = 1;
        add("malformed/code-size-1.gif", b);
        // The same bytes again with the other bad value: 1 and 12 lie just outside the sizes 2 to
        // 11 that the reader takes.
        b[tableEnd + 10] = 12;
        add("malformed/code-size-12.gif", b);
    }
    add("malformed/trailer-before-any-image.gif", GifBuilder().Signature().Screen(4, 4, Palette(4)).Comment("only this").Trailer().bytes);
    add("malformed/only-zero-sized-images.gif",
        GifBuilder().Signature().Screen(4, 4, Palette(4)).Image(4, 0, {}, 2).Image(0, 0, {}, 2).Trailer().bytes);
    // None of the three stray bytes introduces an extension, an image or the trailer. They stand
    // both before and after a comment, so the reader has to find its place again twice.
    add("malformed/stray-bytes-between-blocks.gif",
        GifBuilder().Signature().Screen(24, 16, Palette(16)).Raw({0x00}).Comment("x").Raw({0x7F, 0xC3}).Image(24, 16, Pattern(24, 16, 16), 4).Trailer().bytes);
    // The sub-block announces 200 bytes, but the file ends after two.
    add("malformed/extension-never-ends.gif", GifBuilder().Signature().Screen(4, 4, Palette(4)).Raw({0x21, 0xFE, 200, 'a', 'b'}).bytes);
    {
        GifBuilder b;
        b.Signature().Screen(4, 4, Palette(4));
        for (int i = 0; i < 5000; ++i) b.Comment("again");
        add("malformed/endless-extensions.gif", b.bytes);
    }
    // The data holds 24 x 10 = 240 pixels for an image of 384, and then a regular end code.
    add("malformed/end-code-early.gif",
        GifBuilder().Signature().Screen(24, 16, Palette(16)).Image(24, 16, Pattern(24, 10, 16), 4).Trailer().bytes);
    add("malformed/data-blocks-end-early.gif", GifBuilder()
                                                   .Signature()
                                                   .Screen(24, 16, Palette(16))
                                                   .Image(24, 16, Pattern(24, 10, 16), 4, false, {}, {.endCode = false})
                                                   .Trailer()
                                                   .bytes);
    {
        BitWriter w;
        // Code size 2 makes 4 the clear code, 5 the end code and 6 the next free one, so 7 is too
        // high when it comes. After the 2 the table is full for three bits, so 15, again too high,
        // and 3 take four bits.
        for (int code : {4, 1, 7, 2}) w.Put(uint32_t(code), 3);
        for (int code : {15, 3}) w.Put(uint32_t(code), 4);
        add("malformed/codes-above-next-free.gif",
            GifBuilder().Signature().Screen(7, 1, Palette(4)).Descriptor(7, 1).Raw({2}).Raw(SubBlocks(w.Finish())).Trailer().bytes);
    }
    {
        std::mt19937 rng(2024);
        Bytes data(400);
        // The standard fixes what this generator yields for a seed, so the golden line can hold on
        // every platform. A distribution object would not promise that.
        for (uint8_t& d : data) d = uint8_t(rng());
        add("malformed/random-codes.gif",
            GifBuilder().Signature().Screen(20, 20, Palette(256)).Descriptor(20, 20).Raw({8}).Raw(SubBlocks(data)).Trailer().bytes);
    }
    return c;
}

std::string OneLine(std::string t) {
    // The search starts again from the front after each replacement. It ends because the two
    // characters put in, a backslash and an n, contain no line break. Without this a message of
    // several lines would break the rule of one line per file.
    for (size_t at; (at = t.find('\n')) != std::string::npos;) t.replace(at, 1, "\\n");
    return t;
}

class GifGolden : public GifTest {
protected:
    std::string Outcome(const Entry& e) {
        // One backend serves the whole catalogue, so prompts left from the entry before would be
        // counted for this one.
        backend->Prompts.clear();
        backend->DefaultAnswer = plat::IDYES;
        int16_t ok = Load(e.bytes);
        std::ostringstream line;
        line << e.name << ": ";
        if (!ok) {
            line << "refused";
        } else {
            // This is the 64-bit FNV-1a hash: XOR a byte in, then multiply, with the overflow
            // wrapping. It runs over the red, green and blue of each pixel, so two files with
            // different indexes but the same visible colours hash alike.
            uint64_t h = 14695981039346656037ull;
            for (uint8_t index : Pixels()) {
                // The bound keeps the lookup within the colours in use. An index past it takes a
                // zeroed entry.
                plat::RGBQUAD c = index < viewer->NumColors ? viewer->ImageColors[index] : plat::RGBQUAD{};
                for (uint8_t v : {c.rgbRed, c.rgbGreen, c.rgbBlue}) h = (h ^ v) * 1099511628211ull;
            }
            // Sixteen hex digits, padded with zeros, and the terminating null.
            char hash[17];
            std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
            // Questions carry a different caption, so this one singles out the error boxes.
            bool error = std::any_of(backend->Prompts.begin(), backend->Prompts.end(),
                                     [](const plat::PromptRecord& p) { return p.Caption == "Orvik 2.0 Error"; });
            // An error outranks questions: a file that raised both counts as partial. Only a load
            // without a single prompt is ok.
            line << (error ? "partial " : backend->Prompts.empty() ? "ok " : "answered ") << viewer->ImageWidth << "x" << viewer->ImageHeight
                 << "x" << viewer->ImageHeader.biBitCount << " colours " << viewer->NumColors << " rgb " << hash;
        }
        // Messages in order; a run of the same one is counted.
        const auto& prompts = backend->Prompts;
        for (size_t i = 0; i < prompts.size();) {
            // i is the start of a run and j ends one past it, so three equal texts give one quoted
            // text followed by x3. Refused files come through here too, which puts their reason in
            // the line.
            size_t j = i;
            while (j < prompts.size() && prompts[j].Text == prompts[i].Text) ++j;
            line << " \"" << OneLine(prompts[i].Text) << "\"";
            if (j - i > 1) line << " x" << (j - i);
            i = j;
        }
        return line.str();
    }
};

}  // namespace

// A refused file is no failure in itself. The test fails when a line differs from the stored one.
TEST_F(GifGolden, EveryBuiltFileMatchesTheGoldenResults) {
    std::vector<std::string> lines;
    for (const Entry& e : Catalogue()) lines.push_back(Outcome(e));
    orvik_test::ExpectGolden(lines, kGolden);
}

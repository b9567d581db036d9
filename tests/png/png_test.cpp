// The PNG reader on files built here, and the writer: what the pixels
// become, damaged and hostile files, the memory checks from the header,
// progress and cancel, and round trips of every depth the writer makes.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "formats/parallel_deflate.h"
#include "formats/registry.h"
#include "png_fixture.h"

using namespace png_test;

namespace {

// Scanlines with filter byte 0 from the samples of each row.
std::vector<uint8_t> Plain(const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> s;
    for (const auto& r : rows) {
        s.push_back(0);
        s.insert(s.end(), r.begin(), r.end());
    }
    return s;
}

// A w x h RGB picture whose pixel (x, y) is (x, y, x + y) times step.
PngFile RgbRamp(uint32_t w, uint32_t h, int step = 1) {
    PngFile f;
    f.width = w;
    f.height = h;
    for (uint32_t y = 0; y < h; ++y) {
        f.scanlines.push_back(0);
        for (uint32_t x = 0; x < w; ++x)
            f.scanlines.insert(f.scanlines.end(), {uint8_t(x * step), uint8_t(y * step), uint8_t((x + y) * step)});
    }
    return f;
}

std::vector<uint8_t> Be16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> b;
    for (uint16_t v : values) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    return b;
}

}  // namespace

// ---- What the samples become -----------------------------------------------------------

TEST_F(PngTest, EachKindOfSampleBecomesItsColourOverWhite) {
    struct Case {
        const char* what;
        uint8_t colorType, depth;
        std::vector<std::vector<uint8_t>> before;   // chunks before the image data
        std::vector<uint8_t> row;                   // the one row of 2 pixels
        int16_t bits;                               // the picture's depth
        Rgb first, second;
    };
    const Case cases[] = {
        {"RGB", 2, 8, {}, {10, 20, 30, 40, 50, 60}, 24, {10, 20, 30}, {40, 50, 60}},
        {"RGBA: opaque and half", 6, 8, {}, {10, 20, 30, 255, 0, 100, 200, 128}, 24, {10, 20, 30}, {127, 177, 227}},
        {"RGB with a transparent colour", 2, 8, {Chunk("tRNS", Be16({40, 50, 60}))}, {10, 20, 30, 40, 50, 60}, 24,
         {10, 20, 30}, {255, 255, 255}},
        {"RGB 16-bit rounds", 2, 16, {}, Be16({0x1293, 0x1292, 0xFFFF, 0, 0x0080, 0x807F}), 24, {19, 18, 255},
         {0, 0, 128}},
        {"RGBA 16-bit composited before rounding", 6, 16, {}, Be16({0, 0, 0, 0x8000, 0xFFFF, 0xFFFF, 0xFFFF, 0}), 24,
         {127, 127, 127}, {255, 255, 255}},
        {"grey 2-bit through its table", 0, 2, {}, {0b11100000}, 8, {255, 255, 255}, {170, 170, 170}},
        {"grey with a transparent value", 0, 8, {Chunk("tRNS", Be16({7}))}, {7, 8}, 8, {255, 255, 255}, {8, 8, 8}},
        {"grey 16-bit with a transparent value", 0, 16, {Chunk("tRNS", Be16({0x0101}))}, Be16({0x0101, 0x0102}), 8,
         {255, 255, 255}, {1, 1, 1}},
        {"grey and alpha", 4, 8, {}, {0, 255, 0, 128}, 8, {0, 0, 0}, {127, 127, 127}},
        {"palette with alpha in its table", 3, 8,
         {Chunk("PLTE", {200, 0, 0, 0, 0, 200}), Chunk("tRNS", {255, 0})}, {0, 1}, 8, {200, 0, 0}, {255, 255, 255}},
    };
    viewer->Read8Bit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngFile f;
        f.width = 2;
        f.colorType = c.colorType;
        f.depth = c.depth;
        f.before = c.before;
        f.scanlines = Plain({c.row});
        ASSERT_EQ(Load(f.Bytes()), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(viewer->ImageHeader.biBitCount, c.bits);
        EXPECT_EQ(Pixel(0, 0), c.first);
        EXPECT_EQ(Pixel(1, 0), c.second);
    }
}

TEST_F(PngTest, GreyAndPalettePicturesKeepTheirSamplesAsIndexes) {
    PngFile grey;
    grey.width = 9;
    grey.colorType = 0;
    grey.depth = 1;
    grey.scanlines = Plain({{0b10110000, 0b10000000}});
    ASSERT_EQ(Load(grey.Bytes()), 1);
    EXPECT_EQ(viewer->NumColors, 2);
    std::vector<uint8_t> indexes;
    for (int32_t x = 0; x < 9; ++x) indexes.push_back(Index(x, 0));
    EXPECT_EQ(indexes, (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 0, 0, 1}));

    // A palette too short for the indexes used is lengthened with black.
    PngFile pal;
    pal.width = 3;
    pal.colorType = 3;
    pal.depth = 4;
    pal.before = {Chunk("PLTE", {1, 2, 3, 4, 5, 6})};
    pal.scanlines = Plain({{0x01, 0x90}});
    ASSERT_EQ(Load(pal.Bytes()), 1);
    EXPECT_EQ(viewer->NumColors, 10);
    EXPECT_EQ(Index(2, 0), 9);
    EXPECT_EQ(Pixel(1, 0), (Rgb{4, 5, 6}));
    EXPECT_EQ(Pixel(2, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(viewer->ImageHeader.biClrUsed, 10u);
}

TEST_F(PngTest, Read8BitTakesColourThroughTheCubeAndLeavesGreyAlone) {
    viewer->Read8Bit = 1;
    PngFile f;
    f.width = 2;
    f.scanlines = Plain({{255, 0, 0, 255, 255, 255}});
    ASSERT_EQ(Load(f.Bytes()), 1);
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(Index(0, 0), 224);
    EXPECT_EQ(Index(1, 0), 255);

    PngFile grey;
    grey.colorType = 0;
    grey.scanlines = Plain({{77}});
    ASSERT_EQ(Load(grey.Bytes()), 1);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(Index(0, 0), 77);
}

// ---- Damage --------------------------------------------------------------------------------

namespace {

// Bytes that deflate hardly packs, so that rows and image data keep pace.
PngFile NoisyRgb(uint32_t w, uint32_t h) {
    PngFile f;
    f.width = w;
    f.height = h;
    uint32_t s = 12345;
    for (uint32_t y = 0; y < h; ++y) {
        f.scanlines.push_back(0);
        for (uint32_t i = 0; i < 3 * w; ++i) f.scanlines.push_back(uint8_t((s = s * 1103515245u + 12345u) >> 16));
    }
    return f;
}

// The zlib stream of the first `keep` bytes of raw, ended by a block of the
// reserved type, which no decoder takes.
std::vector<uint8_t> DeflateThenBroken(const std::vector<uint8_t>& raw, size_t keep) {
    z_stream z{};
    deflateInit(&z, 6);
    std::vector<uint8_t> out(compressBound(uLong(keep)) + 64);
    z.next_in = const_cast<uint8_t*>(raw.data());
    z.avail_in = uInt(keep);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    out.push_back(0x07);   // final block, type 3
    return out;
}

// The zlib stream of n zero bytes, made without holding them.
std::vector<uint8_t> DeflatedZeros(size_t n) {
    z_stream z{};
    deflateInit(&z, 9);
    static const std::vector<uint8_t> block(size_t(1) << 20, 0);
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];
    for (size_t done = 0;;) {
        size_t k = std::min(block.size(), n - done);
        z.next_in = const_cast<uint8_t*>(block.data());
        z.avail_in = uInt(k);
        done += k;
        int flush = done == n ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (status == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

}  // namespace

TEST_F(PngTest, DamagedImageDataKeepsTheRowsBeforeItWithOneMessage) {
    // 16 rows of 64 pixels (193 bytes a scanline), image data in chunks of 1000 bytes.
    PngFile f = NoisyRgb(64, 16);
    f.idatBytes = 1000;
    std::vector<uint8_t> good = f.Bytes();
    ASSERT_EQ(Load(good), 1);
    EXPECT_TRUE(Messages().empty());
    std::vector<Rgb> whole = AllPixels();

    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> crc = good;
    crc[8 + 25 + 12 + 1000 + 8 + 10] ^= 0x40;   // inside the second IDAT chunk
    PngFile broken = f;
    broken.idatBytes = 1 << 20;
    std::vector<uint8_t> zlibBroken = broken.Bytes();
    {
        // The same file with its one IDAT chunk replaced.
        PngFile head = broken;
        head.scanlines.clear();
        std::vector<uint8_t> z = DeflateThenBroken(f.scanlines, 193 * 8);
        head.before.clear();
        zlibBroken.assign(good.begin(), good.begin() + 8 + 25);
        std::vector<uint8_t> idat = Chunk("IDAT", z), end = Chunk("IEND", {});
        zlibBroken.insert(zlibBroken.end(), idat.begin(), idat.end());
        zlibBroken.insert(zlibBroken.end(), end.begin(), end.end());
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"cut in the middle", cut, "Short file: '"},
        {"bad CRC in the second chunk", crc, "Bad checksum in PNG file: '"},
        {"zlib error after 8 rows", zlibBroken, "Corrupt PNG file: '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Load(c.bytes), 1);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].rfind(c.message, 0), 0u) << Messages()[0];
        // The first rows came whole; the last is still black.
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(Pixel(x, 0), whole[size_t(x)]) << x;
        EXPECT_EQ(Pixel(5, 15), (Rgb{0, 0, 0}));
    }

    // Without IEND the picture is whole all the same.
    PngFile noEnd = f;
    noEnd.withEnd = false;
    ASSERT_EQ(Load(noEnd.Bytes()), 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(AllPixels(), whole);
}

TEST_F(PngTest, HostileChunksCostNothing) {
    PngFile base = RgbRamp(8, 8, 20);
    ASSERT_EQ(Load(base.Bytes()), 1);
    std::vector<Rgb> whole = AllPixels();

    // A text chunk that inflates to 200 MB, ten thousand chunks of metadata,
    // an ancillary chunk with a wrong CRC, and one that claims 2 GB after the
    // image data: none of them keeps the picture from showing.
    std::vector<uint8_t> bomb = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    std::vector<uint8_t> zeros = DeflatedZeros(size_t(200) << 20);
    bomb.insert(bomb.end(), zeros.begin(), zeros.end());
    PngFile withBomb = base;
    withBomb.before = {Chunk("zTXt", bomb)};
    PngFile many = base;
    for (int i = 0; i < 10000; ++i) many.before.push_back(Chunk("tEXt", {'k', 0, 'v'}));
    PngFile badCrc = base;
    badCrc.before = {Chunk("gAMA", {0, 0, 0xB1, 0x8F}, true)};
    PngFile huge = base;
    huge.withEnd = false;
    std::vector<uint8_t> claim = {0x7F, 0xFF, 0xFF, 0xF0, 'z', 'z', 'z', 'z', 1, 2, 3};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> hugeBytes = huge.Bytes();
    hugeBytes.insert(hugeBytes.end(), claim.begin(), claim.end());
    const Case cases[] = {
        {"zTXt bomb", withBomb.Bytes()}, {"10000 tEXt", many.Bytes()}, {"bad ancillary CRC", badCrc.Bytes()},
        {"2 GB chunk at the end", hugeBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Load(c.bytes), 1);
        EXPECT_TRUE(Messages().empty()) << Messages()[0];
        EXPECT_EQ(AllPixels(), whole);
    }

    // An unknown chunk the decoder must understand is refused.
    PngFile critical = base;
    critical.before = {Chunk("ZZZZ", {1, 2, 3})};
    EXPECT_EQ(Load(critical.Bytes()), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Corrupt PNG file: '", 0), 0u) << Messages()[0];
}

TEST_F(PngTest, SizesAreCheckedFromTheHeaderBeforeAnythingIsAllocated) {
    struct Case {
        const char* what;
        uint32_t width, height;
        uint8_t depth, colorType;
        const char* message;
    };
    const Case cases[] = {
        // Past the one block limit: as any picture too large to hold.
        {"a gigapixel picture", 200000, 200000, 8, 2, "Not enough memory for this operation ..."},
        {"the widest row", 0x7FFFFFFF, 1, 16, 6, "Not enough memory for this operation ..."},
        // A picture that fits, from a file whose image data cannot hold one row.
        {"16 M pixels from 20 bytes", 1 << 22, 4, 8, 2, "Corrupt PNG file: '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer->MaxMegapixels = 1000;
        PngFile f;
        f.width = c.width;
        f.height = c.height;
        f.depth = c.depth;
        f.colorType = c.colorType;
        f.scanlines = std::vector<uint8_t>(16, 0);
        EXPECT_EQ(Load(f.Bytes()), 0);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].rfind(c.message, 0), 0u) << Messages()[0];
        EXPECT_EQ(viewer->ImageBits, nullptr);
    }

    // The largest-picture limit of the options, from the header of a whole file.
    PngFile twoMegapixels = RgbRamp(2000, 1000);
    viewer->MaxMegapixels = 1;
    EXPECT_EQ(Load(twoMegapixels.Bytes()), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough memory for this operation ..."});
    EXPECT_EQ(viewer->ImageBits, nullptr);
    viewer->MaxMegapixels = 2;
    EXPECT_EQ(Load(twoMegapixels.Bytes()), 1);
    EXPECT_TRUE(Messages().empty());
}

// ---- Progress and cancel ---------------------------------------------------------------------

TEST_F(PngTest, CancelledLoadKeepsTheRowsDecoded) {
    PngFile f = RgbRamp(4, 100, 2);
    bool posted = false;
    backend->OnProcessEvents = [&] {
        if (!posted && !backend->Captions.empty() && backend->Captions.back().ends_with(" 50%")) {
            posted = true;
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {plat::IDYES};
    ASSERT_EQ(Load(f.Bytes()), 1);
    ASSERT_TRUE(posted);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Are you sure you want to cancel ?"});
    EXPECT_EQ(Pixel(1, 49), (Rgb{2, 98, 100}));
    EXPECT_EQ(Pixel(1, 50), (Rgb{0, 0, 0}));
}

TEST_F(PngTest, InterlacedColourFor8BitShowsBothPassesAndKeepsWhatACancelLeft) {
    // Interlaced RGB through the cube: first gathered at 24 bits (pass 1 of
    // 2), then quantized (pass 2 of 2).
    std::vector<uint8_t> file = orvik_test::ReadFile(std::string(ORVIK_SHARED_CORPUS) + "/pngsuite/png/basi2c08.png");
    if (file.empty()) GTEST_SKIP() << "no shared PngSuite";
    viewer->Read8Bit = 1;
    backend->Captions.clear();
    ASSERT_EQ(Load(file), 1);
    auto seen = [&](const std::string& part) {
        return std::any_of(backend->Captions.begin(), backend->Captions.end(),
                           [&](const std::string& c) { return c.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(seen(": 1/2 "));
    EXPECT_TRUE(seen(": 2/2 "));
    std::vector<uint8_t> complete(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);

    // Cancelled in the last Adam7 pass, which holds the odd rows: the even
    // rows are whole and went through the cube.
    bool posted = false;
    backend->OnProcessEvents = [&] {
        if (!posted && !backend->Captions.empty() && backend->Captions.back().ends_with("1/2  75%")) {
            posted = true;
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {plat::IDYES};
    ASSERT_EQ(Load(file), 1);
    ASSERT_TRUE(posted);
    EXPECT_EQ(viewer->NumColors, 256);
    int32_t top = viewer->ImageHeight - 1;
    EXPECT_TRUE(std::equal(viewer->ImageBits + top * viewer->RowBytes, viewer->ImageBits + (top + 1) * viewer->RowBytes,
                           complete.begin() + top * viewer->RowBytes));
}

// ---- Writing ---------------------------------------------------------------------------------

namespace {

struct Written {
    uint8_t depth = 0, colorType = 0;
    size_t paletteEntries = 0;
    bool ok = false;
};

// The header and palette of a PNG file, read back by the builder's rules.
Written Inspect(const std::vector<uint8_t>& f) {
    Written w;
    if (f.size() < 33) return w;
    w.depth = f[24];
    w.colorType = f[25];
    for (size_t at = 8; at + 12 <= f.size();) {
        uint32_t n = uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
        if (std::memcmp(&f[at + 4], "PLTE", 4) == 0) w.paletteEntries = n / 3;
        if (std::memcmp(&f[at + 4], "IEND", 4) == 0) w.ok = true;
        at += 12 + size_t(n);
    }
    return w;
}

}  // namespace

class PngWriteTest : public PngTest {
protected:
    // A w x h picture: 8-bit with `colours` entries, pixel (x, y) index
    // (x + 3y) mod colours; or 24-bit when colours is 0.
    void MakePicture(int32_t w, int32_t h, int32_t colours) {
        MakeImage(w, h, colours ? 8 : 24, colours);
        for (int32_t i = 0; i < colours; ++i)
            viewer->ImageColors[i] = {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), 0};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = Mutable(x, y);
                if (colours) {
                    *p = uint8_t((x + 3 * y) % colours);
                } else {
                    p[0] = uint8_t(x * 9);
                    p[1] = uint8_t(y * 5);
                    p[2] = uint8_t(x ^ y);
                }
            }
    }
};

TEST_F(PngWriteTest, EveryDepthRoundTripsWithExactlyItsTable) {
    struct Case {
        int32_t colours;
        uint8_t depth, colorType;
    };
    const Case cases[] = {{0, 8, 2}, {1, 1, 3}, {2, 1, 3}, {3, 2, 3}, {4, 2, 3}, {5, 4, 3}, {16, 4, 3}, {17, 8, 3}, {256, 8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        // 13 pixels wide: packed rows end inside a byte.
        MakePicture(13, 7, c.colours);
        std::vector<Rgb> before = AllPixels();
        std::vector<uint8_t> indexes;
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 13; ++x) indexes.push_back(c.colours ? Index(x, y) : 0);
        ASSERT_EQ(Save(Path("out.png")), 1);
        EXPECT_TRUE(Messages().empty());
        Written w = Inspect(orvik_test::ReadFile(dir / "out.png"));
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.depth, c.depth);
        EXPECT_EQ(w.colorType, c.colorType);
        EXPECT_EQ(w.paletteEntries, size_t(c.colours));

        ASSERT_EQ(LoadPath(Path("out.png")), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(AllPixels(), before);
        if (c.colours) {
            EXPECT_EQ(viewer->NumColors, c.colours);
            std::vector<uint8_t> back;
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 13; ++x) back.push_back(Index(x, y));
            EXPECT_EQ(back, indexes);
        } else {
            EXPECT_EQ(viewer->HasColorTable, 0);
        }
    }
}

TEST_F(PngWriteTest, AnIndexPastTheTableGetsItsEntry) {
    MakePicture(4, 2, 3);
    *Mutable(3, 1) = 9;
    ASSERT_EQ(Save(Path("out.png")), 1);
    Written w = Inspect(orvik_test::ReadFile(dir / "out.png"));
    EXPECT_EQ(w.paletteEntries, 10u);
    EXPECT_EQ(w.depth, 4);
    ASSERT_EQ(LoadPath(Path("out.png")), 1);
    EXPECT_EQ(Index(3, 1), 9);
    EXPECT_EQ(Pixel(3, 1), (Rgb{0, 0, 0}));
}

TEST_F(PngWriteTest, TheLevelSettingAndTheStrategyForThePicture) {
    // A picture of noise on a ramp packs the same at every level only by size;
    // level 0 stores it.
    MakePicture(200, 100, 0);
    std::vector<size_t> sizes;
    for (int16_t level : {0, 1, 9}) {
        viewer->PngLevel = level;
        ASSERT_EQ(Save(Path("out.png")), 1);
        sizes.push_back(orvik_test::ReadFile(dir / "out.png").size());
        std::vector<Rgb> before = AllPixels();
        ASSERT_EQ(LoadPath(Path("out.png")), 1);
        EXPECT_EQ(AllPixels(), before) << level;
        MakePicture(200, 100, 0);
    }
    EXPECT_GT(sizes[0], size_t(200 * 100 * 3));
    EXPECT_LT(sizes[2], sizes[0] / 4);

    // The zlib header tells the strategy at level 6: run-length packing says
    // "fastest", the default strategy "default".
    auto zlibLevelFlags = [&] {
        std::vector<uint8_t> f = orvik_test::ReadFile(dir / "out.png");
        for (size_t at = 8; at + 12 <= f.size();) {
            uint32_t n = uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
            if (std::memcmp(&f[at + 4], "IDAT", 4) == 0) return f[at + 9] >> 6;
            at += 12 + size_t(n);
        }
        return -1;
    };
    viewer->PngLevel = 6;
    // A photograph: smooth with some grain.
    MakeImage(256, 128, 24);
    uint32_t s = 1;
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 256; ++x)
            for (int c = 0; c < 3; ++c) Mutable(x, y)[c] = uint8_t(x / 2 + y / 2 * c + ((s = s * 1103515245u + 12345u) >> 29));
    ASSERT_EQ(Save(Path("out.png")), 1);
    EXPECT_EQ(zlibLevelFlags(), 0);
    // A drawing: the same few glyphs over and over.
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            uint8_t v = ((x % 11) * 7 + (y % 13) * 3) % 5 == 0 ? 0 : 240;
            for (int c = 0; c < 3; ++c) Mutable(x, y)[c] = v;
        }
    ASSERT_EQ(Save(Path("out.png")), 1);
    EXPECT_EQ(zlibLevelFlags(), 2);
}

// The image data is packed in pieces on several threads: the file must be
// one zlib stream whose checksum holds (our reader, like libspng, trusts the
// chunk CRCs and skips it; zlib's own inflate does not), with every pixel
// back, and the same bytes whatever the number of threads.
TEST_F(PngWriteTest, ImageDataPackedInPiecesIsOneStreamWhateverTheThreads) {
    struct Case {
        int32_t colours;
        int level;
    } cases[] = {{0, 6}, {0, 1}, {0, 0}, {0, 9}, {16, 6}, {256, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours, level " << c.level);
        viewer->PngLevel = int16_t(c.level);
        // Several pieces of image data, and a height no piece divides.
        MakePicture(700, c.colours ? 3001 : 1001, c.colours);
        std::vector<Rgb> source = AllPixels();
        std::vector<std::vector<uint8_t>> files;
        for (int threads : {1, 3, 8}) {
            deflate_pieces::SetWorkerCount(threads);
            ASSERT_EQ(Save(Path("out.png")), 1);
            files.push_back(orvik_test::ReadFile(dir / "out.png"));
        }
        deflate_pieces::SetWorkerCount(0);
        EXPECT_EQ(files[0], files[1]);
        EXPECT_EQ(files[0], files[2]);

        const std::vector<uint8_t>& f = files[0];
        std::vector<uint8_t> stream;
        size_t idats = 0;
        for (size_t at = 8; at + 12 <= f.size();) {
            uint32_t n = uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
            uLong crc = crc32(0, &f[at + 4], uInt(n + 4));
            EXPECT_EQ(crc, uLong(f[at + 8 + n]) << 24 | uLong(f[at + 9 + n]) << 16 | uLong(f[at + 10 + n]) << 8 | f[at + 11 + n]);
            if (std::memcmp(&f[at + 4], "IDAT", 4) == 0) {
                stream.insert(stream.end(), f.begin() + long(at + 8), f.begin() + long(at + 8 + n));
                ++idats;
            }
            at += 12 + size_t(n);
        }
        EXPECT_GT(idats, size_t(2));
        Written w = Inspect(f);
        int64_t rowBytes = c.colours ? (int64_t(700) * w.depth + 7) / 8 : 700 * 3;
        std::vector<uint8_t> raw(size_t((rowBytes + 1) * viewer->ImageHeight));
        uLongf rawSize = uLongf(raw.size());
        ASSERT_EQ(uncompress(raw.data(), &rawSize, stream.data(), uLong(stream.size())), Z_OK);
        EXPECT_EQ(rawSize, raw.size());

        ASSERT_EQ(LoadPath(Path("out.png")), 1);
        EXPECT_EQ(AllPixels(), source);
    }
}

TEST_F(PngWriteTest, ReplacesAnExistingFileOnlyWhenComplete) {
    orvik_test::WriteFile(dir / "out.png", {'o', 'l', 'd'});
    MakePicture(3, 3, 0);
    ASSERT_EQ(Save(Path("out.png")), 1);
    EXPECT_TRUE(Inspect(orvik_test::ReadFile(dir / "out.png")).ok);
    EXPECT_EQ(DirEntries(), std::vector<std::filesystem::path>{"out.png"});

    std::string target = Path("no-such-folder/out.png");
    EXPECT_EQ(Save(target), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Can't create: '" + target + "'."});
}

TEST_F(PngWriteTest, CancelledSaveLeavesTheTargetAndThePicture) {
    orvik_test::WriteFile(dir / "out.png", {'o', 'l', 'd'});
    // Large enough for the image data to be packed in several pieces, the
    // steps at which the writer shows its progress.
    MakePicture(1000, 1740, 0);
    std::vector<uint8_t> pixels(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    bool posted = false;
    backend->OnProcessEvents = [&] {
        if (!posted && !backend->Captions.empty() && backend->Captions.back().ends_with(" 30%")) {
            posted = true;
            plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {plat::IDYES};
    EXPECT_EQ(Save(Path("out.png")), 0);
    ASSERT_TRUE(posted);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Are you sure you want to cancel ?"});
    EXPECT_EQ(orvik_test::ReadFile(dir / "out.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(DirEntries(), std::vector<std::filesystem::path>{"out.png"});
    EXPECT_EQ(std::vector<uint8_t>(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), pixels);
}

TEST_F(PngWriteTest, AFullDiskIsReportedAndTheTargetKept) {
    orvik_test::WriteFile(dir / "out.png", {'o', 'l', 'd'});
    // Noise, which packs to far more than the disk holds.
    MakePicture(300, 300, 0);
    uint32_t s = 7;
    for (int64_t i = 0; i < viewer->ImageBytes; ++i) viewer->ImageBits[i] = uint8_t((s = s * 1103515245u + 12345u) >> 24);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit tiny = old;
    tiny.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    int16_t ok = Save(Path("out.png"));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ok, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0] == "Write error on: '" + Path("out.png") + "'." ||
                Messages()[0] == "File close error: '" + Path("out.png") + "'.")
        << Messages()[0];
    EXPECT_EQ(orvik_test::ReadFile(dir / "out.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(DirEntries(), std::vector<std::filesystem::path>{"out.png"});
}

// Files that are not what they seem, as a user's command line meets them:
// an input that never ends (a FIFO nobody writes), damaged pictures, the
// workers of a batch whose parent dies. Each case says what the converter
// must print and which exit status tells the user what happened.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <fstream>
#include <thread>

#include "convert/process.h"

namespace fs = std::filesystem;
using namespace convert_test;

namespace {

class FailureStatus : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvik_test::MakeTempDir("failure-status");
        fs::create_directory(dir / "config");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string& name) const { return (dir / name).string(); }

    // Runs the converter in dir; a run still going after the limit is
    // killed (status -1, signal SIGKILL) rather than hanging the suite.
    Outcome Run(std::vector<std::string> args, int limitSeconds = 20) {
        Spec spec{std::move(args)};
        spec.cwd = dir.string();
        spec.env = {{"XDG_CONFIG_HOME", P("config")}};
        return RunConverter(spec, dir, [limitSeconds](pid_t pid) {
            for (int tenth = 0; tenth < limitSeconds * 10; ++tenth) {
                siginfo_t info{};
                if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            kill(pid, SIGKILL);
        });
    }
    // A 24-bit BMP of w x h, built byte by byte.
    void Sample(const std::string& name, int w, int h) {
        const int row = (w * 3 + 3) & ~3;
        std::vector<uint8_t> f = {'B', 'M'};
        auto u16 = [&](uint32_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        u32(uint32_t(54 + row * h)); u32(0); u32(54);
        u32(40); u32(uint32_t(w)); u32(uint32_t(h)); u16(1); u16(24); u32(0); u32(uint32_t(row * h));
        u32(0); u32(0); u32(0); u32(0);
        for (int i = 0; i < row * h; ++i) f.push_back(uint8_t(i * 7));
        orvik_test::WriteFile(dir / name, f);
    }

    fs::path dir;
};

}  // namespace

// A FIFO with no writer is not a picture: opened without waiting, refused as
// a file that cannot be opened, and the files after it are still done.
TEST_F(FailureStatus, AFifoInputIsRefusedAtOnceAndTheRestGoesOn) {
    ASSERT_EQ(mkfifo(P("pipe.jpg").c_str(), 0644), 0);
    Sample("good.bmp", 20, 10);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;   // expected standard output
        std::string err;   // a part of standard error
    };
    const std::string cantOpen = "Orvik 2.0 Error: Can't open '" + P("pipe.jpg") + "'";
    const Case cases[] = {
        {"--info, then a good file", {"--info", "pipe.jpg", "good.bmp"}, 2, "good.bmp: BMP 20x10 24-bit 16777216\n", cantOpen},
        {"a conversion", {"pipe.jpg", "out.bmp"}, 2, "", cantOpen},
        {"--compress, then a good file", {"--compress", "--jobs", "1", "pipe.jpg", "good.bmp"}, 2, "", cantOpen},
        {"--settings", {"--settings", "pipe.jpg", "good.bmp", "out.bmp"}, 1, "", "cannot read settings file"},
        {"--contact-sheet", {"--contact-sheet", "sheet.bmp", "pipe.jpg", "good.bmp"}, 2, "", cantOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Run(c.args);
        EXPECT_EQ(r.signal, 0) << "still waiting on the FIFO";
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::exists(dir / "good.jpg")) << "--compress went on to the good file";
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

// A damaged file of every reader: its picture is saved (the rows before the
// damage) with status 5, its --info line printed with status 5, and
// --strict refuses it with 2 and saves nothing. The cut files are the fuzz
// seeds (a damaged TIFF is among the TIFF cases below).
TEST_F(FailureStatus, ADamagedPictureIsSavedWithAStatusOfItsOwn) {
    const fs::path seeds = fs::path(ORVIK_SOURCE_DIR) / "fuzz/corpus";
    const std::string files[] = {
        (seeds / "read_bmp/seed-win-24bit-cut-in-pixels").string(),
        (seeds / "read_gif/seed-cut-in-data").string(),
        (seeds / "read_jpeg/seed-cut-in-scan").string(),
        (seeds / "read_png/seed-cut-in-image-data").string(),
        (seeds / "read_targa/seed-rle-cut-in-packets").string(),
        (seeds / "read_webp/cut-half-lossy.webp").string(),
        (seeds / "read_jxl/cut-half-alpha.jxl").string(),
    };
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        fs::remove(dir / "out.bmp");
        const Outcome saved = Run({f, "out.bmp"});
        EXPECT_EQ(saved.status, 5) << saved.err;
        EXPECT_FALSE(saved.err.empty());
        EXPECT_TRUE(fs::exists(dir / "out.bmp"));
        const Outcome info = Run({"--info", f});
        EXPECT_EQ(info.status, 5) << info.err;
        EXPECT_EQ(info.out.rfind(f + ": ", 0), 0u) << info.out;
        fs::remove(dir / "out.bmp");
        const Outcome strict = Run({"--strict", f, "out.bmp"});
        EXPECT_EQ(strict.status, 2);
        EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    }
    // A whole file after a damaged one: --info says 5 for the run, and
    // prints both lines.
    Sample("good.bmp", 4, 3);
    const Outcome both = Run({"--info", files[0], "good.bmp"});
    EXPECT_EQ(both.status, 5);
    EXPECT_NE(both.out.find("good.bmp: BMP 4x3 24-bit 16777216\n"), std::string::npos);
}

// ---- TIFF files of every depth, and damaged ones ---------------------------------

namespace {

// A TIFF file written by libtiff: w x h, samples from value (0 to 1) stored
// as the sample format and depth say, in strips of `rowsPerStrip` rows or
// in 16 x 16 tiles.
struct TiffPicture {
    uint32_t w = 40, h = 24;
    uint16_t spp = 1, bps = 8, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0;   // 0: one strip
    bool tiled = false;
};

double Level(uint32_t x, uint32_t y, uint16_t s) { return double((x * 5 + y * 3 + s * 60) % 256) / 255.0; }

void PutSample(std::vector<uint8_t>& row, uint64_t i, const TiffPicture& p, double v) {
    if (p.format == SAMPLEFORMAT_IEEEFP) {
        const float f = float(v);
        std::memcpy(row.data() + i * 4, &f, 4);
        return;
    }
    const uint64_t top = (uint64_t(1) << p.bps) - 1;
    uint64_t n = uint64_t(std::llround(v * double(top)));
    if (p.format == SAMPLEFORMAT_INT) n ^= uint64_t(1) << (p.bps - 1);   // two's complement, from the lowest up
    if (p.bps == 16 || p.bps == 32) {
        const uint32_t w32 = uint32_t(n);
        const uint16_t w16 = uint16_t(n);
        std::memcpy(row.data() + i * (p.bps / 8), p.bps == 16 ? static_cast<const void*>(&w16) : &w32, p.bps / 8);
        return;
    }
    for (unsigned k = 0; k < p.bps; ++k) {
        const uint64_t bit = i * p.bps + k;
        if ((n >> (p.bps - 1 - k)) & 1) row[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
    }
}

bool WriteTiff(const std::string& path, const TiffPicture& p) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bps);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, p.format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (p.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    const uint32_t tile = 16;
    if (p.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.h);
    }
    bool ok = true;
    if (!p.tiled) {
        for (uint32_t y = 0; y < p.h && ok; ++y) {
            std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)) + 8, 0);
            for (uint32_t x = 0; x < p.w; ++x)
                for (uint16_t s = 0; s < p.spp; ++s) PutSample(row, uint64_t(x) * p.spp + s, p, Level(x, y, s));
            ok = TIFFWriteScanline(t, row.data(), y, 0) >= 0;
        }
    } else {
        for (uint32_t ty = 0; ty < p.h && ok; ty += tile)
            for (uint32_t tx = 0; tx < p.w && ok; tx += tile) {
                std::vector<uint8_t> buf(size_t(TIFFTileSize(t)) + 8, 0);
                const size_t rowBytes = size_t(TIFFTileRowSize(t));
                for (uint32_t y = 0; y < tile; ++y) {
                    std::vector<uint8_t> row(rowBytes + 8, 0);
                    for (uint32_t x = 0; x < tile; ++x)
                        for (uint16_t s = 0; s < p.spp; ++s)
                            PutSample(row, uint64_t(x) * p.spp + s, p, Level(tx + x, ty + y, s));
                    std::memcpy(buf.data() + y * rowBytes, row.data(), rowBytes);
                }
                ok = TIFFWriteTile(t, buf.data(), tx, ty, 0, 0) >= 0;
            }
    }
    TIFFClose(t);
    return ok;
}

// The first strip's bytes of a file cut to keep of them, as a damaged
// download or a full disk leaves it; the directory stays whole.
bool CutFirstStrip(const std::string& from, const std::string& to, double keep) {
    TIFF* in = TIFFOpen(from.c_str(), "r");
    if (!in) return false;
    const tmsize_t size = TIFFRawStripSize(in, 0);
    std::vector<uint8_t> raw(static_cast<size_t>(size));
    TIFFReadRawStrip(in, 0, raw.data(), size);
    TIFF* out = TIFFOpen(to.c_str(), "w");
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, compression = 0, photometric = 0, spp = 1;
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, h);
    const bool ok = TIFFWriteRawStrip(out, 0, raw.data(), tmsize_t(double(size) * keep)) >= 0;
    TIFFClose(out);
    TIFFClose(in);
    return ok;
}

// Pixel (x, y) from the top left of an uncompressed 8- or 24-bit BMP file,
// as red, green, blue.
std::array<int, 3> BmpPixel(const std::vector<uint8_t>& f, uint32_t x, uint32_t y) {
    auto u32 = [&](size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24; };
    const uint32_t offset = u32(10), header = u32(14), w = u32(18), h = u32(22);
    const unsigned bits = f[28];
    const size_t rowBytes = (size_t(w) * bits / 8 + 3) & ~size_t(3);
    const size_t row = offset + rowBytes * (h - 1 - y);
    if (bits == 24) return {f[row + x * 3 + 2], f[row + x * 3 + 1], f[row + x * 3]};
    const size_t entry = 14 + header + size_t(f[row + x]) * 4;
    return {f[entry + 2], f[entry + 1], f[entry]};
}

}  // namespace

// Every depth the README promises, from one strip or through the library's
// rendering: 12, 24 and 32 bits, signed, floating point and 16-bit CMYK
// read with their levels; what stays out is refused before anything is
// saved.
TEST_F(FailureStatus, TiffDepthsAreReadOrRefusedButNeverSavedBlack) {
    struct Case {
        const char* name;
        TiffPicture picture;
        int status;
        std::string info;   // the --info line after "FILE: "
    };
    const Case cases[] = {
        {"grey12", {40, 24, 1, 12}, 0, "TIFF 40x24 8-bit 256"},
        {"grey24", {40, 24, 1, 24}, 0, "TIFF 40x24 8-bit 256"},
        {"grey32", {40, 24, 1, 32}, 0, "TIFF 40x24 8-bit 256"},
        {"grey16-signed", {40, 24, 1, 16, SAMPLEFORMAT_INT}, 0, "TIFF 40x24 8-bit 256"},
        {"grey3-deflate", {40, 24, 1, 3, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 5}, 0,
         "TIFF 40x24 8-bit 256"},
        {"rgb12-lzw", {40, 24, 3, 12, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, COMPRESSION_LZW, 7}, 0,
         "TIFF 40x24 24-bit 16777216"},
        {"rgb32-float", {40, 24, 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB}, 0, "TIFF 40x24 24-bit 16777216"},
        {"cmyk16", {40, 24, 4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED}, 0, "TIFF 40x24 24-bit 16777216"},
        {"grey12-tiled", {40, 24, 1, 12, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, true}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = P(std::string(c.name) + ".tif");
        ASSERT_TRUE(WriteTiff(file, c.picture));
        fs::remove(dir / "out.bmp");
        const Outcome saved = Run({file, "out.bmp"});
        EXPECT_EQ(saved.status, c.status) << saved.err;
        const Outcome info = Run({"--info", file});
        EXPECT_EQ(info.status, c.status);
        if (c.status != 0) {
            EXPECT_NE(saved.err.find("Unsupported TIFF file"), std::string::npos) << saved.err;
            EXPECT_FALSE(fs::exists(dir / "out.bmp"));
            continue;
        }
        EXPECT_EQ(info.out, file + ": " + c.info + "\n");
        const std::vector<uint8_t> bmp = orvik_test::ReadFile(dir / "out.bmp");
        ASSERT_GT(bmp.size(), 54u);
        for (uint32_t y : {0u, 11u, 23u})
            for (uint32_t x : {0u, 17u, 39u}) {
                std::array<int, 3> want;
                const TiffPicture& p = c.picture;
                for (int k = 0; k < 3; ++k) want[size_t(k)] = int(std::lround(Level(x, y, p.spp == 1 ? 0 : uint16_t(k)) * 255));
                if (p.photometric == PHOTOMETRIC_SEPARATED) {
                    const double black = Level(x, y, 3);
                    for (int k = 0; k < 3; ++k) want[size_t(k)] = int(std::lround((1 - Level(x, y, uint16_t(k))) * (1 - black) * 255));
                }
                // The depth's own steps (3 bits: 7 of them) and two roundings.
                const int slack = p.bps < 8 ? 255 / ((1 << p.bps) - 1) / 2 + 1 : 2;
                const std::array<int, 3> got = BmpPixel(bmp, x, y);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[size_t(k)], want[size_t(k)], slack) << "at " << x << "," << y << " channel " << k;
            }
    }
}

// A damaged TIFF keeps every row the library decodes: a fax page with a
// bad code word at the start of its third strip shows the strips before and
// after it (they were all black, and the error ended the read), and a file
// far too short for the picture it declares is refused from its header.
TEST_F(FailureStatus, ADamagedTiffKeepsTheRowsTheLibraryDecodes) {
    TiffPicture fax{400, 300, 1, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 50};
    ASSERT_TRUE(WriteTiff(P("fax.tif"), fax));
    std::vector<uint8_t> bytes = orvik_test::ReadFile(dir / "fax.tif");
    TIFF* t = TIFFOpen(P("fax.tif").c_str(), "r");
    ASSERT_NE(t, nullptr);
    const uint64_t third = TIFFGetStrileOffset(t, 2);
    TIFFClose(t);
    ASSERT_LT(third + 4, bytes.size());
    std::fill_n(bytes.begin() + std::ptrdiff_t(third), 4, uint8_t(0));
    orvik_test::WriteFile(dir / "damaged-fax.tif", bytes);
    ASSERT_EQ(Run({"fax.tif", "whole.bmp"}).status, 0);
    const Outcome cut = Run({"damaged-fax.tif", "cut.bmp"});
    EXPECT_EQ(cut.status, 5);
    EXPECT_NE(cut.err.find("Error in TIFF file"), std::string::npos) << cut.err;
    const std::vector<uint8_t> whole = orvik_test::ReadFile(dir / "whole.bmp"), damaged = orvik_test::ReadFile(dir / "cut.bmp");
    ASSERT_GT(damaged.size(), 54u);
    for (uint32_t y = 0; y < 300; ++y) {
        if (y >= 100 && y < 150) continue;   // the damaged strip
        bool same = true;
        for (uint32_t x = 0; x < 400 && same; ++x) same = BmpPixel(whole, x, y) == BmpPixel(damaged, x, y);
        EXPECT_TRUE(same) << "row " << y << " is not the page's";
        if (!same) break;
    }

    // 3000 x 3000 of deflate in a strip of a few dozen bytes.
    TiffPicture small{3000, 3000, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE};
    ASSERT_TRUE(WriteTiff(P("small.tif"), small));
    ASSERT_TRUE(CutFirstStrip(P("small.tif"), P("claims.tif"), 0.0005));
    const Outcome refused = Run({"claims.tif", "claims.bmp"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("its data is too short for a 3000x3000 picture"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "claims.bmp"));
}

// ---- A batch whose parent is killed ------------------------------------------

namespace {

// A process's /proc stat line, empty once it has gone: a process may end
// between the listing of /proc and the read of its file.
std::string StatOf(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return line;
}

// The processes whose parent is pid, as /proc lists them.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = StatOf(e.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

// Whether a process still runs (a zombie no longer does).
bool Running(pid_t pid) {
    const std::string stat = StatOf("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

}  // namespace

// --compress --jobs 4 with its parent killed: the workers end within
// moments instead of working on as orphans, and what they leave is whole:
// no worker's temporary, every JPEG file a complete one, every source there.
TEST_F(FailureStatus, CompressWorkersEndWithTheirParent) {
    constexpr int kFiles = 80;
    // 6000 x 6000 of white from 18 bytes each: a quick load, a long save,
    // so that the batch would go on for many seconds.
    std::vector<std::string> args = {"--compress", "--jobs", "4"};
    for (int i = 0; i < kFiles; ++i) {
        orvik_test::WriteFile(dir / ("p" + std::to_string(i) + ".tga"),
                              {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x17, 0x70, 0x17, 24, 0});
        args.push_back("p" + std::to_string(i) + ".tga");
    }
    std::vector<pid_t> workers;
    bool workersEnded = false;
    Spec spec{args};
    spec.cwd = dir.string();
    spec.env = {{"XDG_CONFIG_HOME", P("config")}};
    // Once the first JPEG file is there the batch is under way in every worker.
    const Outcome killed = RunConverter(spec, dir, [&](pid_t pid) {
        for (int tenth = 0; tenth < 3000 && !fs::exists(dir / "p0.jpg") && !fs::exists(dir / "p1.jpg"); ++tenth)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        workers = ChildrenOf(pid);
        kill(pid, SIGKILL);
        for (int tenth = 0; tenth < 30; ++tenth) {
            workersEnded = std::none_of(workers.begin(), workers.end(), Running);
            if (workersEnded) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (pid_t w : workers) kill(w, SIGKILL);   // a failed case must not leave them behind
    });
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(workers.size(), 3u);
    EXPECT_TRUE(workersEnded) << "workers still running three seconds after their parent was killed";
    // The killed parent's own temporary, if it was writing, is all that may
    // stay: nothing ran to remove it. Each worker removed its own.
    EXPECT_LE(Temporaries(dir).size(), 1u) << "a worker left its temporary";
    int done = 0;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path jpg = dir / ("p" + std::to_string(i) + ".jpg");
        EXPECT_TRUE(fs::exists(dir / ("p" + std::to_string(i) + ".tga")));
        done += fs::exists(jpg);
        if (!fs::exists(jpg)) continue;
        const std::vector<uint8_t> b = orvik_test::ReadFile(jpg);
        ASSERT_GE(b.size(), 4u);
        EXPECT_TRUE(b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9) << jpg << " is cut";
    }
    EXPECT_LT(done, kFiles) << "the batch ended before the parent was killed: the case shows nothing";
}

// ---- A save that a crash stops ----------------------------------------------------

// An in-place save (the target has a second hard link) killed while it
// overwrites the target: the old contents wait beside it, and the next read
// or save of that file puts them back, both links whole. A temporary that a
// crash left is removed by the next save of its file once it is stale; one
// that a live save holds, and any other hidden file, stay.
TEST_F(FailureStatus, AnInPlaceSaveStoppedByACrashLosesNothing) {
    Sample("new.bmp", 3000, 2000);
    Sample("old.bmp", 2000, 3000);
    const std::vector<uint8_t> oldBytes = orvik_test::ReadFile(dir / "old.bmp");
    ASSERT_EQ(Run({"new.bmp", "plain.bmp"}).status, 0);
    const std::vector<uint8_t> newBytes = orvik_test::ReadFile(dir / "plain.bmp");
    ASSERT_NE(oldBytes, newBytes);

    // Kills the save onto hard.bmp the moment its old contents are set aside.
    auto killedSave = [&] {
        fs::remove(dir / "hard.bmp");
        fs::remove(dir / "twin.bmp");
        orvik_test::WriteFile(dir / "hard.bmp", oldBytes);
        fs::create_hard_link(dir / "hard.bmp", dir / "twin.bmp");
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO);
        Spec spec{{"new.bmp", "hard.bmp"}};
        spec.cwd = dir.string();
        spec.env = {{"XDG_CONFIG_HOME", P("config")}};
        const Outcome r = RunConverter(spec, dir, [&](pid_t pid) {
            alignas(inotify_event) char buf[4096];
            for (int waited = 0; waited < 20000;) {
                pollfd p{watch, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) {
                    waited += 10;
                    continue;
                }
                const ssize_t n = read(watch, buf, sizeof buf);
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                    if (e->len && std::string(e->name) == ".hard.bmp.orvik-old") {
                        kill(pid, SIGKILL);
                        return;
                    }
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
            }
            kill(pid, SIGKILL);
        });
        close(watch);
        return r;
    };

    const Outcome first = killedSave();
    EXPECT_EQ(first.signal, SIGKILL);
    ASSERT_TRUE(fs::exists(dir / ".hard.bmp.orvik-old")) << "the old contents are not kept beside the file";
    const Outcome read = Run({"--info", "hard.bmp"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "hard.bmp: BMP 2000x3000 24-bit 16777216\n");
    EXPECT_EQ(orvik_test::ReadFile(dir / "hard.bmp"), oldBytes);
    EXPECT_EQ(orvik_test::ReadFile(dir / "twin.bmp"), oldBytes);
    EXPECT_FALSE(fs::exists(dir / ".hard.bmp.orvik-old"));

    killedSave();
    ASSERT_TRUE(fs::exists(dir / ".hard.bmp.orvik-old"));
    // What a crash left of another save, long ago; a save alive now (its
    // lock held); a hidden file of the user's.
    orvik_test::WriteText(dir / ".hard.bmp.orvik-3", "left by a crash");
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    fs::last_write_time(dir / ".hard.bmp.orvik-3", longAgo);
    orvik_test::WriteText(dir / ".hard.bmp.orvik-5", "a save under way");
    fs::last_write_time(dir / ".hard.bmp.orvik-5", longAgo);
    const int alive = open(P(".hard.bmp.orvik-5").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(alive, LOCK_EX), 0);
    orvik_test::WriteText(dir / ".hard.bmp.mine", "the user's");
    const Outcome again = Run({"new.bmp", "hard.bmp"});
    close(alive);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(orvik_test::ReadFile(dir / "hard.bmp"), newBytes);
    EXPECT_EQ(orvik_test::ReadFile(dir / "twin.bmp"), newBytes) << "the second link is the same file";
    std::vector<std::string> hidden = Temporaries(dir);
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<std::string>{".hard.bmp.mine", ".hard.bmp.orvik-5"}));
}

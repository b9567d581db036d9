// Files that are not what they seem, as a user's command line meets them:
// an input that never ends (a FIFO nobody writes), damaged pictures, the
// workers of a batch whose parent dies. Each case says what the converter
// must print and which exit status tells the user what happened.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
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

// The profile-file functions: reading by the format's rules whatever the
// file holds, writing into the cached copy, and flushing it whole.
#include "core/profile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "support/viewer_fixture.h"

using orvik_test::MakeTempDir;
using orvik_test::ReadText;
using orvik_test::WriteText;

namespace {

// Three null arguments ask for a flush instead of a write. The empty path is enough because the
// cached file is flushed whichever it is; tests that need the result pass their own path and check
// it.
void Flush() { WritePrivateProfileString(nullptr, nullptr, nullptr, ""); }

}  // namespace

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("profile");
        path = (dir / "test.ini").string();
    }
    void TearDown() override {
        // The cached copy outlives a test, so pending writes are pushed out while the folder still
        // exists and cannot surface in the next test.
        Flush();
        std::error_code ec;
        // The error_code overload does not throw, so a failed removal cannot end the test run from
        // TearDown.
        std::filesystem::remove_all(dir, ec);
    }
    std::string Read(const char* section, const char* key, size_t size = 256) {
        std::string out;
        // The bracketed default cannot be mistaken for a value in these files, which keeps an
        // absent key apart from one that is present but empty.
        GetPrivateProfileString(section, key, "<default>", out, size, path);
        return out;
    }
    // Each case writes its own file, so the cached copy is read afresh.
    std::string Use(const std::string& content) {
        // Static, so the number keeps rising across calls and no two cases get the same name.
        static int n = 0;
        path = (dir / ("case" + std::to_string(++n) + ".ini")).string();
        WriteText(path, content);
        return path;
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(ProfileTest, ReadsByTheFormatsRulesWhateverTheFileHolds) {
    const std::string longLine(100000, 'z');
    struct Case {
        const char* what;
        std::string content;
        const char* section;
        const char* key;
        std::string expected;
    };
    // Names are matched without regard to case and blanks around names and values are dropped,
    // while a matching pair of quotes protects the blanks inside. The first of two equal keys or
    // sections wins: with Key only in the second [OPTIONS], the default comes back. The case with
    // a zero byte passes its length, 20, because a string built from the bare literal would end at
    // that byte.
    const Case cases[] = {
        {"plain", "[Options]\nKey=value\n", "Options", "Key", "value"},
        {"case of names", "[oPTIONS]\nkEY=Value\n", "Options", "KEY", "Value"},
        {"blanks around names and value", "  [ Options ]  \n\t Key \t=  a value \t\n", "Options", "Key", "a value"},
        {"CRLF line ends", "[Options]\r\nKey=value\r\nOther=1\r\n", "Options", "Key", "value"},
        {"CR-only line ends", "[Options]\rKey=value\rOther=1\r", "Options", "Key", "value"},
        {"CR-only, key on the last line", "[Other]\rKey=no\r[Options]\rKey=yes", "Options", "Key", "yes"},
        {"mixed line ends", "[Other]\r\nKey=no\n[Options]\rA=1\r\nKey=mixed\n", "Options", "Key", "mixed"},
        {"byte-order mark before the first section", "\xEF\xBB\xBF[Options]\nKey=value\n", "Options", "Key", "value"},
        {"byte-order mark and CR-only", "\xEF\xBB\xBF[Options]\rKey=value\r", "Options", "Key", "value"},
        {"a mark elsewhere is text", "[Options]\n\xEF\xBB\xBFKey=v\n", "Options", "Key", "<default>"},
        {"no final newline", "[Options]\nKey=last", "Options", "Key", "last"},
        {"quoted value", "[Options]\nKey=\"  spaced  \"\n", "Options", "Key", "  spaced  "},
        {"single quotes", "[Options]\nKey='x'\n", "Options", "Key", "x"},
        {"unmatched quote stays", "[Options]\nKey=\"x\n", "Options", "Key", "\"x"},
        {"empty value", "[Options]\nKey=\n", "Options", "Key", ""},
        {"value with '='", "[Options]\nKey=a=b\n", "Options", "Key", "a=b"},
        {"first duplicate key wins", "[Options]\nKey=first\nkey=second\n", "Options", "Key", "first"},
        {"first duplicate section wins", "[Options]\nA=1\n[Other]\n[OPTIONS]\nKey=second\n", "Options", "Key",
         "<default>"},
        {"key in another section", "[Other]\nKey=x\n[Options]\n", "Options", "Key", "<default>"},
        {"key before any section", "Key=x\n[Options]\n", "Options", "Key", "<default>"},
        {"key without '=' names nothing", "[Options]\nKey\nKey=after\n", "Options", "Key", "after"},
        {"comment", "[Options]\n;Key=commented\nKey=real\n", "Options", "Key", "real"},
        {"unclosed header is no section", "[Options]\n[Other\nKey=still options\n", "Options", "Key", "still options"},
        {"garbage lines", "\x01\x02garbage\n=novalue\n[Options]\n\xff\xfe\x80\nKey=v\n", "Options", "Key", "v"},
        {"binary value ends at zero", std::string("[Options]\nKey=ab\0cd\n", 20), "Options", "Key", "ab"},
        {"very long lines", "[Options]\nJunk=" + longLine + "\n" + longLine + "\nKey=v\n", "Options", "Key", "v"},
        {"absent file section", "", "Options", "Key", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.content);
        EXPECT_EQ(Read(c.section, c.key), c.expected);
    }
    // The file was just read through the cache, so this also shows that a removed file does not
    // live on there.
    std::filesystem::remove(path);
    EXPECT_EQ(Read("Options", "Key"), "<default>") << "a missing file";
}

TEST_F(ProfileTest, CopiesAtMostSizeMinusOneCharacters) {
    Use("[Options]\nKey=abcdef\n");
    std::string out;
    // The size counts a terminating zero, as for a C buffer: 4 leaves room for 3 characters. The
    // default is cut by the same rule, and a size of 0 returns 0.
    EXPECT_EQ(GetPrivateProfileString("Options", "Key", "", out, 4, path), 3u);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(GetPrivateProfileString("Options", "Absent", "defaults", out, 4, path), 3u);
    EXPECT_EQ(out, "def");
    EXPECT_EQ(GetPrivateProfileString("Options", "Key", "", out, 0, path), 0u);
}

TEST_F(ProfileTest, IntegersAreTheDecimalNumberTheTextBeginsWith) {
    struct Case {
        const char* value;
        int32_t expected;
    };
    // Digits are read up to the first character that does not fit, so "12abc" gives 12 and "0x10"
    // gives 0. Text without a number gives 0, but an empty value gives the default, here -1.
    // Values out of range stop at the 32-bit limits instead of wrapping.
    for (Case c : {Case{"42", 42}, Case{"  42  ", 42}, Case{"12abc", 12}, Case{"abc", 0}, Case{"-7", -7}, Case{"+5", 5},
                   Case{"0x10", 0}, Case{"3.9", 3}, Case{"-", 0}, Case{"99999999999", INT32_MAX},
                   Case{"-99999999999", INT32_MIN}, Case{"\"17\"", 17}, Case{"", -1}}) {
        SCOPED_TRACE(c.value);
        Use(std::string("[Options]\nKey=") + c.value + "\n");
        EXPECT_EQ(GetPrivateProfileInt("Options", "Key", -1, path), c.expected);
    }
    EXPECT_EQ(GetPrivateProfileInt("Options", "Absent", 75, path), 75);
}

TEST_F(ProfileTest, WritesChangeOnlyTheirLineAndKeepEverythingElse) {
    Use("; my notes\r\n[Options]\r\nA=1\r\nstray line\r\n\r\n[Other]\r\nB=2\r\n");
    EXPECT_TRUE(WritePrivateProfileString("options", "a", "10", path));     // replaced, the file's spelling kept
    EXPECT_TRUE(WritePrivateProfileString("Options", "New", "x", path));    // added after the section's last line
    EXPECT_TRUE(WritePrivateProfileString("Third", "C", " padded ", path)); // a new section at the end
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, path));
    // The flush writes every line with a plain newline, although the input used CRLF. The new key
    // goes before the blank line that closes its section, and the padded value gains quotes
    // because the reader would otherwise trim its blanks.
    EXPECT_EQ(ReadText(path), "; my notes\n[Options]\nA=10\nstray line\nNew=x\n\n[Other]\nB=2\n\n[Third]\nC=\" padded \"\n");
    EXPECT_EQ(Read("Third", "C"), " padded ");
}

TEST_F(ProfileTest, NullValueDeletesAKeyAndNullKeyDeletesASection) {
    Use("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
    EXPECT_TRUE(WritePrivateProfileString("A", "x", nullptr, path));
    EXPECT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, path));
    // Deleting a key that is not there still succeeds and leaves the section as it is.
    EXPECT_TRUE(WritePrivateProfileString("A", "absent", nullptr, path));
    Flush();
    EXPECT_EQ(ReadText(path), "[A]\ny=2\n[C]\nw=4\n");
}

TEST_F(ProfileTest, ValuesThatWouldBreakTheFormatAreRefused) {
    Use("[A]\nx=1\n");
    // Each of these would read back as something else: a newline would start a new line, a key
    // "k=v" would be read as key "k" with the value "v=1", and a "]" would close the section
    // header early. An empty or null section gives the key nowhere to go. The refusal must come
    // before the cached copy is touched, which the unchanged file proves after the flush.
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "two\nlines", path));
    EXPECT_FALSE(WritePrivateProfileString("A", "k=v", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("A]", "x", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("", "x", "1", path));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "x", "1", path));
    Flush();
    EXPECT_EQ(ReadText(path), "[A]\nx=1\n");
}

TEST_F(ProfileTest, WritesStayInTheCachedCopyUntilFlushed) {
    path = (dir / "new.ini").string();
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", path));
    // The write has succeeded but no file exists yet; only the flush creates it.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Read("S", "k"), "v") << "reads see the cached copy";
    Flush();
    EXPECT_EQ(ReadText(path), "[S]\nk=v\n");
}

TEST_F(ProfileTest, ReachingAnotherFileFlushesTheOneHeld) {
    std::string first = (dir / "first.ini").string();
    std::string second = (dir / "second.ini").string();
    WritePrivateProfileString("S", "k", "1", first);
    std::string out;
    // Only one file is cached at a time, so even a read has to flush the first before it can hold
    // the second. There is no explicit Flush here, and the second file need not exist.
    GetPrivateProfileString("S", "k", "", out, 10, second);
    EXPECT_EQ(ReadText(first), "[S]\nk=1\n");
}

TEST_F(ProfileTest, AFileChangedOnDiskIsReadAgain) {
    Use("[S]\nk=old\n");
    EXPECT_EQ(Read("S", "k"), "old");
    // The content grows from 10 to 16 bytes, so the change can be detected even if both writes
    // carry the same timestamp.
    WriteText(path, "[S]\nk=new value\n");   // a different size, so the change shows whatever the clock
    EXPECT_EQ(Read("S", "k"), "new value");
    std::filesystem::remove(path);
    EXPECT_EQ(Read("S", "k"), "<default>");
}

TEST_F(ProfileTest, ARewriteReplacesTheFileWholeOnlyAtTheFlush) {
    Use("[Old]\nstale=1\n");
    BeginPrivateProfileRewrite(path);
    WritePrivateProfileString("New", "k", "v", path);
    EXPECT_EQ(ReadText(path), "[Old]\nstale=1\n") << "the old file stays until the new one is complete";
    // The rewrite starts from an empty cached copy, so reads stop seeing the old sections before
    // the file on disk changes.
    EXPECT_EQ(Read("Old", "stale"), "<default>");
    Flush();
    EXPECT_EQ(ReadText(path), "[New]\nk=v\n");
    // Nothing but the profile is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(ProfileTest, AFailedFlushLeavesTheOldFileWhole) {
    Use(std::string("[Old]\n") + "k=" + std::string(100, 'o') + "\n");
    const std::string before = ReadText(path);
    BeginPrivateProfileRewrite(path);
    WritePrivateProfileString("New", "k", std::string(5000, 'n').c_str(), path);
    // A disk that fills up: no file may grow beyond 1 KB while the flush runs.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. The 5000-character value is then certain to run past 1024 bytes.
    small.rlim_cur = 1024;
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the flush can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    bool flushed = WritePrivateProfileString(nullptr, nullptr, nullptr, path);
    // Restored before any check runs, because the limit holds for the whole process and would also
    // hit a test log.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(flushed);
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "no temporary file may be left behind";
}

TEST_F(ProfileTest, AFlushThroughASymbolicLinkKeepsTheLink) {
    std::filesystem::path real = dir / "real.ini";
    WriteText(real, "[S]\nk=1\n");
    path = (dir / "link.ini").string();
    std::filesystem::create_symlink(real, path);
    WritePrivateProfileString("S", "k", "2", path);
    Flush();
    // Renaming a new file onto the link's own path would replace the link, so the write has to
    // reach the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadText(real), "[S]\nk=2\n");
}

TEST_F(ProfileTest, AFlushSavesAsEveryFileIsSaved) {
    // The settings file goes through the same writer as the pictures: the
    // link, the device, the mode and the other hard link all stay.
    namespace fs = std::filesystem;
    fs::path device = dir / "null";
    // Root could replace the system's own /dev/null, so root uses a copy.
    if (geteuid() == 0) {
        // Makes a character device with the same numbers as the Linux null device. Only root may
        // create one, which is why other users link to the real device.
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else {
        device = "/dev/null";
    }
    struct Case {
        const char* what;
        std::function<void()> before;
        const char* name;
        // The hard-link case writes d.ini but reads twin.ini: a flush that put a new file under
        // the first name would leave the old text under the second.
        const char* file;   // where the contents land (nullptr: nowhere to look)
        // 0 means the mode is not checked.
        unsigned mode;
    };
    // The first link's target is relative, so it is resolved from the link's own folder and not
    // from the working directory.
    const Case cases[] = {
        {"a link to the real file", [&] { WriteText(dir / "real.ini", "[S]\nk=1\n"); fs::create_symlink("real.ini", dir / "a.ini"); },
         "a.ini", "real.ini", 0},
        {"a link to a device", [&] { fs::create_symlink(device, dir / "b.ini"); }, "b.ini", nullptr, 0},
        {"a private file", [&] { WriteText(dir / "c.ini", "[S]\nk=1\n"); chmod((dir / "c.ini").c_str(), 0600); },
         "c.ini", "c.ini", 0600},
        {"a hard link", [&] { WriteText(dir / "d.ini", "[S]\nk=1\n"); fs::create_hard_link(dir / "d.ini", dir / "twin.ini"); },
         "d.ini", "twin.ini", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        path = (dir / c.name).string();
        // symlink_status looks at the entry itself without following it, so a link turned into a
        // regular file shows up as a changed type. It is taken after the setup has created the
        // entry and before the write.
        auto type = fs::symlink_status(path).type();
        ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", path));
        EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, path));
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        if (c.file) {
            EXPECT_EQ(ReadText(dir / c.file), "[S]\nk=2\n");
        }
        if (c.mode) {
            // status follows links and the mode is compared exactly: a replacement file created
            // with the default mode would usually be readable by others and fail here.
            EXPECT_EQ(fs::status(dir / c.file).permissions(), fs::perms(c.mode));
        }
    }
    // The flush through the link must have written to the device, not put a regular file in its
    // place.
    EXPECT_TRUE(fs::is_character_file(device));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary left: " << e.path();
}

TEST_F(ProfileTest, AnythingButARegularFileReadsAsAbsent) {
    path = (dir / "fifo.ini").string();
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so without a
    // check of the file type the test would hang instead of failing.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(Read("S", "k"), "<default>") << "a FIFO must neither block nor be read";
    path = dir.string();
    EXPECT_EQ(Read("S", "k"), "<default>");
}

TEST_F(ProfileTest, AnOversizedFileIsReadInPartAndNeverWrittenBack) {
    // The filler is 17 * 1048576 bytes, which pushes [S2] beyond the part that is read, while [S]
    // at the start stays within it.
    std::string content = "[S]\nk=v\n" + std::string(17 << 20, 'x') + "\n[S2]\nlate=1\n";
    Use(content);
    EXPECT_EQ(Read("S", "k"), "v");
    EXPECT_EQ(Read("S2", "late"), "<default>");
    // The write itself succeeds because it changes only the cached copy; it is the flush that must
    // refuse, as writing the shortened copy would lose everything after the cut.
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "w", path));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, path));
    EXPECT_EQ(std::filesystem::file_size(path), content.size()) << "a copy cut short must not replace the file";
}

// The safe writer's temporaries and the signals that remove them, in a child
// process each: the viewer's way (die of the signal) and the converter's (end
// with 128 + its number), and a signal its parent ignored staying ignored.
#include "core/file_io.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>

#include "support/viewer_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs body in a child; its wait status.
template <class Body>
int InChild(Body&& body) {
    // The caller gets the raw wait status, so it must go through WIFSIGNALED first and then
    // WTERMSIG or WEXITSTATUS.
    pid_t pid = fork();
    if (pid == 0) {
        body();
        // A body that returns counts as exit status 0. _exit skips the atexit handlers and stdio
        // flushing that the child copied from the test process.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The comparison adds 1 for each name with a leading dot and 0 otherwise. directory_iterator
// leaves out "." and "..", so an otherwise empty folder gives 0.
size_t HiddenFiles(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string()[0] == '.';
    return n;
}

}  // namespace

TEST(SafeOutputFile, ATerminatingSignalRemovesTheTemporary) {
    fs::path dir = orvik_test::MakeTempDir("fileio");
    std::string target = (dir / "picture.bmp").string();
    struct Case {
        const char* what;
        bool reraise;
        int signal;
        bool ignoredBefore;
        bool signalled;   // died of the signal
        int exitStatus;
        const char* after;
    };
    // A converter ends with 128 plus the signal number: SIGHUP is 1, giving 129, and SIGTERM is
    // 15, giving 143. In the ignored case raise() has no effect, so Commit runs, the child exits
    // with 0 and the target holds "new".
    const Case cases[] = {
        {"viewer, SIGTERM", true, SIGTERM, false, true, 0, "old"},
        {"viewer, SIGINT", true, SIGINT, false, true, 0, "old"},
        {"converter, SIGHUP", false, SIGHUP, false, false, 129, "old"},
        {"converter, SIGTERM", false, SIGTERM, false, false, 143, "old"},
        {"ignored by the parent, SIGHUP", false, SIGHUP, true, false, 0, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvik_test::WriteText(target, "old");
        int status = InChild([&] {
            // This has to come before InstallSignalCleanup, which must find the signal already
            // ignored, as a child inherits it from its parent.
            if (c.ignoredBefore) signal(c.signal, SIG_IGN);
            InstallSignalCleanup(c.reraise);
            SafeOutputFile out;
            if (!out.Create(target) || !out.Write("new", 3)) _exit(99);
            std::fflush(nullptr);
            raise(c.signal);
            if (!out.Commit()) _exit(98);
        });
        EXPECT_EQ(WIFSIGNALED(status), c.signalled);
        if (c.signalled) {
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
        }
        EXPECT_EQ(orvik_test::ReadText(target), c.after);
        EXPECT_EQ(HiddenFiles(dir), 0u);
    }
    fs::remove_all(dir);
}

TEST(SafeOutputFile, TheTemporaryFitsBesideANameOfAnyLength) {
    fs::path dir = orvik_test::MakeTempDir("fileio");
    std::string target = (dir / std::string(255, 'x')).string();
    SafeOutputFile out;
    ASSERT_TRUE(out.Create(target));
    EXPECT_EQ(fs::path(out.TempPath()).parent_path(), dir);
    // Named after the target, its start kept and the rest hashed, within
    // the longest name the system allows.
    const std::string name = fs::path(out.TempPath()).filename().string();
    EXPECT_LE(name.size(), size_t(NAME_MAX));
    EXPECT_EQ(name.rfind("." + std::string(200, 'x'), 0), 0u) << name;
    ASSERT_TRUE(out.Write("abc", 3));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(orvik_test::ReadText(target), "abc");
    EXPECT_EQ(HiddenFiles(dir), 0u);
    fs::remove_all(dir);
}

// A save interrupted by SIGINT, SIGTERM or SIGHUP: the converter removes its
// temporary, keeps the old target, leaves nothing in the temporary folder
// and ends with 128 + the signal's number. The signal is sent the moment
// the temporary appears (seen through inotify), so the save is surely under
// way.
#include <poll.h>
#include <sys/inotify.h>

#include <csignal>

#include "convert/process.h"

namespace fs = std::filesystem;
using namespace convert_test;

namespace {

// Waits (up to ten seconds) for a hidden file to be created in the watched
// folder; true when one was.
bool AwaitTemporary(int watch) {
    alignas(inotify_event) char buf[4096];
    for (int waited = 0; waited < 10000;) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            waited += 100;
            continue;
        }
        ssize_t n = read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->len && e->name[0] == '.') return true;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return false;
}

}  // namespace

TEST(Interruption, ASignalDuringASaveLeavesTheOldTargetAndNoTemporary) {
    fs::path dir = orvik_test::MakeTempDir("interrupt");
    fs::create_directory(dir / "work");
    fs::create_directory(dir / "tmp");
    // 6000 x 6000 of white from an 18-byte file: quick to load, long enough
    // to save as JPEG that the signal lands in the middle.
    orvik_test::WriteFile(dir / "big.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x17, 0x70, 0x17, 24, 0});
    struct Case {
        int signal;
        int status;
    };
    const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        orvik_test::WriteText(dir / "work/out.jpg", "old");
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, (dir / "work").c_str(), IN_CREATE), 0);
        Spec spec{{(dir / "big.tga").string(), (dir / "work/out.jpg").string()}};
        spec.env = {{"TMPDIR", (dir / "tmp").string()}, {"XDG_CONFIG_HOME", (dir / "tmp").string()}};
        bool seen = false;
        Outcome r = RunConverter(spec, dir, [&](pid_t pid) {
            seen = AwaitTemporary(watch);
            kill(pid, c.signal);
        });
        close(watch);
        EXPECT_TRUE(seen) << "the save made no temporary";
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(orvik_test::ReadText(dir / "work/out.jpg"), "old");
        EXPECT_EQ(Temporaries(dir / "work"), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "no folder of its own, even when interrupted";
    }
    fs::remove_all(dir);
}

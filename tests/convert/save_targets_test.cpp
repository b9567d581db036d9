// Saving onto every kind of name: what the target was before, the command,
// and what it is after (type, link, contents, mode, owner, inode), with no
// temporary left anywhere. One row per case. Rows that need root (another
// owner, device nodes) run when the suite does, and are skipped with a
// message otherwise; rows "as a user" run as nobody under root.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <optional>

#include "convert/process.h"

namespace fs = std::filesystem;
using namespace convert_test;
using orvik_test::ReadFile;
using orvik_test::WriteFile;
using orvik_test::WriteText;

namespace {

// Name() uses the enumerator's value as an index, so the order here and the order of its strings
// must stay the same.
enum class Type { Missing, Regular, Symlink, Fifo, CharDevice, BlockDevice, Directory };

// lstat looks at the name itself, so a link counts as Symlink whatever it leads to. Any lstat
// failure gives Missing, and a kind with no test of its own, such as a socket, ends as Regular.
Type TypeOf(const fs::path& p) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return Type::Missing;
    if (S_ISLNK(st.st_mode)) return Type::Symlink;
    if (S_ISFIFO(st.st_mode)) return Type::Fifo;
    if (S_ISCHR(st.st_mode)) return Type::CharDevice;
    if (S_ISBLK(st.st_mode)) return Type::BlockDevice;
    if (S_ISDIR(st.st_mode)) return Type::Directory;
    return Type::Regular;
}

// Gives words to compare, so that a failed row prints "regular file" and not a number. A new
// enumerator needs its string at the same position, or the index runs past the array.
const char* Name(Type t) {
    const char* names[] = {"missing", "regular file", "symbolic link", "FIFO", "character device", "block device",
                           "directory"};
    return names[int(t)];
}

// Old is compared with kOld and New with the fixture's expected; Unchecked rows never have their
// file read.
enum class Contents { Unchecked, Old, New };
// Kept means the user and group that stat gave before the run; Runner means those of the identity
// the converter ran as, for files the save creates.
enum class Owner { Unchecked, Kept, Runner };

// A 4 x 3 24-bit TARGA, bottom-up.
std::vector<uint8_t> SourcePicture() {
    // The 18-byte header: type 2 is uncompressed true colour, then width 4 and height 3, low byte
    // first, and 24 bits a pixel.
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0};
    // 36 bytes, wrapped to 8 bits: i = 6 gives 233, i = 7 gives 270 - 256 = 14. As 37 is odd, no
    // two of them are equal, so a moved or swapped byte shows.
    for (int i = 0; i < 4 * 3 * 3; ++i) b.push_back(uint8_t(i * 37 + 11));
    return b;
}
const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

class SaveTargetsTest : public ::testing::Test {
public:   // the rows' set-up steps reach in
    // Converts the source once to a plain new file and keeps the result as expected. The rows
    // therefore check where the bytes land, not whether the conversion is right. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        dir = orvik_test::MakeTempDir("targets");
        // The user the unprivileged rows run as must reach everything here.
        chmod(dir.c_str(), 0755);
        WriteFile(dir / "src.tga", SourcePicture());
        chmod((dir / "src.tga").c_str(), 0644);
        Outcome ref = RunConverter(Spec({P("src.tga"), P("ref.tga")}), dir);
        ASSERT_EQ(ref.status, 0) << ref.err;
        expected = ReadFile(dir / "ref.tga");
        ASSERT_FALSE(expected.empty());
    }
    // The reader is still open only when a row stopped early. A folder left at 0555 would keep an
    // ordinary user from deleting what is in it, so its mode is opened first; where there is no
    // such folder the chmod just fails.
    void TearDown() override {
        if (reader >= 0) close(reader);
        chmod(P("work/locked").c_str(), 0755);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Fresh folders for one row: work/ (where the target is named) and
    // other/ (where links lead), both open to the row's user, as /tmp is.
    void FreshFolders() {
        // An earlier row may have left this folder at 0555, which would stop remove_all for an
        // ordinary user. Rows reuse names such as work/ro.tga and work/pipe, so nothing may
        // remain.
        chmod(P("work/locked").c_str(), 0755);
        std::error_code ec;
        fs::remove_all(dir / "work", ec);
        fs::remove_all(dir / "other", ec);
        for (const char* f : {"work", "other"}) {
            fs::create_directory(dir / f);
            // Set apart from the creation because the umask would take bits away. The sticky bit
            // matters: in such a folder a user can't rename over or delete another user's file,
            // which leaves writing in place as the way to save onto it.
            chmod((dir / f).c_str(), 01777);
        }
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    // A file of the old contents, with its mode and owner.
    void OldFile(const std::string& name, mode_t mode, Identity owner) {
        WriteFile(dir / name, kOld);
        // The owner goes first, since chown may clear the set-user-ID and set-group-ID bits that
        // the chmod then sets. A failed ASSERT leaves only this function; the row loop finds it
        // through HasFatalFailure().
        ASSERT_EQ(chown(P(name).c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(chmod(P(name).c_str(), mode), 0);
    }

    fs::path dir;
    std::vector<uint8_t> expected;
    int reader = -1;   // the reading end a FIFO row holds open
};

// One row of the table, filled by position, so a field added or moved here changes the meaning of
// every row.
struct Case {
    const char* what;
    bool needsRoot;
    bool asUser;                                          // run as the unprivileged user
    // The Identity passed in is the one the converter will run as, so a step can make files that
    // belong to it.
    std::function<void(SaveTargetsTest&, Identity)> before;   // builds the before-state
    const char* target;                                   // the OUTPUT named, under work/
    int status;
    // After: the target name's type and link, then the file it leads to.
    Type type;
    const char* link;        // the link's text, kept (nullptr: no link)
    // Relative to the test's folder, not to work/ as target is.
    const char* file;        // where the contents are looked at (nullptr: the target)
    Contents contents;
    unsigned mode;           // 0: not looked at
    Owner owner;
    bool sameInode;          // written in place: the file is still the one it was
    const char* message;     // part of standard error (nullptr: nothing)
};

}  // namespace

// Each row starts from empty folders, builds its before-state, records the file with stat, runs
// the converter and compares what is there now. The stat has to come between the set-up and the
// run, because owner, inode and link count are judged against it.
TEST_F(SaveTargetsTest, EveryKindOfTargetEndsAsTrustedToolsLeaveIt) {
    using S = SaveTargetsTest;
    auto none = [](S&, Identity) {};
    auto symlinkTo = [](const char* name, const char* to) {
        return [name, to](S& t, Identity) { fs::create_symlink(to, t.dir / name); };
    };
    // mknod's mode is cut by the umask, so the chmod restores the 0666 that the rows expect to
    // find afterwards.
    auto node = [](const char* name, mode_t type, unsigned major, unsigned minor) {
        return [=](S& t, Identity) {
            ASSERT_EQ(mknod(t.P(name).c_str(), type | 0666, makedev(major, minor)), 0);
            chmod(t.P(name).c_str(), 0666);
        };
    };
    // 251 + 4 = 255 bytes, the longest file name common Linux file systems take, so a temporary
    // named by adding to it would not fit. The string must outlive cases, which keeps only its
    // c_str().
    const std::string longName = std::string(251, 'n') + ".tga";
    const Case cases[] = {
        {"nothing there yet", false, false, none, "new.tga", 0, Type::Regular, nullptr, nullptr, Contents::New, 0644,
         Owner::Runner, false, nullptr},
        {"a regular file keeps its mode", false, false,
         [](S& t, Identity me) { t.OldFile("work/plain.tga", 0640, me); }, "plain.tga", 0, Type::Regular, nullptr,
         nullptr, Contents::New, 0640, Owner::Kept, false, nullptr},
        {"set-group-ID is dropped, the rest kept", false, false,
         [](S& t, Identity me) { t.OldFile("work/sgid.tga", 02775, me); }, "sgid.tga", 0, Type::Regular, nullptr,
         nullptr, Contents::New, 0775, Owner::Kept, false, nullptr},
        {"nobody's set-user-ID file saved by root stays nobody's, without set-user-ID", true, false,
         [](S& t, Identity) { t.OldFile("work/suid.tga", 04755, kNobody); }, "suid.tga", 0, Type::Regular, nullptr,
         nullptr, Contents::New, 0755, Owner::Kept, false, nullptr},
        {"a read-only file of the user's own is refused", false, true,
         [](S& t, Identity user) { t.OldFile("work/ro.tga", 0444, user); }, "ro.tga", 3, Type::Regular, nullptr,
         nullptr, Contents::Old, 0444, Owner::Kept, true, "Can't create '"},
        {"root may write a read-only file, and its mode stays", true, false,
         [](S& t, Identity) { t.OldFile("work/ro.tga", 0444, kNobody); }, "ro.tga", 0, Type::Regular, nullptr,
         nullptr, Contents::New, 0444, Owner::Kept, false, nullptr},
        {"another user's file the user may write is written in place", true, true,
         [](S& t, Identity) { t.OldFile("work/theirs.tga", 0666, Me()); }, "theirs.tga", 0, Type::Regular, nullptr,
         nullptr, Contents::New, 0666, Owner::Kept, true, nullptr},
        {"a file in a folder the user may not write is refused", false, true,
         [](S& t, Identity user) {
             // The order counts: once the folder is 0555 an ordinary user could not create the
             // file in it. The file itself is writable by its owner, so the refusal comes from the
             // folder alone.
             fs::create_directory(t.dir / "work/locked");
             t.OldFile("work/locked/in.tga", 0644, user);
             ASSERT_EQ(chown(t.P("work/locked").c_str(), user.uid, user.gid), 0);
             chmod(t.P("work/locked").c_str(), 0555);
         },
         "locked/in.tga", 3, Type::Regular, nullptr, nullptr, Contents::Old, 0644, Owner::Kept, true, "Can't create '"},
        {"a symbolic link is followed and kept", false, false,
         [](S& t, Identity me) {
             // A relative link is resolved from the folder it stands in, here work/, hence the
             // "../".
             t.OldFile("other/real.tga", 0640, me);
             fs::create_symlink("../other/real.tga", t.dir / "work/link.tga");
         },
         "link.tga", 0, Type::Symlink, "../other/real.tga", "other/real.tga", Contents::New, 0640, Owner::Kept, false,
         nullptr},
        {"a chain of links leads to the file it ends in", false, false,
         [](S& t, Identity me) {
             t.OldFile("other/end.tga", 0600, me);
             fs::create_symlink("end.tga", t.dir / "other/middle.tga");
             // This link is absolute and so holds the name of the temporary folder, which differs
             // from run to run; the row gives nullptr for its text.
             fs::create_symlink(t.dir / "other/middle.tga", t.dir / "work/first.tga");
         },
         "first.tga", 0, Type::Symlink, nullptr, "other/end.tga", Contents::New, 0600, Owner::Kept, false, nullptr},
        {"a dangling link creates the file it names", false, false, symlinkTo("work/dangling.tga", "../other/absent.tga"),
         "dangling.tga", 0, Type::Symlink, "../other/absent.tga", "other/absent.tga", Contents::New, 0644,
         Owner::Runner, false, nullptr},
        {"a loop of links is refused", false, false,
         [](S& t, Identity) {
             // Neither name ever leads to a file, so stat fails on it. The row leaves all the file
             // checks off, and only the link's type and text are compared.
             fs::create_symlink("b.tga", t.dir / "work/a.tga");
             fs::create_symlink("a.tga", t.dir / "work/b.tga");
         },
         "a.tga", 3, Type::Symlink, "b.tga", nullptr, Contents::Unchecked, 0, Owner::Unchecked, false,
         "Can't create '"},
        {"a file with two hard links is written in place", false, false,
         [](S& t, Identity me) {
             // Contents are read through the second name: had the save replaced work/hard.tga with
             // a new file, other/twin.tga would still hold the old bytes.
             t.OldFile("work/hard.tga", 0644, me);
             fs::create_hard_link(t.dir / "work/hard.tga", t.dir / "other/twin.tga");
         },
         "hard.tga", 0, Type::Regular, nullptr, "other/twin.tga", Contents::New, 0644, Owner::Kept, true, nullptr},
        {"a FIFO with a reader is written into", false, false,
         [](S& t, Identity) {
             ASSERT_EQ(mkfifo(t.P("work/pipe").c_str(), 0666), 0);
             // O_NONBLOCK lets the reading end open before there is a writer, and keeps the later
             // read from waiting when nothing was written.
             t.reader = open(t.P("work/pipe").c_str(), O_RDONLY | O_NONBLOCK);
         },
         "pipe", 0, Type::Fifo, nullptr, nullptr, Contents::Unchecked, 0, Owner::Unchecked, true, nullptr},
        {"a FIFO nobody reads is refused at once", false, false,
         [](S& t, Identity) {
            // No reading end is opened here. RunConverter waits without a time limit, so a
            // converter that waited for a reader would hang the test.
            ASSERT_EQ(mkfifo(t.P("work/pipe").c_str(), 0666), 0);
            chmod(t.P("work/pipe").c_str(), 0666);
        },
        "pipe", 3, Type::Fifo,
         nullptr, nullptr, Contents::Unchecked, 0666, Owner::Unchecked, true, "Can't create '"},
        {"a copy of /dev/null is written into and stays a device", true, false, node("work/null", S_IFCHR, 1, 3),
         "null", 0, Type::CharDevice, nullptr, nullptr, Contents::Unchecked, 0666, Owner::Kept, true, nullptr},
        {"a copy of /dev/full says the disk is full and stays a device", true, false, node("work/full", S_IFCHR, 1, 7),
         "full", 3, Type::CharDevice, nullptr, nullptr, Contents::Unchecked, 0666, Owner::Kept, true, "Write error."},
        {"a block device is refused", true, false, node("work/disk", S_IFBLK, 7, 250), "disk", 3, Type::BlockDevice,
         nullptr, nullptr, Contents::Unchecked, 0666, Owner::Kept, true, "Can't create '"},
        {"a directory is refused with the create message", false, false,
         [](S& t, Identity) { fs::create_directory(t.dir / "work/folder.tga"); }, "folder.tga", 3, Type::Directory,
         nullptr, nullptr, Contents::Unchecked, 0, Owner::Unchecked, true, "Can't create '"},
        {"a name of 255 bytes", false, false, none, longName.c_str(), 0, Type::Regular, nullptr, nullptr,
         Contents::New, 0644, Owner::Runner, false, nullptr},
    };
    // Counted rather than skipped with GTEST_SKIP, which would end the whole test at the first
    // such row.
    int skipped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !RunningAsRoot()) {
            ++skipped;
            continue;
        }
        FreshFolders();
        Identity runner = c.asUser ? User() : Me();
        c.before(*this, runner);
        // An ASSERT that fails in a set-up step returns only from that step, so the test has to
        // stop here itself.
        if (HasFatalFailure()) return;
        fs::path target = dir / "work" / c.target;
        fs::path file = c.file ? dir / c.file : target;
        struct stat was {};
        // stat follows links, so this records the file at the end of a chain. It fails for a new
        // name, a dangling link or a loop, and then the comparisons with was are left out.
        bool existed = stat(file.c_str(), &was) == 0;

        // The format is named because targets such as "pipe" and "null" have no ending to tell it.
        Spec spec{{"--format", "tga", P("src.tga"), target.string()}};
        spec.as = runner;
        Outcome r = RunConverter(spec, dir);

        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(Name(TypeOf(target)), std::string(Name(c.type)));
        if (c.link) {
            EXPECT_EQ(fs::read_symlink(target).string(), c.link);
        }
        struct stat now {};
        // A row that asks nothing about the file may have none to look at, as with the loop of
        // links, so the ASSERT below must not run for it.
        bool lookAtFile = c.contents != Contents::Unchecked || c.mode || c.owner != Owner::Unchecked || c.sameInode;
        if (lookAtFile) {
            ASSERT_EQ(stat(file.c_str(), &now), 0);
        }
        if (c.contents != Contents::Unchecked) {
            EXPECT_EQ(ReadFile(file), c.contents == Contents::New ? expected : kOld);
        }
        if (c.mode) {
            // 07777 takes in the set-ID and sticky bits: a file that was 02775 must now give
            // exactly 0775.
            EXPECT_EQ(now.st_mode & 07777, c.mode) << std::oct << (now.st_mode & 07777);
        }
        if (c.owner == Owner::Kept && existed) {
            EXPECT_EQ(now.st_uid, was.st_uid);
            EXPECT_EQ(now.st_gid, was.st_gid);
        } else if (c.owner == Owner::Runner) {
            EXPECT_EQ(now.st_uid, runner.uid);
            EXPECT_EQ(now.st_gid, runner.gid);
        }
        // The same inode shows that the file was written in place and not replaced; an equal link
        // count shows that no name was gained or lost.
        if (c.sameInode && existed) {
            EXPECT_EQ(now.st_ino, was.st_ino) << "the file itself is kept";
            EXPECT_EQ(now.st_nlink, was.st_nlink);
            if (TypeOf(target) == Type::CharDevice) {
                EXPECT_EQ(now.st_rdev, was.st_rdev);
            }
        }
        // The picture is small enough to wait in the pipe until the converter has ended. The 16
        // spare bytes let surplus output show as a difference, and reader goes back to -1 so that
        // later rows and TearDown leave it alone.
        if (reader >= 0) {
            std::vector<uint8_t> got(expected.size() + 16);
            ssize_t n = read(reader, got.data(), got.size());
            got.resize(n > 0 ? size_t(n) : 0);
            EXPECT_EQ(got, expected) << "the FIFO's reader gets the picture";
            close(reader);
            reader = -1;
        }
        EXPECT_EQ(Temporaries(dir / "work"), std::vector<std::string>{});
        // A save through a link may put its temporary beside the file the link leads to, so this
        // folder is searched as well.
        EXPECT_EQ(Temporaries(dir / "other"), std::vector<std::string>{});
    }
    if (skipped) std::printf("[ SKIPPED  ] %d rows that need root (owners, device nodes)\n", skipped);
}

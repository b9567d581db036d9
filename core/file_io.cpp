#include "core/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/paths.h"

namespace {

constexpr size_t kInputBuffer = 256 << 10;
constexpr size_t kOutputBuffer = 1 << 20;

// The C library takes a size only with a buffer: handed none, it keeps its
// own of one disk block (4 KB), whatever size was asked. Without memory
// for ours the stream keeps that one.
void GiveBuffer(std::FILE* f, std::unique_ptr<char[]>& buffer, size_t size) {
    if (!buffer) buffer.reset(new (std::nothrow) char[size]);
    if (buffer) std::setvbuf(f, buffer.get(), _IOFBF, size);
}

}  // namespace

long ReadFileHead(const std::string& path, void* buffer, size_t n) {
    // Without waiting: a FIFO would hold the open until a writer came.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    long got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ssize_t r;
        do r = ::pread(fd, buffer, n, 0);
        while (r < 0 && errno == EINTR);
        got = r < 0 ? -1 : long(r);
    }
    ::close(fd);
    return got;
}

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return id;
    id.Exists = true;
    id.Device = uint64_t(st.st_dev);
    id.Inode = uint64_t(st.st_ino);
    id.Size = int64_t(st.st_size);
    id.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

bool InputFile::Open(const std::string& path) {
    Close();
    // A save of this file that a crash stopped while it overwrote the file
    // in place left the old contents beside it: they come back first.
    RecoverInterruptedSave(path);
    // Without O_NONBLOCK a FIFO with no writer would hold the open for
    // ever, before the check below could refuse it; a regular file reads
    // the same either way, but the flag is cleared for the stream anyway.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !(f_ = fdopen(fd, "rb"))) {
        close(fd);
        return false;
    }
    size_ = int64_t(st.st_size);
    // Codecs read row by row; a large buffer keeps that to few system calls.
    GiveBuffer(f_, buffer_, kInputBuffer);
    return true;
}

void InputFile::Close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    size_ = 0;
}

size_t InputFile::Read(void* buffer, size_t n) { return f_ && n ? std::fread(buffer, 1, n, f_) : 0; }

int InputFile::Get() { return f_ ? std::getc(f_) : -1; }

bool InputFile::Seek(int64_t offset) { return f_ && offset >= 0 && fseeko(f_, off_t(offset), SEEK_SET) == 0; }

int64_t InputFile::Tell() const { return f_ ? int64_t(ftello(f_)) : -1; }

// ---- The temporaries a signal removes ------------------------------------------------

namespace {

// A few at once at most: one codec's file, the settings file, and the
// backup an in-place save keeps for a moment.
// A slot is claimed (Writing) before its path is written and shows as
// Live only once the path is whole, so that two threads writing files at
// once take two slots, and a signal finds a whole path or none. The
// atomics are lock-free, so the signal handler may read them.
enum : int { kFree = 0, kLive = 1, kWriting = 2 };
struct LiveTemporary {
    std::atomic<int> Live{kFree};
    char Path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
LiveTemporary g_liveTemporaries[8];
volatile sig_atomic_t g_reraise = 0;

// Holds off the signals that remove temporaries while a temporary comes
// into being or goes away, so that the registry and the disk always agree:
// a signal never finds a file it does not know of, nor removes a name
// another program has taken since.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// Called with the signals held.
int Register(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < int(std::size(g_liveTemporaries)); ++i) {
        int expected = kFree;
        if (!g_liveTemporaries[i].Live.compare_exchange_strong(expected, kWriting)) continue;
        std::memcpy(g_liveTemporaries[i].Path, path.c_str(), path.size() + 1);
        g_liveTemporaries[i].Live.store(kLive);
        return i;
    }
    return -1;
}

void Forget(int& slot) {
    if (slot >= 0) g_liveTemporaries[slot].Live.store(kFree);
    slot = -1;
}

// The names of the files a save of target keeps beside it: a hidden name
// with the target's own in it, so that what a crash leaves is found by the
// next save of that file and can be told from anything else in the folder.
// A name too long to take the suffix keeps its start and a hash of the rest.
std::string HiddenNameFor(const std::string& target, const char* suffix) {
    std::string name = FileNamePart(target);
    constexpr size_t kRoom = NAME_MAX - 16;   // the dot, the suffix ("orvik-old", ".orvik-7") and "~" with the hash
    if (name.size() > kRoom) {
        uint32_t h = 2166136261u;   // FNV-1a
        for (unsigned char c : name) h = (h ^ c) * 16777619u;
        char hash[9];
        std::snprintf(hash, sizeof hash, "%08x", h);
        name = name.substr(0, kRoom - 9) + "~" + hash;
    }
    return DirectoryPart(target) + "." + name + suffix;
}

constexpr int kTemporarySlots = 8;   // saves of one file at once, at most
// Whether the hidden file at path is what a process that died left: nobody
// holds its lock (a save locks its files from their first moment, see
// MakeTemporary, and the system drops the lock with the process). On true,
// fd holds it locked, and the name still names it.
bool LeftByACrash(const std::string& path, int& fd) {
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
        return true;
    close(fd);
    fd = -1;
    return false;
}

// A new temporary beside target, registered and locked: the first of its
// slots that is free, or that a crash left (it is removed first).
int MakeTemporary(const std::string& target, std::string& path, int& slot) {
    SignalsHeld held;
    int fd = -1;
    for (int k = 0; k < kTemporarySlots; ++k) {
        const std::string name = HiddenNameFor(target, (".orvik-" + std::to_string(k)).c_str());
        struct stat st;
        if (lstat(name.c_str(), &st) == 0) {
            // What a crash left of an earlier save of this file goes.
            int stale = -1;
            if (!LeftByACrash(name, stale)) continue;
            unlink(name.c_str());
            close(stale);
        }
        if (fd >= 0) continue;
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Between the creation and the lock another save may have taken it
        // for a crash's and removed it: then the name is no longer ours.
        struct stat opened, named;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &opened) != 0 || lstat(name.c_str(), &named) != 0 ||
            named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
            close(fd);
            fd = -1;
            continue;
        }
        path = name;
        slot = Register(path);
    }
    return fd;
}

void RemoveTemporary(std::string& path, int& slot) {
    if (path.empty()) return;
    SignalsHeld held;
    unlink(path.c_str());
    Forget(slot);
    path.clear();
}

extern "C" void OnTerminatingSignal(int sig) {
    RemoveLiveTemporaries();
    if (g_reraise) {
        // Delivered again once the handler returns, now with the default action.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    _exit(128 + sig);
}

// ---- Where a save goes -------------------------------------------------------------

constexpr int kMaxLinkHops = 40;   // as the system's own limit on a path

// The file that saving onto path writes: path itself, or the end of the
// chain of symbolic links it starts, each relative link read against the
// folder of the link that holds it. The end may not exist yet. False for a
// loop or a link that cannot be read.
bool FinalTarget(const std::string& path, std::string& out) {
    std::string p = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            out = p;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n <= 0 || size_t(n) >= buf.size()) return false;
        std::string link(buf.data(), size_t(n));
        p = link[0] == '/' ? link : DirectoryPart(p) + link;
    }
    return false;
}

unsigned NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const char* data, size_t n, off_t at) {
    while (n > 0) {
        ssize_t k = pwrite(fd, data, n, at);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        data += k;
        n -= size_t(k);
        at += k;
    }
    return true;
}

// Replaces everything in to by everything in from.
bool CopyContents(int from, int to) {
    if (ftruncate(to, 0) != 0) return false;
    std::vector<char> buf(size_t(1) << 20);
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(from, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAll(to, buf.data(), size_t(n), at)) return false;
        at += n;
    }
    return fsync(to) == 0;
}

// Makes a file's new name last across a crash.
void SyncFolderOf(const std::string& path) {
    std::string dir = DirectoryPart(path);
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

}  // namespace

bool RecoverInterruptedSave(const std::string& path) {
    std::string target;
    if (!FinalTarget(path, target)) return false;
    const std::string old = HiddenNameFor(target, ".orvik-old");
    struct stat st;
    if (lstat(old.c_str(), &st) != 0) return false;   // the usual case: nothing to do
    int saved = -1;
    // Locked: the save that made it is still writing.
    if (!LeftByACrash(old, saved)) return false;
    bool ok = false;
    int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat t;
    if (fd >= 0 && fstat(fd, &t) == 0 && S_ISREG(t.st_mode)) ok = CopyContents(saved, fd);
    if (fd >= 0) ok = close(fd) == 0 && ok;
    // Only once the old contents are back is their copy given up.
    if (ok) {
        unlink(old.c_str());
        SyncFolderOf(old);
    }
    close(saved);
    return ok;
}

void RemoveLiveTemporaries() {
    for (LiveTemporary& t : g_liveTemporaries) {
        if (t.Live.load() != kLive) continue;
        unlink(t.Path);
        t.Live.store(kFree);
    }
}

void InstallSignalCleanup(bool reraise) {
    g_reraise = reraise ? 1 : 0;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal the caller's parent chose to ignore (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

// ---- SafeOutputFile ----------------------------------------------------------------

bool SafeOutputFile::Create(const std::string& target) {
    Discard();
    std::string path;
    if (!FinalTarget(target, path) || FileNamePart(path).empty()) return false;
    target_ = path;
    written_ = 0;
    failed_ = false;
    struct stat st;
    existed_ = stat(path.c_str(), &st) == 0;
    way_ = Way::Replace;
    if (existed_) {
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            // No reader on a FIFO fails here rather than waiting for one.
            int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return false;
            struct stat opened;
            if (fstat(fd, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode)) ||
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
                close(fd);
                return false;
            }
            f_ = fdopen(fd, "wb");
            if (!f_) {
                close(fd);
                return false;
            }
            way_ = Way::Direct;
            return true;
        }
        if (!S_ISREG(st.st_mode)) return false;
        // The rename would replace a file the user may not write; refuse
        // as the system refuses writing into it.
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
        mode_ = st.st_mode & 07777 & ~unsigned(S_ISUID | S_ISGID);
        if (st.st_nlink > 1) {
            way_ = Way::InPlace;
            // The old contents are copied aside first; they must be readable.
            if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return false;
        }
    } else {
        mode_ = NewFileMode();
    }
    RecoverInterruptedSave(path);
    int fd = MakeTemporary(path, temp_, slot_);
    if (fd < 0) return false;
    if (existed_ && way_ == Way::Replace && fchown(fd, st.st_uid, st.st_gid) != 0) {
        // The replacement could not be the owner's: the file is written in
        // place instead, which keeps owner and group.
        if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
            close(fd);
            RemoveTemporary(temp_, slot_);
            return false;
        }
        way_ = Way::InPlace;
    }
    f_ = fdopen(fd, "wb");
    if (!f_) {
        close(fd);
        RemoveTemporary(temp_, slot_);
        return false;
    }
    // A large buffer: the writers hand over rows, the disk wants big writes.
    GiveBuffer(f_, buffer_, kOutputBuffer);
    return true;
}

bool SafeOutputFile::Write(const void* data, size_t n) {
    if (!f_ || failed_) return false;
    if (n && std::fwrite(data, 1, n, f_) != n) {
        failed_ = true;
        return false;
    }
    written_ += int64_t(n);
    return true;
}

bool SafeOutputFile::Commit() {
    if (!f_) return false;
    // A signal waits until the target is whole again, old or new.
    SignalsHeld held;
    switch (way_) {
    case Way::Direct: {
        bool ok = !failed_ && std::fflush(f_) == 0;
        ok = std::fclose(f_) == 0 && ok;
        f_ = nullptr;
        return ok;
    }
    case Way::InPlace: return CommitInPlace();
    case Way::Replace: break;
    }
    return CommitReplace();
}

bool SafeOutputFile::CommitReplace() {
    bool ok = !failed_ && std::fflush(f_) == 0;
    // Replacing a file: its new content must be on disk before the rename
    // makes it the only copy, or a crash could leave nothing.
    if (ok && existed_) ok = fsync(fileno(f_)) == 0;
    // A file system without permissions (a FAT stick) refuses this; the file is no worse for it.
    if (ok) (void)fchmod(fileno(f_), mode_t(mode_));
    ok = (std::fclose(f_) == 0) && ok;
    f_ = nullptr;
    if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (ok) {
        Forget(slot_);
        temp_.clear();
    } else {
        RemoveTemporary(temp_, slot_);
    }
    return ok;
}

bool SafeOutputFile::CommitInPlace() {
    bool ok = !failed_ && std::fflush(f_) == 0;
    int original = ok ? open(target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    std::string backup;
    int backupSlot = -1;
    int saved = original >= 0 ? MakeTemporary(target_, backup, backupSlot) : -1;
    ok = saved >= 0 && CopyContents(original, saved);
    // The old contents, whole and on disk, take the name that the next save
    // or read of this file looks for, before the file is touched; a crash
    // from here on leaves them there, and that next save or read puts them
    // back (the lock on them says whether their save is still alive).
    const std::string published = HiddenNameFor(target_, ".orvik-old");
    bool isPublished = false;
    if (ok) {
        isPublished = renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, published.c_str(), RENAME_NOREPLACE) == 0;
        if (!isPublished && errno == EINVAL) {
            // A file system without the exchange-free rename: a second name, then the first goes.
            isPublished = link(backup.c_str(), published.c_str()) == 0;
            if (isPublished) unlink(backup.c_str());
        }
        if (isPublished) {
            Forget(backupSlot);
            backup.clear();
            SyncFolderOf(published);
        }
        ok = isPublished;
    }
    bool keepBackup = false;
    if (ok) {
        // The temporary was made for reading and writing, whatever its stream says.
        ok = CopyContents(fileno(f_), original);
        if (!ok) keepBackup = !CopyContents(saved, original);
    }
    if (ok) {
        // Written by its owner or by root the file would keep set-user-ID
        // and set-group-ID; a program that changed is not the one they were for.
        struct stat st;
        if (fstat(original, &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID))) (void)fchmod(original, mode_t(mode_));
    }
    if (original >= 0) ok = close(original) == 0 && ok;
    // The old contents could not be put back: their copy is all there is,
    // and stays for the next save or read to restore.
    if (isPublished && !keepBackup) {
        unlink(published.c_str());
        SyncFolderOf(published);
    }
    if (saved >= 0) close(saved);
    RemoveTemporary(backup, backupSlot);
    std::fclose(f_);
    f_ = nullptr;
    RemoveTemporary(temp_, slot_);
    return ok;
}

void SafeOutputFile::Discard() {
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
    }
    RemoveTemporary(temp_, slot_);
}

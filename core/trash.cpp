// The trash: folders files/ and info/ in a trash directory; a file goes into
// files/ under a name no other trashed file has, and info/NAME.trashinfo,
// created first and exclusively, reserves that name and says where the file
// came from:
//
//   [Trash Info]
//   Path=/home/me/Pictures/summer%20at%20the%20lake.jpg
//   DeletionDate=2024-05-01T12:34:56
//
// (the path percent-encoded; relative to the top of the file system in a
// trash at that top, absolute in the home trash).
#include "core/trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/paths.h"

namespace {

std::string Environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeDirectory() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return std::string();
}

std::string Parent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The device of the nearest folder of path that exists.
bool NearestDevice(std::string path, dev_t& device) {
    struct stat st;
    for (;;) {
        if (stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (path == "/" || path == "." || path.empty()) return false;
        path = Parent(path);
    }
}

bool IsOwnDirectory(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Makes path and the folders above it that are missing, mode 0700.
bool MakeDirectories(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (path == "/" || path.empty()) return false;
    if (!MakeDirectories(Parent(path))) return false;
    return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// A trash directory ready to take files: it and its files/ and info/.
bool PrepareTrash(const std::string& trash) {
    return MakeDirectories(trash + "/files") && MakeDirectories(trash + "/info");
}

std::string PercentEncoded(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The name's n-th variant: "photo.jpg", "photo.2.jpg", "photo.3.jpg", ...
std::string NameVariant(const std::string& name, int n) {
    if (n == 1) return name;
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

struct Trash {
    std::string Directory;
    std::string TopDir;       // empty for the home trash: its records hold absolute paths
    bool UserFolder = false;  // at a top: made by us, for us alone, never through a link
};

enum class TrashTry { Done, NotHere, Failed };

// Moves the file into one trash. NotHere when this trash cannot take it
// (it could not be prepared, or lies on another file system after all).
TrashTry MoveInto(const Trash& trash, const std::string& path, const std::string& origin, DeleteResult& result) {
    if (trash.UserFolder) {
        if (mkdir(trash.Directory.c_str(), 0700) != 0 && errno != EEXIST) return TrashTry::NotHere;
        if (!IsOwnDirectory(trash.Directory)) return TrashTry::NotHere;
    }
    if (!PrepareTrash(trash.Directory)) return TrashTry::NotHere;
    const std::string name = FileNamePart(path);
    std::string recorded = origin;
    if (!trash.TopDir.empty() && trash.TopDir != "/" && origin.compare(0, trash.TopDir.size() + 1, trash.TopDir + "/") == 0)
        recorded = origin.substr(trash.TopDir.size() + 1);
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record = "[Trash Info]\nPath=" + PercentEncoded(recorded) + "\nDeletionDate=" + date + "\n";

    for (int n = 1; n < 100000; ++n) {
        const std::string entry = NameVariant(name, n);
        const std::string info = trash.Directory + "/info/" + entry + ".trashinfo";
        const std::string target = trash.Directory + "/files/" + entry;
        int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return TrashTry::NotHere;
        }
        bool written = WriteAll(fd, record);
        written = close(fd) == 0 && written;
        struct stat st;
        if (!written || lstat(target.c_str(), &st) == 0) {
            unlink(info.c_str());
            if (!written) return TrashTry::NotHere;
            continue;   // a file left in files/ without its record: keep it
        }
        // The name is ours now; moving the file never replaces another.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ||
            (errno == EINVAL && rename(path.c_str(), target.c_str()) == 0)) {
            result.Outcome = DeleteOutcome::Trashed;
            result.TrashedAs = target;
            return TrashTry::Done;
        }
        const int error = errno;
        unlink(info.c_str());
        if (error == EEXIST) continue;
        if (error == EXDEV) return TrashTry::NotHere;
        result.Error = error;
        return TrashTry::Failed;
    }
    return TrashTry::NotHere;
}

// The topmost folder above dir that is still on device.
std::string TopDirectory(std::string dir, dev_t device) {
    struct stat st;
    while (dir != "/") {
        std::string up = Parent(dir);
        if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        dir = up;
    }
    return dir;
}

// The trashes at the top of the file system, in the order the
// specification gives: the administrator's shared .Trash (a real folder
// with the sticky bit) with a folder per user, then the user's own
// .Trash-$uid, made only when it comes to that.
std::vector<Trash> TopTrashes(const std::string& top, dev_t device) {
    std::vector<Trash> out;
    const std::string uid = std::to_string(getuid());
    const std::string base = top == "/" ? std::string() : top;
    struct stat st;
    const std::string shared = base + "/.Trash";
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_dev == device)
        out.push_back({shared + "/" + uid, top, true});
    out.push_back({base + "/.Trash-" + uid, top, true});
    return out;
}

}  // namespace

std::string HomeTrashDirectory() {
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        std::string home = HomeDirectory();
        if (home.empty()) return std::string();
        data = home + "/.local/share";
    }
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    return data + "/Trash";
}

DeleteResult MoveFileToTrash(const std::string& path) {
    DeleteResult result;
    struct stat file;
    if (path.empty() || path.back() == '/') {
        result.Error = ENOENT;
        return result;
    }
    if (lstat(path.c_str(), &file) != 0) {
        result.Error = errno;
        return result;
    }
    if (S_ISDIR(file.st_mode)) {
        result.Error = EISDIR;
        return result;
    }
    // Where the file really is: its folder with every link resolved, and
    // its own name (the file itself may be a link, which is what goes).
    std::string folder = Parent(AbsolutePath(path));
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved)) folder = resolved;
    const std::string origin = (folder == "/" ? std::string() : folder) + "/" + FileNamePart(path);

    std::vector<Trash> trashes;
    const std::string home = HomeTrashDirectory();
    dev_t homeDevice = 0;
    const bool homeKnown = !home.empty() && NearestDevice(home, homeDevice);
    if (homeKnown && homeDevice == file.st_dev) {
        trashes.push_back({home, std::string()});
    } else {
        trashes = TopTrashes(TopDirectory(folder, file.st_dev), file.st_dev);
    }
    for (const Trash& t : trashes) {
        switch (MoveInto(t, path, origin, result)) {
        case TrashTry::Done: return result;
        case TrashTry::Failed: return result;
        case TrashTry::NotHere: break;
        }
    }
    // No trash on this file system.
    if (unlink(path.c_str()) == 0) {
        result.Outcome = DeleteOutcome::Removed;
        return result;
    }
    result.Error = errno;
    return result;
}

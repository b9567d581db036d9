/*
 * Turns the arguments into the path to load first and, when several existing paths are named, the
 * list to step through. Each argument is tried as a file URI, but the joined name is built from
 * the arguments as typed.
 */
#include "shell/command_line.h"

#include <sys/stat.h>

#include "core/paths.h"
#include "shell/folder_index.h"

std::vector<std::string> CommandLineFiles;

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Exists(const std::string& path, bool* directory = nullptr) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (directory) *directory = S_ISDIR(st.st_mode);
    return true;
}

// A folder's first picture in the order Space walks it; the folder itself
// when it holds none (its load then says what is wrong).
std::string FirstPictureOf(const std::string& directory) {
    FolderIndex folder;
    folder.Open(AbsolutePath(directory));
    return folder.Count() ? folder.PathOf(0) : directory;
}

}  // namespace

std::string PathOfFileUri(const std::string& arg) {
    const std::string scheme = "file://";
    if (arg.size() <= scheme.size() || arg.compare(0, scheme.size(), scheme) != 0) return arg;
    std::string rest = arg.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return arg;   // another machine's file: not ours to open
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int hi, lo;
        // Both digits must be present and valid, otherwise the percent sign is copied as it
        // stands: "%20" becomes the byte 32, while "%2" at the end stays "%2".
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = HexValue(rest[i + 1])) >= 0 &&
            (lo = HexValue(rest[i + 2])) >= 0) {
            path += char(hi * 16 + lo);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

CommandLinePictures ResolveCommandLine(const std::vector<std::string>& args) {
    CommandLinePictures r;
    if (args.empty()) return r;
    std::vector<std::string> paths;
    std::string joined;
    for (const std::string& a : args) {
        paths.push_back(PathOfFileUri(a));
        joined += (joined.empty() ? "" : " ") + a;
    }
    // The joined name wins: "my" and "cat.jpg" open an existing "my cat.jpg" even when both parts
    // exist too. A single missing part also falls back to the joined name.
    if (args.size() > 1 && !Exists(joined)) {
        bool all = true;
        for (const std::string& p : paths) all = all && Exists(p);
        if (all) {
            for (const std::string& p : paths) {
                bool directory = false;
                Exists(p, &directory);
                r.List.push_back(AbsolutePath(directory ? FirstPictureOf(p) : p));
            }
            r.First = r.List[0];
            return r;
        }
    }
    const std::string one = args.size() == 1 ? paths[0] : joined;
    bool directory = false;
    // A path that does not exist is passed on unchanged, and List stays empty for a single
    // picture.
    r.First = Exists(one, &directory) && directory ? FirstPictureOf(one) : one;
    return r;
}

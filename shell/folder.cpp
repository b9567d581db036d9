// Next and previous picture: the pictures of the current file's folder, in
// the order a file manager shows its names, wrapping at both ends. A file
// that no reader takes (notes, archives, a picture of a kind Orvik does not
// read) is passed over; a picture that fails to load is reported by its
// reader and the next step starts from it, so one broken file never stops
// the walk. The folder is read again at each step, so pictures added or
// removed in the meantime are seen.
#include "shell/folder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "core/paths.h"
#include "formats/registry.h"
#include "shell/viewer_window.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
unsigned char Folded(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

// -1, 0 or 1 as a is before, alike or after b in natural order.
int NaturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the numbers without their leading zeros: the longer is
            // larger, else the first differing digit decides.
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') ++si;
            while (sj < b.size() && b[sj] == '0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (size_t k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        unsigned char ca = Folded(a[i]), cb = Folded(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    int c = NaturalCompare(a, b);
    return c != 0 ? c < 0 : a < b;
}

std::vector<std::string> FolderPictures(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(directory.empty() ? "." : directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        if (ReadableFormat(it->path().string()) == FormatUnreadable) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// ---- The commands ------------------------------------------------------------------

// The walk starts from the file the window shows, or from the picture a
// step last failed to load; a window without a file of a folder (nothing
// opened yet, a pasted picture) has nowhere to go.
bool TViewerWindow::CanBrowseFolder() const {
    const std::string& from = BrowseFailedAt.empty() ? FilePath : BrowseFailedAt;
    return !from.empty() && from[0] == '/' && from.back() != '/';
}

void TViewerWindow::CMNextPicture() { BrowseFolder(1); }
void TViewerWindow::CMPreviousPicture() { BrowseFolder(-1); }

void TViewerWindow::BrowseFolder(int step) {
    if (!CanBrowseFolder()) return;
    const std::string from = BrowseFailedAt.empty() ? FilePath : BrowseFailedAt;
    const std::string directory = DirectoryPart(from), name = FileNamePart(from);
    std::vector<std::string> pictures = FolderPictures(directory);
    if (pictures.empty()) return;
    const long count = long(pictures.size());

    // The file's own place, or (when it is gone or is not a picture) the
    // place it would have among them.
    auto at = std::lower_bound(pictures.begin(), pictures.end(), name, NaturalLess);
    long here = long(at - pictures.begin());
    bool present = at != pictures.end() && *at == name;
    long next;
    if (present)
        next = (here + step + count) % count;
    else
        next = step > 0 ? here % count : (here - 1 + count) % count;
    if (present && next == here) return;   // the only picture of its folder

    std::string target = directory + pictures[size_t(next)];
    char place[48];
    std::snprintf(place, sizeof place, "%ld/%ld", next + 1, count);
    PendingFolderPlace = place;
    int16_t loaded = LoadFile(target);
    PendingFolderPlace.clear();
    if (loaded)
        BrowseFailedAt.clear();
    else
        BrowseFailedAt = target;
}

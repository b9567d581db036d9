// The folder's pictures, kept current by inotify; see shell/folder_index.h.
#include "shell/folder_index.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>

#include "formats/registry.h"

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

constexpr int64_t kNotStated = -1;

// What the file is now: a picture entry, or false.
bool Classify(const std::string& directory, const std::string& name, unsigned char type, bool wantStat,
              FolderIndex::Entry& e) {
    if (name.empty() || name[0] == '.') return false;
    const std::string path = directory + name;
    e.Name = name;
    e.Size = e.ModifiedNs = kNotStated;
    // A regular file the folder listing vouches for needs no stat unless its
    // size or time orders the list; a link, or a listing that does not say,
    // does.
    if (type != DT_REG || wantStat) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        e.Size = int64_t(st.st_size);
        e.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return ReadableFormat(path) != FormatUnreadable;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    int c = NaturalCompare(a, b);
    return c != 0 ? c < 0 : a < b;
}

FolderIndex::~FolderIndex() { StopWatch(); }

bool FolderIndex::Before(const Entry& a, const Entry& b) const {
    if (order_ == FolderOrder::Modified && a.ModifiedNs != b.ModifiedNs) return a.ModifiedNs < b.ModifiedNs;
    if (order_ == FolderOrder::Size && a.Size != b.Size) return a.Size < b.Size;
    return NaturalLess(a.Name, b.Name);
}

void FolderIndex::Open(const std::string& directory) {
    StopWatch();
    directory_ = directory.empty() ? "./" : directory;
    if (directory_.back() != '/') directory_ += '/';
    open_ = true;
    // The watch first, so that nothing changed between the listing and it
    // goes unseen.
    StartWatch();
    ReadAll();
}

void FolderIndex::StartWatch() {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    // A time set alone (touch -m) is reported as a modification, not as a
    // change of attributes.
    const uint32_t events = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM |
                            IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(fd, directory_.c_str(), events) < 0) {
        ::close(fd);
        return;
    }
    watch_ = fd;
}

void FolderIndex::StopWatch() {
    if (watch_ >= 0) ::close(watch_);
    watch_ = -1;
}

void FolderIndex::ReadAll() {
    std::vector<Entry> entries;
    const bool wantStat = order_ != FolderOrder::Name;
    if (DIR* d = ::opendir(directory_.c_str())) {
        while (dirent* de = ::readdir(d)) {
            Entry e;
            if (Classify(directory_, de->d_name, de->d_type, wantStat, e)) entries.push_back(std::move(e));
        }
        ::closedir(d);
    }
    std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) { return Before(a, b); });
    entries_ = std::move(entries);
    ++generation_;
}

void FolderIndex::Refresh() {
    if (!open_) return;
    if (watch_ < 0) {
        ReadAll();
        return;
    }
    // Each name once, as it is now, however often it was reported: a file
    // being written reports a modification at every write.
    std::map<std::string, bool> changed;   // name, whether it is gone
    bool again = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = ::read(watch_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;   // nothing more (EAGAIN)
        for (char* p = buffer; p < buffer + n;) {
            const inotify_event* ev = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            // Reports were lost, or the folder itself went: what is there
            // now is all that can be known.
            if (ev->mask & IN_Q_OVERFLOW) again = true;
            if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                again = true;
                StopWatch();
                break;
            }
            if (ev->len == 0) continue;
            changed[ev->name] = (ev->mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
        }
        if (watch_ < 0) break;
    }
    if (again) {
        ReadAll();
        return;
    }
    for (const auto& [name, gone] : changed)
        if (gone)
            Remove(name);
        else
            Update(name);
}

void FolderIndex::Remove(const std::string& name) {
    long at = Find(name);
    if (at < 0) return;
    entries_.erase(entries_.begin() + at);
    ++generation_;
}

void FolderIndex::Update(const std::string& name) {
    Remove(name);
    Entry e;
    if (!Classify(directory_, name, DT_UNKNOWN, order_ != FolderOrder::Name, e)) return;
    auto at = std::lower_bound(entries_.begin(), entries_.end(), e, [this](const Entry& a, const Entry& b) { return Before(a, b); });
    entries_.insert(at, std::move(e));
    ++generation_;
}

void FolderIndex::SetOrder(FolderOrder order) {
    if (order == order_) return;
    order_ = order;
    for (Entry& e : entries_) {
        if (order_ == FolderOrder::Name || e.Size != kNotStated) continue;
        struct stat st;
        if (::stat((directory_ + e.Name).c_str(), &st) != 0) continue;
        e.Size = int64_t(st.st_size);
        e.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    std::stable_sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) { return Before(a, b); });
    ++generation_;
}

long FolderIndex::Find(const std::string& name) const {
    if (order_ == FolderOrder::Name) {
        size_t at = PlaceFor(name);
        return at < entries_.size() && entries_[at].Name == name ? long(at) : -1;
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name) return long(i);
    return -1;
}

size_t FolderIndex::PlaceFor(const std::string& name) const {
    if (order_ == FolderOrder::Name) {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                                   [](const Entry& e, const std::string& n) { return NaturalLess(e.Name, n); });
        return size_t(at - entries_.begin());
    }
    // By time or size a name that is gone has no known place: after the end.
    return entries_.size();
}

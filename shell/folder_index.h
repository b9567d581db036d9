// The pictures of one folder, in an order, read once and then kept current
// from what the system reports of the folder's changes (inotify), so that a
// step to the next picture, or a view of the whole folder, costs nothing per
// file: 50,000 files step as fast as 50.
//
// A picture is a regular file (or a link to one), not hidden, whose first
// bytes a reader takes: building the list reads 18 bytes of each file, once;
// afterwards only a file the folder reports as changed is read again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Natural order: runs of digits compare by their number ("img2" before
// "img10"), everything else by letter without regard to case; names that
// are alike in that order fall back to plain byte order, so the order is
// total and the same on every run.
bool NaturalLess(const std::string& a, const std::string& b);

enum class FolderOrder {
    Name,       // natural order of the names, as a file manager shows them
    Modified,   // oldest first, then by name
    Size,       // smallest first, then by name
};

class FolderIndex {
public:
    struct Entry {
        std::string Name;
        int64_t Size = 0;
        int64_t ModifiedNs = 0;
    };

    FolderIndex() = default;
    ~FolderIndex();
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    // Reads directory's pictures and starts watching it. An unreadable
    // folder gives an empty list (and is read again at each Refresh).
    void Open(const std::string& directory);
    // The folder, with its trailing separator; empty before Open.
    const std::string& Directory() const { return directory_; }
    bool IsOpen() const { return open_; }

    // Applies the changes reported since the last call: one read of the
    // watch that never blocks. Without a watch (the system's limit of
    // watches reached), or after the system dropped some of its reports,
    // the folder is read again.
    void Refresh();
    // Readable when Refresh has changes to apply (for an event loop); -1
    // without a watch.
    int WatchDescriptor() const { return watch_; }
    // Changes whenever the list does.
    uint64_t Generation() const { return generation_; }

    void SetOrder(FolderOrder order);
    FolderOrder Order() const { return order_; }

    size_t Count() const { return entries_.size(); }
    const Entry& At(size_t i) const { return entries_[i]; }
    std::string PathOf(size_t i) const { return directory_ + entries_[i].Name; }
    const std::vector<Entry>& Entries() const { return entries_; }
    // The place of name in the list, or -1.
    long Find(const std::string& name) const;
    // The place a name that is not in the list would take in it.
    size_t PlaceFor(const std::string& name) const;

private:
    void ReadAll();
    // Adds, replaces or removes name as the file now is.
    void Update(const std::string& name);
    void Remove(const std::string& name);
    bool Before(const Entry& a, const Entry& b) const;
    void StartWatch();
    void StopWatch();

    std::string directory_;
    bool open_ = false;
    int watch_ = -1;
    FolderOrder order_ = FolderOrder::Name;
    std::vector<Entry> entries_;   // in order_
    uint64_t generation_ = 0;
};

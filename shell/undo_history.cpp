// The steps behind Undo and Redo and their memory bound (see undo_history.h).
#include "shell/undo_history.h"

#include <unistd.h>

#include <algorithm>

int64_t PictureState::Bytes() const {
    int64_t bytes = int64_t(sizeof(PictureState) + Metadata.IccProfile.size() + Metadata.Exif.size() + Metadata.Xmp.size() +
                            Metadata.Iptc.size() + FilePath.size() + FileTitle.size() + Origin.JpegPath.size());
    if (Bits) bytes = CheckedAdd(bytes, BitsBlockSizeFor(ImageBytes, RowBytes, Height));
    return bytes;
}

bool TUndoHistory::Push(UndoStep&& step) {
    steps_.erase(steps_.begin() + std::ptrdiff_t(position_), steps_.end());
    if (budget_ < 0 || step.State.Bytes() > budget_) {
        Clear();
        return false;
    }
    steps_.push_back(std::move(step));
    position_ = steps_.size();
    Fit();
    return true;
}

void TUndoHistory::Undone() {
    if (position_ > 0) --position_;
    Fit();
}

void TUndoHistory::Redone() {
    if (position_ < steps_.size()) ++position_;
    Fit();
}

void TUndoHistory::Clear() {
    steps_.clear();
    position_ = 0;
}

int64_t TUndoHistory::Bytes() const {
    int64_t total = 0;
    for (const UndoStep& s : steps_) total = CheckedAdd(total, s.State.Bytes());
    return total;
}

void TUndoHistory::Fit() {
    int64_t total = Bytes();
    while (total > std::max<int64_t>(budget_, 0) && !steps_.empty()) {
        if (position_ > 0) {
            total -= steps_.front().State.Bytes();
            steps_.pop_front();
            --position_;
        } else {
            total -= steps_.back().State.Bytes();
            steps_.pop_back();
        }
    }
}

int64_t UndoBudgetBytes(int16_t megabytes) {
    if (megabytes < 0) return -1;
    if (megabytes > 0) return int64_t(megabytes) << 20;
    // An eighth of the memory, and never less than room for a few steps of
    // a phone's photo: the picture itself, the view and the other programs
    // need the rest.
    constexpr int64_t kLeast = int64_t(256) << 20;
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kLeast;
    return std::max(kLeast, int64_t(pages) * pageSize / 8);
}

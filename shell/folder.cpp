// Next and previous picture: the pictures of the current file's folder, in
// the order a file manager shows its names, wrapping at both ends. A file
// that no reader takes (notes, archives, a picture of a kind Orvik does not
// read) is passed over; a picture that fails to load is reported by its
// reader and the next step starts from it, so one broken file never stops
// the walk. The folder is read once and kept current by its index
// (shell/folder_index.h), so pictures added or removed in the meantime are
// seen and a step reads nothing of the folder's other files; the pictures
// next in the direction of travel are decoded ahead (batch/preload.h).
#include <algorithm>
#include <cstdio>

#include "batch/preload.h"
#include "core/paths.h"
#include "shell/command_line.h"
#include "shell/folder_index.h"
#include "shell/viewer_window.h"

// The walk starts from the file the window shows, or from the picture a
// step last failed to load; a window without a file of a folder (nothing
// opened yet, a pasted picture) has nowhere to go.
bool TViewerWindow::CanBrowseFolder() const {
    const std::string& from = BrowseFailedAt.empty() ? FilePath : BrowseFailedAt;
    return !from.empty() && from[0] == '/' && from.back() != '/';
}

void TViewerWindow::CMNextPicture() { BrowseFolder(1); }
void TViewerWindow::CMPreviousPicture() { BrowseFolder(-1); }

FolderIndex& TViewerWindow::FolderOf(const std::string& directory) {
    if (!Folder) Folder = std::make_unique<FolderIndex>();
    if (!Folder->IsOpen() || Folder->Directory() != directory)
        Folder->Open(directory);
    else
        Folder->Refresh();
    return *Folder;
}

// Loads the picture at place at of count, the title telling the place; a
// picture that fails is where the next step starts.
void TViewerWindow::StepTo(const std::string& target, long at, long count) {
    char place[48];
    std::snprintf(place, sizeof place, "%ld/%ld", at + 1, count);
    PendingFolderPlace = place;
    int16_t loaded = LoadFile(target);
    PendingFolderPlace.clear();
    if (loaded)
        BrowseFailedAt.clear();
    else
        BrowseFailedAt = target;
}

void TViewerWindow::BrowseFolder(int step) {
    if (!CanBrowseFolder()) return;
    // Pictures named together on the command line are stepped through in
    // their order, wrapping, while one of them is shown.
    const std::string& at = BrowseFailedAt.empty() ? FilePath : BrowseFailedAt;
    if (auto it = std::find(CommandLineFiles.begin(), CommandLineFiles.end(), at); it != CommandLineFiles.end()) {
        const long count = long(CommandLineFiles.size()), here = long(it - CommandLineFiles.begin());
        const long next = (here + step + count) % count;
        StepTo(CommandLineFiles[size_t(next)], next, count);
        PlanPreloads(*this, {CommandLineFiles[size_t((next + step + count) % count)]});
        return;
    }
    const std::string from = BrowseFailedAt.empty() ? FilePath : BrowseFailedAt;
    const std::string directory = DirectoryPart(from), name = FileNamePart(from);
    FolderIndex& folder = FolderOf(directory);
    if (folder.Count() == 0) return;
    const long count = long(folder.Count());

    // The file's own place, or (when it is gone or is not a picture) the
    // place it would have among them.
    long here = folder.Find(name);
    const bool present = here >= 0;
    long next;
    if (present) {
        next = (here + step + count) % count;
    } else {
        here = long(folder.PlaceFor(name));
        next = step > 0 ? here % count : (here - 1 + count) % count;
    }
    if (present && next == here) return;   // the only picture of its folder
    if (!AskToSaveChanges()) return;

    StepTo(folder.PathOf(size_t(next)), next, count);
    PlanFolderPreloads(folder, next, step, present ? here : -1);
}

// Ready next: the picture one further on, then the one just left (or, after
// an open, the one before).
void TViewerWindow::PlanFolderPreloads(FolderIndex& folder, long at, int step, long left) {
    const long count = long(folder.Count());
    std::vector<std::string> wanted;
    if (count > 1) wanted.push_back(folder.PathOf(size_t((at + step + count) % count)));
    if (left >= 0 && count > 2) wanted.push_back(folder.PathOf(size_t(left)));
    PlanPreloads(*this, wanted);
}

void TViewerWindow::PreloadFolderOfFile() {
    if (!BrowseFailedAt.empty() || !CanBrowseFolder() || HasImage != 1) return;
    // One of the pictures named together: the walk goes through those.
    if (auto it = std::find(CommandLineFiles.begin(), CommandLineFiles.end(), FilePath); it != CommandLineFiles.end()) {
        const size_t count = CommandLineFiles.size(), here = size_t(it - CommandLineFiles.begin());
        if (count > 1) PlanPreloads(*this, {CommandLineFiles[(here + 1) % count], CommandLineFiles[(here + count - 1) % count]});
        return;
    }
    FolderIndex& folder = FolderOf(DirectoryPart(FilePath));
    const long here = folder.Find(FileNamePart(FilePath));
    const long count = long(folder.Count());
    if (here < 0 || count < 2) return;
    PlanFolderPreloads(folder, here, 1, (here - 1 + count) % count);
}

// The compress batch: every dropped file is loaded and written as a JPEG
// file beside it, with the JPEG options; the last file stays loaded and the
// window keeps its size. True-colour files load with 24 bits whatever the
// 8-bit option says, so that they are compressed in full colour.
//
// The source is never lost. An output named as its source (x.jpg) is
// written by the safe writer, which replaces the file only once the new one
// is complete, so a cancel, a full disk or any other failed write leaves the
// dropped file as it was. An output that would replace another file of the
// same drop (a.jpg when a.bmp and a.jpg are dropped together) is refused
// with a message: either order of the two would lose that picture.
#include "batch/compress.h"

#include <sys/stat.h>

#include "core/paths.h"
#include "formats/jpeg.h"
#include "shell/viewer_window.h"

using namespace plat;

std::string CompressedName(const std::string& path) {
    const std::string name = FileNamePart(path);
    std::string ext = FileExtension(path);
    if (ext.size() == name.size()) ext.clear();   // ".hidden" has no extension
    auto lower = [](std::string s) {
        for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        return s;
    };
    if (lower(ext) == ".jpg") return path;
    return path.substr(0, path.size() - ext.size()) + ".jpg";
}

namespace {

bool Identify(const std::string& path, std::pair<uint64_t, uint64_t>& id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

}  // namespace

DroppedFiles::DroppedFiles(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        paths_.push_back(AbsolutePath(p));
        FileId id{0, 0};
        if (Identify(paths_.back(), id)) byId_.emplace(id, paths_.size() - 1);
        byName_.emplace(paths_.back(), paths_.size() - 1);
        ids_.push_back(id);
    }
}

long DroppedFiles::ReplacedBy(size_t i) const {
    if (i >= paths_.size()) return -1;
    const std::string name = CompressedName(paths_[i]);
    FileId output;
    // An output that is not there replaces nothing.
    if (!Identify(name, output)) return -1;
    // Its own file (x.jpg), however named, is rewritten safely.
    if (name == paths_[i] || output == ids_[i]) return -1;
    // The same file dropped under another name too is no other picture.
    auto other = [&](size_t j) { return j != i && !(ids_[j] == ids_[i] && ids_[i] != FileId{0, 0}); };
    if (auto it = byName_.find(name); it != byName_.end() && other(it->second)) return long(it->second);
    if (auto it = byId_.find(output); it != byId_.end() && other(it->second)) return long(it->second);
    return -1;
}

std::string ReplacesDroppedFileText(const std::string& source, const std::string& other) {
    return "'" + source + "' is not compressed:\nits JPEG file would replace '" + other +
           "',\nanother of the dropped files.";
}

void TViewerWindow::CompressDrop(HDROP drop) {
    const int16_t keptRead8Bit = Read8Bit;
    Read8Bit = 0;
    const DroppedFiles dropped(drop->Paths);
    for (uint32_t i = 0; i < DropCount && DropStopped == 0; ++i) {
        ShowBusyMenu("LOAD_MENU");
        std::string name;
        DragQueryFile(drop, i, &name);
        // Loading makes the file's directory the current one: the output is
        // named from the path as dropped, resolved before that.
        const std::string path = AbsolutePath(name);
        if (long other = dropped.ReplacedBy(i); other >= 0) {
            ErrorBox(this, "%s", ReplacesDroppedFileText(path, AbsolutePath(drop->Paths[size_t(other)])).c_str());
            continue;
        }
        if (!LoadFile(path)) continue;
        if (DropStopped == 1) break;
        ShowBusyMenu("COMPRESS_MENU");
        WaitCursor();
        LastFilePath = path;
        SetOperation(OpSaveJpeg);
        WriteJpegFile(CompressedName(path));
        if (Cancelled == 1) DropStopped = 1;
        ArrowCursor();
    }
    Read8Bit = keptRead8Bit;
    UpdateTitle();
    // The window keeps its size, but the picture in it is the last file's:
    // nothing else repaints it (the loads left the view to the batch).
    InvalidateRect(nullptr, true);
    SetOperation(OpIdle);
}

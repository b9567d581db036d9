// File > Recent files: the last pictures opened or saved, newest first, kept
// in the profile file's "RecentFiles" key and told to the desktop through
// recently-used.xbel. Stepping through a folder with Space adds nothing:
// the list is of the files the user chose.
#include <sys/stat.h>

#include <cctype>
#include <sstream>

#include "core/options.h"
#include "core/paths.h"
#include "core/profile.h"
#include "core/recent_files.h"
#include "formats/registry.h"
#include "resources/command_ids.h"
#include "shell/command_frame.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

const char* const kRecentFilesKey = "RecentFiles";
const char* const kRecentMenuText = "Recent &files";

// Of a row's types, the one its extension names (a .heic file of the HEIF
// row is image/heic), else the row's first.
std::string MimeTypeOf(const char* types, const std::string& path) {
    std::vector<std::string> words;
    std::istringstream in(types ? types : "");
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return std::string();
    size_t dot = path.find_last_of("./");
    if (dot != std::string::npos && path[dot] == '.') {
        std::string ext = path.substr(dot + 1);
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == "jpg") ext = "jpeg";
        if (ext == "tif") ext = "tiff";
        for (const std::string& w : words)
            if (w.size() > ext.size() && w.compare(w.size() - ext.size() - 1, std::string::npos, "/" + ext) == 0) return w;
    }
    return words.front();
}

// The menu line of a name: its place as mnemonic, and '&' doubled so that
// it shows as written.
std::string MenuLine(int place, const std::string& path) {
    std::string line = "&" + std::to_string((place + 1) % 10) + " ";
    for (char c : path) {
        if (c == '&') line += '&';
        line += c;
    }
    return line;
}

}  // namespace

// Written through at once: the list must survive a viewer that is killed.
void TViewerWindow::SaveRecentFiles() {
    if (SettingsFileIsReadOnly()) return;
    WriteStringSetting(RecentFilesSetting(RecentFiles).c_str(), kRecentFilesKey);
    WritePrivateProfileString(nullptr, nullptr, nullptr, ProfilePath);
}

void TViewerWindow::LoadRecentFiles() {
    std::string text;
    ReadStringSetting(kRecentFilesKey, text);
    RecentFiles = RecentFilesFromSetting(text);
}

void TViewerWindow::NoteRecentFile(const std::string& name, int16_t format) {
    // The converter keeps no history of the files it is given.
    if (SettingsFileIsReadOnly()) return;
    std::string path = AbsolutePath(name);
    RecentFiles = WithRecentFile(RecentFiles, path);
    SaveRecentFiles();
    const FormatRow* row = FormatRowOf(format);
    std::string xbel = RecentlyUsedPath();
    // A malformed or unwritable desktop list is the desktop's business; the
    // picture itself was opened or saved.
    if (!xbel.empty()) RecordInRecentlyUsed(xbel, path, MimeTypeOf(row ? row->MimeTypes : nullptr, path), std::time(nullptr));
    ShowRecentFiles();
}

void TViewerWindow::ShowRecentFiles() {
    Menu* bar = GetMenu();
    Menu* file = bar ? bar->SubMenu(0) : nullptr;
    if (!file) return;
    for (MenuItem& item : file->Items) {
        if (!item.Popup || item.Text != kRecentMenuText) continue;
        std::vector<MenuItem> lines;
        for (size_t k = 0; k < RecentFiles.size(); ++k) {
            MenuItem line;
            line.Text = MenuLine(int(k), RecentFiles[k]);
            line.Id = CmRecentFile0 + int(k);
            lines.push_back(line);
        }
        if (lines.empty()) {
            MenuItem none;
            none.Text = "(none)";
            none.Id = CmRecentNone;
            none.Grayed = true;
            lines.push_back(none);
        }
        item.Popup->Items = std::move(lines);
        DrawMenuBar();
        return;
    }
}

// As Open does, with the name already chosen. A file that is gone is said
// to be gone and leaves the list.
void TViewerWindow::CMRecentFile(int place) {
    if (place < 0 || place >= int(RecentFiles.size())) return;
    std::string path = RecentFiles[size_t(place)];
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        ErrorBox(this, "The file '%s' is no longer there.", path.c_str());
        RecentFiles = WithoutRecentFile(RecentFiles, path);
        SaveRecentFiles();
        ShowRecentFiles();
        return;
    }
    if (!AskToSaveChanges()) return;
    if (LoadFile(path)) {
        NoteRecentFile(path, OpenFormat);
        PostMessage(this, WM_PRELOADFOLDER, 0, 0);
    }
}

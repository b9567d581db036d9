// The File commands Open, Save, Save as and Delete: the common dialogs, the
// routing of a file to its reader by its first bytes and to its writer by its
// extension, the file members that name the picture afterwards, and the
// deletion of the file last loaded or saved.
//
// Paths are host paths. Every path the window keeps is absolute, because
// opening a file makes its directory the current one.
//
// Save writes FilePath in FileFormat only while that pair belongs together:
// while FilePath is also the file last opened or saved (LastFilePath).
// After a Save as in GIF format the window stays named after the previous
// file although the last file saved is the GIF file, and after a paste the
// window is named after the clipboard; in both states Save asks for a name
// as Save as does, rather than write one file's name with another file's
// format or write over the last file with a picture it never held.
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"
#include "core/trash.h"
#include "formats/registry.h"
#include "shell/command_frame.h"
#include "shell/file_dialogs.h"
#include "shell/viewer_window.h"

using namespace plat;

static bool ChooseFile(bool save, TWindow* owner, std::string& file, const std::string& title,
                       const std::vector<FileFilter>* filters, int16_t* filterIndex, std::string* fileTitle,
                       const std::string& initialDirectory, int shownFirst) {
    FileDialogRequest r;
    r.Owner = owner;
    r.Title = title;
    if (filters) r.Filters = *filters;
    r.FilterIndex = filterIndex ? *filterIndex : (filters ? 1 : 0);
    r.ShownFirst = shownFirst;
    r.InitialDir = initialDirectory;
    r.FileName = initialDirectory.empty() ? file : FileNamePart(file);
    r.FileMustExist = !save;
    r.PathMustExist = true;
    r.OverwritePrompt = save;
    bool ok = save ? GetSaveFileName(r) : GetOpenFileName(r);
    if (!ok || r.FileName.empty()) return false;
    file = AbsolutePath(r.FileName, initialDirectory);
    if (fileTitle) *fileTitle = GetFileTitle(file);
    if (filterIndex) {
        // A dialog that answers with an index outside the list keeps the old one.
        int count = filters ? int(filters->size()) : 0;
        if (r.FilterIndex >= 1 && r.FilterIndex <= count) *filterIndex = int16_t(r.FilterIndex);
    }
    return true;
}

bool ChooseOpenFile(TWindow* owner, std::string& file, const std::string& title,
                    const std::vector<FileFilter>* filters, int16_t* filterIndex, std::string* fileTitle,
                    const std::string& initialDirectory, int shownFirst) {
    return ChooseFile(false, owner, file, title, filters, filterIndex, fileTitle, initialDirectory, shownFirst);
}

bool ChooseSaveFile(TWindow* owner, std::string& file, const std::string& title,
                    const std::vector<FileFilter>* filters, int16_t* filterIndex, std::string* fileTitle,
                    const std::string& initialDirectory) {
    return ChooseFile(true, owner, file, title, filters, filterIndex, fileTitle, initialDirectory, 0);
}

void TViewerWindow::EnterFileDirectory(const std::string& path) {
    std::string parent = DirectoryPart(path);
    std::string directory = AbsolutePath(parent.empty() ? std::string(".") : parent);
    // A directory keeps no trailing separator, except the root itself.
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    LastDirectory = directory;
    if (chdir(LastDirectory.c_str()) != 0) {
        // The directory may be gone; the next dialog then starts wherever
        // the system puts it.
    }
}

void TViewerWindow::TakeLoadedFile(const std::string& path) {
    FileFormat = OpenFormat;
    FilePath = path;
    EnterFileDirectory(FilePath);
    LastFilePath = FilePath;
    BrowseFailedAt.clear();
    FolderPlaceOf = PendingFolderPlace.empty() ? std::string() : FilePath;
    FolderPlace = PendingFolderPlace;
    // The picture is the window's from here on, so that turning it upright
    // and fitting it to the screen (both of which replace its block) work
    // on it before the window is fitted around it.
    HasImage = 1;
    ShownPage = RequestedPage;
    StartAnimation(path);
    StartHistory();
    ApplyCameraOrientation();
    ApplyFitOnLoad();
}

// The name box starts empty: a pattern in it hides every file the pattern
// does not name. The dialog preselects the filter last chosen, "All
// pictures" at first; after a format's filter, the format last opened.
void TViewerWindow::CMFileOpen() {
    std::string path;
    std::string title = FileTitle;
    int16_t index = OpenFilterChoice ? OpenFilterChoice : OpenFormat;
    if (!ChooseOpenFile(this, path, "Open File", &OpenFilters(), &index, &title, LastDirectory,
                        OpenFiltersShownFirst))
        return;
    int16_t chosen = FormatOfOpenFilter(index);
    OpenFilterChoice = chosen ? 0 : index;
    if (chosen) OpenFormat = chosen;
    if (!AskToSaveChanges()) return;

    HasSelection = 0;
    TCommandFrame frame(*this, "LOAD_MENU", TCommandFrame::ShowTitle | TCommandFrame::RefitView | TCommandFrame::EndOperation);
    frame.ShowFileTitle(title);   // progress titles name the file being read
    EnterFileDirectory(path);
    // A file too short to tell goes to the chosen filter's reader, or with
    // an "All ..." filter to the reader its name suggests.
    int16_t format = DetectFileFormat(path, chosen ? OpenFormat : FormatFromName(path));
    if (format == FormatUnreadable) {
        ReportUnreadableFile(path);
        return;
    }
    OpenFormat = format;

    History.Clear();   // the reader lets the old picture go
    if (ReadImageFile(OpenFormat, path)) {
        TakeLoadedFile(path);
        frame.KeepFileTitle();
        NoteRecentFile(path, OpenFormat);
        PostMessage(this, WM_PRELOADFOLDER, 0, 0);
    }
}

void TViewerWindow::CMFileSaveAs() {
    if (HasImage != 1) return;   // the command is grayed without a picture
    // The name box starts with the picture's name, ready to be changed.
    std::string path = FileTitle;
    std::string title = FileTitle;
    int16_t index = SaveFormat;
    if (!ChooseSaveFile(this, path, "Save File as", &SaveFilters(), &index, &title, LastDirectory)) return;
    // With "All files" the extension alone decides, the last format serving
    // a name without one.
    if (FormatOfSaveFilter(index)) SaveFormat = index;

    // Saving changes neither the current directory nor LastDirectory.
    TCommandFrame frame(*this, "SAVE_MENU", TCommandFrame::ShowTitle | TCommandFrame::EndOperation);
    frame.ShowFileTitle(title);
    SaveFormat = FormatFromExtension(path, SaveFormat);

    if (WriteImageFile(SaveFormat, path)) {
        MarkSaved();
        NoteRecentFile(path, SaveFormat);
        LastFilePath = path;
        // A GIF copy of the picture does not rename the window.
        if (!FormatRowOf(SaveFormat)->WritesCopy) {
            FilePath = path;
            frame.KeepFileTitle();
        }
        FileFormat = SaveFormat;
    }
}

void TViewerWindow::CMFileSave() {
    // A file of a format that is only read is saved under a name and a
    // format the user chooses.
    if (LastFilePath.empty() || FilePath != LastFilePath || !IsWritableFormat(FileFormat)) {
        CMFileSaveAs();
        return;
    }
    if (HasImage != 1) return;
    TCommandFrame frame(*this, "SAVE_MENU", TCommandFrame::ShowTitle | TCommandFrame::EndOperation);
    // The writer reports any failure itself.
    if (WriteImageFile(FileFormat, FilePath)) {
        MarkSaved();
        NoteRecentFile(FilePath, FileFormat);
    }
}

// The file goes to the desktop's trash, where the user can get it back; the
// question keeps its words, since the file does leave its folder. The
// picture stays and the window keeps the name, so Save can write it again.
void TViewerWindow::CMDeleteFile() {
    if (LastFilePath.empty()) return;
    if (!ConfirmBox(this, "Are you sure you want to delete file:\n%s ?", LastFilePath.c_str())) return;
    DeleteResult r = MoveFileToTrash(LastFilePath);
    if (r.Outcome != DeleteOutcome::Failed) return;
    switch (r.Error) {
    case ENOENT:
    case ENOTDIR:
        ErrorBox(this, "%s", "Path or filename not found when trying to delete file.");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        ErrorBox(this, "%s", "Permission denied error when trying to delete file.");
        break;
    default:
        break;   // any other failure is not reported
    }
}

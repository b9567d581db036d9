// LoadFile: loads a file named by a drop batch or by the command line, as
// Open does but without a dialog. The file's first bytes choose the reader;
// the name's extension only serves a file too short to tell.
#include <strings.h>

#include "formats/file_commands.h"
#include "formats/registry.h"
#include "shell/viewer_window.h"

using namespace plat;

// The reader to try when the first bytes cannot be read: by the extension,
// any other extension (or none) going to the TARGA reader.
static int16_t FormatFromName(const std::string& path) {
    std::string name = GetFileTitle(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return FormatTarga;
    const char* ext = name.c_str() + dot;
    if (strcasecmp(ext, ".jpg") == 0) return FormatJpeg;
    if (strcasecmp(ext, ".bmp") == 0 || strcasecmp(ext, ".dib") == 0) return FormatWindowsBmp;
    if (strcasecmp(ext, ".gif") == 0) return FormatGif;
    return FormatTarga;
}

int16_t TViewerWindow::LoadFile(const std::string& name) {
    // Reading makes the file's directory the current one, so a relative name
    // is resolved once, before anything else uses it.
    std::string path = AbsolutePath(name);
    int16_t keptKind = OperationKind;
    WaitCursor();
    if (!DropActive) AssignMenu("LOAD_MENU");
    HasSelection = 0;
    FileTitle = GetFileTitle(path);
    OpenFormat = DetectFileFormat(path, FormatFromName(path));
    EnterFileDirectory(path);

    int16_t loaded = ReadImageFile(OpenFormat, path);
    SetOperation(keptKind);   // a batch keeps its own state across its loads

    if (loaded) TakeLoadedFile(path);
    if (!DropActive) RestoreMainMenu();
    UpdateTitle();
    ArrowCursor();
    if (!DropActive) FitView();
    return loaded;
}

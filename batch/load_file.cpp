// LoadFile: loads a file named by a drop batch or by the command line, as
// Open does but without a dialog. The file's first bytes choose the reader;
// the name's extension only serves a file too short to tell.
#include "batch/preload.h"
#include "batch/read_ahead.h"
#include "core/paths.h"
#include "formats/registry.h"
#include "shell/command_frame.h"
#include "shell/viewer_window.h"

using namespace plat;

int16_t TViewerWindow::LoadFile(const std::string& name) {
    // Reading makes the file's directory the current one, so a relative name
    // is resolved once, before anything else uses it.
    std::string path = AbsolutePath(name);
    int16_t keptKind = OperationKind;
    // A batch keeps its own menu and window between its loads; a picture
    // already read ahead is taken at once, with no time for a busy menu.
    const bool busy = !DropActive && !PreloadReady(path);
    TCommandFrame frame(*this, busy ? "LOAD_MENU" : nullptr,
                        TCommandFrame::ShowTitle | (DropActive ? 0u : unsigned(TCommandFrame::RefitView)));
    HasSelection = 0;
    FileTitle = GetFileTitle(path);
    EnterFileDirectory(path);
    int16_t format = DetectFileFormat(path, FormatFromName(path));
    if (format == FormatUnreadable) {
        ReportUnreadableFile(path);
        return 0;
    }
    OpenFormat = format;

    int16_t loaded = 0;
    History.Clear();   // the reader lets the old picture go
    // A page turned is read anew: what was read ahead is the first page.
    const bool early = RequestedPage == 0 &&
                       (TakeReadAhead(*this, path, OpenFormat, loaded) || TakePreload(*this, path, OpenFormat, loaded));
    if (!early) loaded = ReadImageFile(OpenFormat, path);
    SetOperation(keptKind);   // a batch keeps its own state across its loads

    if (loaded) TakeLoadedFile(path);
    return loaded;
}

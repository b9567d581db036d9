#include "shell/dialogs/memory_options.h"

#include <climits>
#include <string>

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int { kMainMemory = 181, kTemporaryFiles = 182, kDirectory = 183 };
// A folder is a host path: the box takes as much as a path may hold.
constexpr int kDirectoryChars = PATH_MAX - 1;
}  // namespace

TMemoryOptions::TMemoryOptions(TViewerWindow* parent)
    : TDialog(parent, "TMemoryOptions"),
      window_(parent),
      mainMemory_(this, kMainMemory),
      temporaryFiles_(this, kTemporaryFiles),
      directory_(this, kDirectory, kDirectoryChars) {
    OnControl(kMainMemory, [this](int) {
        mainMemory_.Check();
        temporaryFiles_.Uncheck();
        directory_.EnableWindow(false);
    });
    OnControl(kTemporaryFiles, [this](int) {
        temporaryFiles_.Check();
        mainMemory_.Uncheck();
        directory_.EnableWindow(true);
    });
}

void TMemoryOptions::SetupWindow() {
    if (!ControlsCreated(*this, {&mainMemory_, &temporaryFiles_, &directory_})) return;
    mainMemory_.SetCheck(window_->UseTmpFiles == 0 ? BF_CHECKED : BF_UNCHECKED);
    temporaryFiles_.SetCheck(window_->UseTmpFiles != 0 ? BF_CHECKED : BF_UNCHECKED);
    directory_.SetText(window_->TmpPath);
    directory_.EnableWindow(window_->UseTmpFiles != 0);
}

void TMemoryOptions::Ok() {
    window_->UseTmpFiles = temporaryFiles_.GetCheck() == BF_CHECKED ? 1 : 0;
    // The folder is read whichever button is marked, so what was typed is
    // kept for the next time temporary files are chosen.
    std::string path = directory_.GetText();
    if (path.empty()) path = "./";
    else if (path.back() != '/') path += '/';
    window_->TmpPath = path;
    CloseWindow(IDOK);
}

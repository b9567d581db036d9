// Handlers whose subsystem has not landed yet. Each group moves to its own
// file when its subsystem is built; the group is then deleted here.
#include "shell/viewer_window.h"

using namespace plat;

// ---- batches (batch/) ----
int64_t TViewerWindow::WMDropFiles(uint64_t, int64_t) { return 0; }

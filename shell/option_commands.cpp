// The Options menu's dialogs. Each shows the current settings and writes
// them back only on Ok; none of them saves the settings file.
#include "shell/dialogs/jpeg_options.h"
#include "shell/dialogs/memory_options.h"
#include "shell/dialogs/printer_options.h"
#include "shell/dialogs/slideshow_options.h"
#include "shell/viewer_window.h"

using namespace plat;

void TViewerWindow::CMJpegOptions() {
    TJpegOptions dialog(this);
    GetApplication()->ExecDialog(&dialog);
}

void TViewerWindow::CMSlideshowOptions() {
    TSlideShowOptions dialog(this);
    GetApplication()->ExecDialog(&dialog);
}

void TViewerWindow::CMPrinterOptions() {
    TPrinterOptions dialog(this);
    GetApplication()->ExecDialog(&dialog);
}

void TViewerWindow::CMMemoryOptions() {
    TMemoryOptions dialog(this);
    GetApplication()->ExecDialog(&dialog);
}

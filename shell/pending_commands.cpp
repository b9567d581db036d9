// Handlers whose subsystem has not landed yet. Each group moves to its own
// file when its subsystem is built; the group is then deleted here.
#include "shell/viewer_window.h"

using namespace plat;

// ---- geometry and colour operations (ops/) ----
int16_t TViewerWindow::RotateImage(int16_t) { return 0; }
void TViewerWindow::CMCrop() {}
void TViewerWindow::CMResize() {}
void TViewerWindow::CMFlipHorizontal() {}
void TViewerWindow::CMFlipVertical() {}
void TViewerWindow::CMRotateClockwise() {}
void TViewerWindow::CMRotateCounterClockwise() {}
void TViewerWindow::CMGrayScale() {}
void TViewerWindow::CMNegative() {}
void TViewerWindow::CMHSVAdjust() {}
void TViewerWindow::CMYCbCrAdjust() {}
void TViewerWindow::CMColorBalance() {}
void TViewerWindow::CMContrastEnhance() {}
void TViewerWindow::CMGammaCorrection() {}
void TViewerWindow::CMInteractiveRGB() {}

// ---- batches and option dialogs (batch/) ----
void TViewerWindow::CMFileDelete() {}
void TViewerWindow::CMJpegOptions() {}
void TViewerWindow::CMSlideshowOptions() {}
void TViewerWindow::CMPrinterOptions() {}
void TViewerWindow::CMMemoryOptions() {}
int64_t TViewerWindow::WMDropFiles(uint64_t, int64_t) { return 0; }

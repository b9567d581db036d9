// Handlers whose subsystem has not landed yet. Each group moves to its own
// file when its subsystem is built; the group is then deleted here.
#include "shell/viewer_window.h"

using namespace plat;

// ---- file commands (formats/file_commands.cpp) ----
void TViewerWindow::CMFileOpen() {}
void TViewerWindow::CMFileSave() {}
void TViewerWindow::CMFileSaveAs() {}
void TViewerWindow::EnterFileDirectory(const std::string&) {}
int16_t TViewerWindow::LoadFile(const std::string&) { return 0; }

// ---- view (shell/view.cpp) ----
void TViewerWindow::Paint(TDC&, bool, PaintStruct&) {}
void TViewerWindow::FitView() {}
void TViewerWindow::ComputeWindowPosition(int16_t, int16_t) {}
void TViewerWindow::SizeWindowToClient(int16_t, int16_t) {}
void TViewerWindow::ApplyFitOnLoad() {}
void TViewerWindow::SetPlacement(int16_t mode) { PosMode = mode; }
void TViewerWindow::UpdateTitle() {}
void TViewerWindow::CMAutoResize() { AutoResize = !AutoResize; }
void TViewerWindow::CMShowScrollBars() { ShowSBars = !ShowSBars; ActiveScroller = ShowSBars ? Scroller : PlainScroller; }
void TViewerWindow::CMPlaceSame() { PosMode = 0; }
void TViewerWindow::KeyboardScroll(int) {}
int64_t TViewerWindow::WMSize(uint64_t, int64_t) { return 0; }
void TViewerScroller::ScrollTo(long x, long y) { TScroller::ScrollTo(x, y); }

// ---- selection and cursor (shell/selection.cpp) ----
void TViewerWindow::ArrowCursor() { CursorHandle = CursorId::Arrow; SetCursor(CursorHandle); }
void TViewerWindow::WaitCursor() { CursorHandle = CursorId::Wait; SetCursor(CursorHandle); }
void TViewerWindow::DrawSelection() {}
void TViewerWindow::DrawSelectionClipped(int32_t, int32_t, int32_t, int32_t) {}
void TViewerWindow::ClientToImage(int32_t&, int32_t&) {}
void TViewerWindow::AutoScrollTick() {}
void TViewerWindow::DragSelectionTo(int16_t, int16_t) {}
void TViewerWindow::ShowSelectionSize(int32_t, int32_t) {}
void TViewerWindow::StartSlideTimer(uint32_t) {}
void TViewerWindow::StopSlideTimer() {}
int64_t TViewerWindow::WMLButtonDown(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMLButtonUp(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMMouseMove(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMRButtonDown(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMRButtonUp(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMSetCursor(uint64_t w, int64_t l) { return DefaultProcessing(WM_SETCURSOR, w, l); }
int64_t TViewerWindow::WMTimer(uint64_t, int64_t) { return 0; }

// ---- palette and system colours (shell/palette.cpp) ----
void TViewerWindow::SaveSysColors() {}
void TViewerWindow::RestoreSysColors() {}
void TViewerWindow::ReplaceSysColors() {}
void TViewerWindow::TakeSystemPalette() {}
void TViewerWindow::ReleaseSystemPalette() {}
void TViewerWindow::SetUseSysColors(int16_t mode) { UseSysColors = mode; }
int16_t TViewerWindow::RealizeImagePalette() { return 1; }
int64_t TViewerWindow::WMActivate(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMQueryNewPalette(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMPaletteChanged(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMPaletteIsChanging(uint64_t, int64_t) { return 0; }
int64_t TViewerWindow::WMSysColorChange(uint64_t, int64_t) { return 0; }

// ---- geometry and colour operations (ops/) ----
int16_t TViewerWindow::ResizeImage(int32_t, int32_t) { return 0; }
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

// ---- batches, printing, clipboard, option dialogs (batch/) ----
void TViewerWindow::CMFileDelete() {}
void TViewerWindow::CMPrint() {}
void TViewerWindow::CMPrinterSetup() {}
void TViewerWindow::CMEditCut() {}
void TViewerWindow::CMEditCopy() {}
void TViewerWindow::CMEditPaste() {}
void TViewerWindow::CMEditDelete() {}
void TViewerWindow::CMJpegOptions() {}
void TViewerWindow::CMSlideshowOptions() {}
void TViewerWindow::CMPrinterOptions() {}
void TViewerWindow::CMMemoryOptions() {}
int64_t TViewerWindow::WMDropFiles(uint64_t, int64_t) { return 0; }

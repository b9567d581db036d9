// Printing: the Print and Printer setup commands and the printer drop
// batch. A picture prints as one job of one page, at the top-left corner of
// the printable area, stretched by the printer to a size computed from the
// picture's size, the printer's pixel aspect, the two print percentages and
// the optional fit to the page. The chosen printer and its settings stay in
// PrintSetup for the life of the window; its context exists only from the
// Print dialog to the end of the job or the batch.
#include "batch/printing.h"

#include <algorithm>
#include <cmath>

#include "shell/viewer_window.h"

using namespace plat;

namespace {

constexpr uint32_t kPrintFlags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIES;
constexpr uint32_t kSetupFlags = PD_PRINTSETUP | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIES;
static_assert(kPrintFlags == 0x4010C && kSetupFlags == 0x4004C);

// The sizes are 32-bit; the products on the way are taken in 64 bits so that
// a very wide picture on a fine printer cannot overflow, and the result is
// held to 32 bits (where it is far beyond any page and asks the overflow
// question).
int32_t Held(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// x + 0.5 truncated toward zero.
double Nearest(double x) { return std::clamp(std::trunc(x + 0.5), double(INT32_MIN), double(INT32_MAX)); }

}  // namespace

void FitToPage(int32_t& width, int32_t& height, int32_t pageWidth, int32_t pageHeight) {
    if (width <= 0 || height <= 0) return;
    const double w = width, h = height, pw = pageWidth, ph = pageHeight;
    const double a = Nearest(w * ph / h);   // the width that gives height ph
    const double b = Nearest(h * pw / w);   // the height that gives width pw
    // The side that follows from the rounded other side may round past the
    // page (a picture much wider than tall: 3000 x 100 on a page 800 wide
    // gives a height of 27 and so a width of 810); a fit never overflows.
    if (pw < a) {
        height = int32_t(b);
        width = int32_t(std::min(Nearest(b * w / h), pw));
    } else if (ph < b) {
        width = int32_t(a);
        height = int32_t(std::min(Nearest(a * h / w), ph));
    } else {
        width = int32_t(a);
        height = int32_t(b);
    }
}

void TViewerWindow::ComputePrintSize() {
    TPrinterDC& dc = *PrintSetup.hDC;
    int64_t aspectX = dc.GetDeviceCaps(ASPECTX);
    int64_t aspectY = dc.GetDeviceCaps(ASPECTY);
    // A driver that reports no aspect has square pixels as far as we know.
    if (aspectX <= 0 || aspectY <= 0) aspectX = aspectY = 1;
    PageWidth = dc.GetDeviceCaps(HORZRES);
    PageHeight = dc.GetDeviceCaps(VERTRES);
    PrintWidth = Held(int64_t(ImageWidth) * aspectY / aspectX);
    PrintHeight = Held(int64_t(ImageHeight) * aspectX / aspectY);
    PrintWidth = Held(int64_t(PrintWidth) * PercentColsPrint / 100);
    PrintHeight = Held(int64_t(PrintHeight) * PercentLinsPrint / 100);
    if (FitToPrinterPage != 0 && PrintWidth > 0 && PrintHeight > 0) FitToPage(PrintWidth, PrintHeight, PageWidth, PageHeight);
}

int16_t TViewerWindow::PrintImage() {
    TPrinterDC* dc = PrintSetup.hDC.get();
    if (!dc) {
        ErrorBox(this, "Printing error !");
        return 0;
    }
    if (!(dc->GetDeviceCaps(RASTERCAPS) & RC_STRETCHDIB)) {
        ErrorBox(this, "%s", "Printer does not support StretchDIBits");
        return 0;
    }
    ComputePrintSize();
    if (PrintWidth == 0 || PrintHeight == 0) {
        if (ConfirmBox(this, "Image will be printed with one 0 dimension, skip ?")) return 1;
    }
    if (PageWidth < PrintWidth || PageHeight < PrintHeight) {
        if (ConfirmBox(this, "%s", "Image will overflow printer page dimensions, skip ?")) return 1;
    }

    WaitCursor();
    // No escape is sent after one that failed.
    bool printed = dc->StartDoc(FileTitle) > 0;
    if (printed) {
        dc->StretchDIBits(0, 0, PrintWidth, PrintHeight, 0, 0, ImageWidth, ImageHeight, ImageBits, &ImageHeader,
                          DIB_RGB_COLORS);
        printed = dc->NewFrame() > 0;
        if (printed) printed = dc->EndDoc() > 0;
    }
    ArrowCursor();
    if (!printed) {
        ErrorBox(this, "Printing error !");
        return 0;
    }
    return 1;
}

void TViewerWindow::CMPrint() {
    if (HasImage != 1) return;   // the command is grayed without a picture
    PrintSetup.Flags = kPrintFlags;
    if (PrintDlg(PrintSetup)) PrintImage();
    PrintSetup.hDC.reset();
}

void TViewerWindow::CMPrinterSetup() {
    PrintSetup.Flags = kSetupFlags;
    PrintDlg(PrintSetup);
}

void TViewerWindow::PrintDrop(HDROP drop) {
    // True-colour files load and print with 24 bits per pixel.
    const int16_t keptRead8Bit = Read8Bit;
    Read8Bit = 0;
    PrintSetup.Flags = kPrintFlags;
    if (!PrintDlg(PrintSetup)) {
        PrintSetup.hDC.reset();
        Read8Bit = keptRead8Bit;
        return;
    }
    // Every file goes to the one printer chosen, each as a job of its own.
    for (uint32_t i = 0; i < DropCount && DropStopped == 0; ++i) {
        ShowBusyMenu("LOAD_MENU");
        std::string name;
        DragQueryFile(drop, i, &name);
        if (!LoadFile(name)) continue;
        if (DropStopped == 1) break;
        ShowBusyMenu("PRINT_MENU");
        if (PrintImage() == 0) DropStopped = 1;
        if (Cancelled == 1) DropStopped = 1;
    }
    PrintSetup.hDC.reset();
    Read8Bit = keptRead8Bit;
    UpdateTitle();
    SetOperation(OpIdle);
}

// The simulated printers: the print dialogs answer from a script, and a
// printer's context renders its pages into surfaces through the software
// GDI, so that tests read a printout pixel by pixel.
#include "platform/headless/headless.h"

namespace plat {

namespace {

// The printer a record has chosen.
class HeadlessSetup : public PrinterSetup {
public:
    explicit HeadlessSetup(const HeadlessPrinter& p) : Printer(p) {}
    HeadlessPrinter Printer;
};

class HeadlessPrinterDC : public TPrinterDC {
public:
    HeadlessPrinterDC(HeadlessBackend& backend, const HeadlessPrinter& printer) : backend_(backend), printer_(printer) {}

    int GetDeviceCaps(int index) override {
        switch (index) {
        case RASTERCAPS: return printer_.StretchDib ? RC_STRETCHDIB : 0;
        case ASPECTX: return printer_.AspectX;
        case ASPECTY: return printer_.AspectY;
        case HORZRES: return printer_.PageWidth;
        case VERTRES: return printer_.PageHeight;
        default: return 0;
        }
    }

    int StartDoc(const std::string& docName) override {
        if (printer_.FailStartDoc) return -1;
        HeadlessPrintJob job;
        job.DocName = docName;
        job.Printer = printer_.Name;
        backend_.PrintJobs.push_back(std::move(job));
        job_ = backend_.PrintJobs.size();
        OpenPage();
        return 1;
    }

    int NewFrame() override {
        if (!job_ || printer_.FailNewFrame) return -1;
        pageOpen_ = false;
        return 1;
    }

    int EndDoc() override {
        if (!job_ || printer_.FailEndDoc) return -1;
        Job().Ended = true;
        job_ = 0;
        return 1;
    }

    int StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc, int32_t wSrc,
                      int32_t hSrc, const uint8_t* bits, const BITMAPINFOHEADER* info, int usage) override {
        if (!job_) return 0;
        if (!pageOpen_) OpenPage();
        Surface& page = Job().Pages.back();
        TDC dc(page, page.Bounds());
        return dc.StretchDIBits(x, y, w, h, xSrc, ySrc, wSrc, hSrc, bits, info, usage);
    }

private:
    // The job lives in the backend's record, which may grow while this
    // context exists; it is found again by its place.
    HeadlessPrintJob& Job() { return backend_.PrintJobs[job_ - 1]; }
    void OpenPage() {
        Surface page;
        page.Resize(printer_.PageWidth, printer_.PageHeight, MakeColor(255, 255, 255));
        Job().Pages.push_back(std::move(page));
        pageOpen_ = true;
    }

    HeadlessBackend& backend_;
    HeadlessPrinter printer_;
    size_t job_ = 0;   // 1-based place of the open job in PrintJobs; 0 for none
    bool pageOpen_ = false;
};

}  // namespace

bool HeadlessBackend::PrintDialog(PRINTDLG& pd) {
    PrintDialogs.push_back(pd.Flags);
    if (!pd.hDevMode) pd.hDevMode = std::make_unique<HeadlessSetup>(Printer);
    auto& setup = static_cast<HeadlessSetup&>(*pd.hDevMode);
    // The dialog works on a copy: a cancelled dialog changes nothing.
    HeadlessPrinter chosen = setup.Printer;
    if (!PrintDialogScript || !PrintDialogScript(pd, chosen)) return false;
    setup.Printer = chosen;
    if ((pd.Flags & PD_RETURNDC) && !(pd.Flags & PD_PRINTSETUP))
        pd.hDC = std::make_unique<HeadlessPrinterDC>(*this, chosen);
    return true;
}

}  // namespace plat

// Printing on QPrinter: the desktop's printers (through CUPS) and printing
// to a PDF file. Both commands show QPrintDialog, which chooses the printer
// and, through its Properties, the paper, orientation and margins; the
// setup dialog is the same dialog confirming with OK instead of Print
// (Qt's page setup dialog cannot choose a printer). The QPrinter lives in
// the record, so a choice lasts until the program ends.
//
// A printer context maps the window system's escapes onto a QPainter on the
// printer: STARTDOC begins it, NEWFRAME ends the page, ENDDOC ends it and so
// sends the job. Device pixels are the printer's resolution, which is set to
// 300 dots per inch; HORZRES and VERTRES are the printable area in them, the
// painter's origin is its top-left corner, and the aspect is 1 : 1.
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <cmath>

#include "platform/printer.h"
#include "platform/qt/qt_internal.h"

namespace plat {
namespace qtb {

namespace {

constexpr int kResolution = 300;

class QtPrinterSetup : public PrinterSetup {
public:
    QtPrinterSetup() : Printer(QPrinter::HighResolution) { Printer.setResolution(kResolution); }
    QPrinter Printer;
};

// "pictures.pdf" becomes "pictures-2.pdf" for the second job of a batch, so
// that every picture of a batch printed to a file is kept.
QString NumberedFile(const QString& path, int job) {
    QFileInfo info(path);
    QString suffix = info.suffix();
    QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return stem + QStringLiteral("-%1").arg(job) + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

class QtPrinterDC : public TPrinterDC {
public:
    explicit QtPrinterDC(QPrinter& printer) : printer_(printer), outputFile_(printer.outputFileName()) {}
    ~QtPrinterDC() override {
        // A job whose page or end failed is not sent half-done.
        if (painter_ && painter_->isActive()) {
            printer_.abort();
            painter_->end();
        }
        if (jobs_ > 1) printer_.setOutputFileName(outputFile_);
    }

    int GetDeviceCaps(int index) override {
        const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
        switch (index) {
        case RASTERCAPS: return RC_STRETCHDIB;
        case ASPECTX:
        case ASPECTY: return printer_.resolution();
        case HORZRES: return int(std::floor(page.width()));
        case VERTRES: return int(std::floor(page.height()));
        default: return 0;
        }
    }

    int StartDoc(const std::string& docName) override {
        if (painter_) return -1;
        printer_.setDocName(FromStd(docName));
        if (!outputFile_.isEmpty()) printer_.setOutputFileName(jobs_ == 0 ? outputFile_ : NumberedFile(outputFile_, jobs_ + 1));
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(&printer_)) return -1;
        // The picture goes to the printer (or the PDF file) as it is, never
        // recompressed with JPEG's losses.
        painter->setRenderHint(QPainter::LosslessImageRendering);
        painter_ = std::move(painter);
        pageEnded_ = false;
        ++jobs_;
        return 1;
    }

    int NewFrame() override {
        if (!painter_) return -1;
        pageEnded_ = true;
        return 1;
    }

    int EndDoc() override {
        if (!painter_) return -1;
        bool ok = painter_->end();
        painter_.reset();
        return ok ? 1 : -1;
    }

    int StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc, int32_t wSrc,
                      int32_t hSrc, const uint8_t* bits, const BITMAPINFOHEADER* info, int usage) override {
        if (!painter_ || usage != DIB_RGB_COLORS || !info || w <= 0 || h <= 0 || wSrc <= 0 || hSrc <= 0) return 0;
        // Drawing after the end of a page starts the next one.
        if (pageEnded_ && !printer_.newPage()) return 0;
        pageEnded_ = false;
        const uint64_t rowBytes = (uint64_t(uint32_t(info->biWidth)) * info->biBitCount + 31) / 32 * 4;
        QImage image = ImageFromDib(info, bits, size_t(rowBytes * uint64_t(uint32_t(std::max(info->biHeight, 0)))));
        if (image.isNull()) return 0;
        // The source rectangle counts its rows from the bottom of the DIB.
        const QRectF source(xSrc, double(image.height()) - ySrc - hSrc, wSrc, hSrc);
        painter_->drawImage(QRectF(x, y, w, h), image, source);
        return hSrc;
    }

private:
    QPrinter& printer_;
    QString outputFile_;
    std::unique_ptr<QPainter> painter_;
    bool pageEnded_ = false;
    int jobs_ = 0;
};

}  // namespace

QPrinter& PrinterFor(PRINTDLG& pd) {
    if (!pd.hDevMode) pd.hDevMode = std::make_unique<QtPrinterSetup>();
    return static_cast<QtPrinterSetup&>(*pd.hDevMode).Printer;
}

bool QtBackend::PrintDialog(PRINTDLG& pd) {
    QPrinter& printer = PrinterFor(pd);
    const bool setup = (pd.Flags & PD_PRINTSETUP) != 0;
    QPrintDialog dialog(&printer, OwnerWidget(pd.hwndOwner));
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize;
    if (!(pd.Flags & PD_NOPAGENUMS)) options |= QAbstractPrintDialog::PrintPageRange;
    if (!(pd.Flags & PD_NOSELECTION)) options |= QAbstractPrintDialog::PrintSelection;
    if (pd.Flags & PD_USEDEVMODECOPIES) options |= QAbstractPrintDialog::PrintCollateCopies;
    dialog.setOptions(options);
    if (setup) {
        dialog.setWindowTitle(QStringLiteral("Printer setup"));
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    }
    const int answer = dialog.exec();
    GiveKeyboardBack(dialog.parentWidget());
    if (answer != QDialog::Accepted) return false;
    if ((pd.Flags & PD_RETURNDC) && !setup) pd.hDC = std::make_unique<QtPrinterDC>(printer);
    return true;
}

}  // namespace qtb
}  // namespace plat

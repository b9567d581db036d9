// Printers: the common Print and Print Setup dialogs, and the device context
// of the printer they choose. A printer context has a printable area in
// device pixels and a pixel aspect, and prints documents of pages on which a
// DIB is stretched to a rectangle; the origin is the top-left corner of the
// printable area. The Qt backend prints through the desktop's printers (and
// to PDF files); the headless backend renders its pages into surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/types.h"

namespace plat {

class TWindow;

// Flags of the print dialog record.
enum : uint32_t {
    PD_NOSELECTION = 0x00000004,
    PD_NOPAGENUMS = 0x00000008,
    PD_PRINTSETUP = 0x00000040,
    PD_RETURNDC = 0x00000100,
    PD_USEDEVMODECOPIES = 0x00040000,
};

// The chosen printer and its settings (the window system's device mode and
// device names in one): made by the first dialog, handed back to every later
// one, so that a choice lasts until the record goes. Only the backend that
// made it looks inside.
class PrinterSetup {
public:
    virtual ~PrinterSetup() = default;
};

// A device context of a printer. The escapes count as failed when they
// return 0 or less.
class TPrinterDC {
public:
    virtual ~TPrinterDC() = default;
    // RASTERCAPS, ASPECTX, ASPECTY, HORZRES, VERTRES; 0 for the others.
    virtual int GetDeviceCaps(int index) = 0;
    // STARTDOC: starts a job named docName; its first page is open.
    virtual int StartDoc(const std::string& docName) = 0;
    // NEWFRAME: ends the page.
    virtual int NewFrame() = 0;
    // ENDDOC: ends the job and sends it.
    virtual int EndDoc() = 0;
    // As TDC::StretchDIBits, onto the open page.
    virtual int StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xSrc, int32_t ySrc, int32_t wSrc,
                              int32_t hSrc, const uint8_t* bits, const BITMAPINFOHEADER* info, int usage) = 0;
};

// The print dialog record; lives as long as its owner wants the choices
// kept. With PD_RETURNDC a confirmed dialog leaves the printer's context in
// hDC; DeleteDC is resetting it.
struct PRINTDLG {
    uint32_t lStructSize = 0;
    TWindow* hwndOwner = nullptr;
    std::unique_ptr<PrinterSetup> hDevMode;
    std::unique_ptr<TPrinterDC> hDC;
    uint32_t Flags = 0;
};

// The Print dialog, or the Print Setup dialog with PD_PRINTSETUP. True when
// the user confirmed.
bool PrintDlg(PRINTDLG& pd);

}  // namespace plat

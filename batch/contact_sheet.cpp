// The contact sheet batch: every dropped file that loads becomes a
// thumbnail, and the thumbnails, in drop order, make one new 24-bit picture
// (ops/contact_sheet.h has the layout) that is left in the window unsaved,
// named "contact sheet", for Save as. A file that fails to load has been
// reported by its reader and leaves no gap. A cancel stops the loading; the
// files loaded before it still make their sheet.
//
// True-colour files load with 24 bits and without the fit on load, so that
// every thumbnail is shrunk once, by averaging, from the whole picture.
#include "ops/contact_sheet.h"

#include <utility>
#include <vector>

#include "core/paths.h"
#include "shell/viewer_window.h"

using namespace plat;

void TViewerWindow::ContactSheetDrop(HDROP drop) {
    const int32_t cell = ContactCell(ContactCellSize);
    const int16_t keptRead8Bit = Read8Bit, keptFitOnLoad = FitOnLoad;
    Read8Bit = 0;
    FitOnLoad = 0;
    std::vector<PixelBlock> thumbnails;
    bool outOfMemory = false;
    for (uint32_t i = 0; i < DropCount && DropStopped == 0 && !outOfMemory; ++i) {
        ShowBusyMenu("LOAD_MENU");
        std::string name;
        DragQueryFile(drop, i, &name);
        if (!LoadFile(AbsolutePath(name))) continue;
        if (DropStopped == 1) break;   // a picture cut short by the cancel
        PixelBlock thumbnail;
        if (!MakeThumbnail(View(), cell, thumbnail)) {
            outOfMemory = true;
            break;
        }
        thumbnails.push_back(std::move(thumbnail));
    }
    Read8Bit = keptRead8Bit;
    FitOnLoad = keptFitOnLoad;

    ContactSheetLayout layout;
    PixelBlock sheet;
    if (!thumbnails.empty() && !outOfMemory) {
        outOfMemory = !PlanContactSheet(thumbnails.size(), cell, ContactColumns, layout) ||
                      !BuildContactSheet(thumbnails, layout, sheet);
    }
    if (outOfMemory) {
        // The last picture loaded stays, as after any batch.
        ReportOutOfMemory();
    } else if (sheet.Bits) {
        thumbnails.clear();
        SetColorTable(nullptr, 0);
        ImageHeader.biClrUsed = 0;
        const int32_t w = sheet.Width, h = sheet.Height;
        TakeBlock(std::move(sheet));
        SetImageGeometry(w, h, 24);
        // The sheet is no file's picture: it carries no file's metadata.
        Metadata.Clear();
        Origin.Clear();
        HasImage = 1;
        HasSelection = 0;
        StartUnsavedPicture();
        // A name of no file: Save asks for one (shell/file_commands.cpp).
        FilePath = "contact sheet";
        FileTitle = "contact sheet";
        RestoreMainMenu();
        FitView();
    }
    UpdateTitle();
    SetOperation(OpIdle);
}

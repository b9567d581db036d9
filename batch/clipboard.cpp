// The clipboard: Cut, Copy, Paste and Delete. The picture goes to the
// clipboard as a packed DIB (formats/dib.h), with a palette for an 8-bit
// picture, and a DIB on the clipboard becomes the picture. Another program's
// block is trusted in nothing: one it does not hold whole, compressed data
// and depths other than 8 and 24 bits are refused with a message, and the
// picture never holds more than 256 colours or a row that was not in the
// block.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "core/image.h"
#include "formats/dib.h"
#include "resources/command_ids.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

enum ClipboardMessage {
    CantOpen,
    CantGetDib,
    NotEightOr24,
    CantEmpty,
    CantSetDib,
    CantSetPalette,
    CantClose,
    Compressed,
    Damaged,
};

const char* const kMessages[] = {
    "Can't open clipboard.",
    "Can't get clipboard CF_DIB data.",
    "Not a 24-bit or 8-bit bitmap.",
    "Can't empty clipboard.",
    "Can't set clipboard DIB data.",
    "Can't set clipboard PALETTE data.",
    "Error closing clipboard.",
    "Compressed bitmaps not supported.",
    "Clipboard bitmap data is damaged or incomplete.",
};

static_assert(sizeof kMessages / sizeof kMessages[0] == Damaged + 1, "one text per message");

// The picture's palette as the window holds it, for CF_PALETTE.
std::unique_ptr<Palette> CreatePalette(const ImageState::LogPaletteBlock& log) {
    int entries = std::min<int>(log.palNumEntries, 256);
    try {
        auto palette = std::make_unique<Palette>(entries);
        palette->SetEntries(0, entries, log.palPalEntry);
        return palette;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

int16_t TViewerWindow::GetClipboardImage() {
    if (!IsClipboardDibAvailable() || !OpenClipboard(this)) return 0;
    WaitCursor();
    // The current picture goes before anything is read.
    DiscardImage();
    HasSelection = 0;
    std::vector<uint8_t> block;
    if (!GetClipboardDib(block, LargestPicturePixels(MaxMegapixels))) {
        CloseClipboard();
        ArrowCursor();
        ErrorBox(this, kMessages[CantGetDib]);
        return 0;
    }
    DibResult result = UnpackDib(block.data(), block.size(), *this);
    if (result == DibResult::Ok && HasColorTable == 1) RebuildPalette();
    CloseClipboard();
    ArrowCursor();
    switch (result) {
    case DibResult::Ok: return 1;
    case DibResult::NotEightOr24: ErrorBox(this, kMessages[NotEightOr24]); break;
    case DibResult::Compressed: ErrorBox(this, kMessages[Compressed]); break;
    case DibResult::Damaged: ErrorBox(this, kMessages[Damaged]); break;
    case DibResult::OutOfMemory: ReportOutOfMemory(); break;
    }
    return 0;
}

void TViewerWindow::PutClipboardImage() {
    if (!OpenClipboard(this)) {
        ErrorBox(this, kMessages[CantOpen]);
        return;
    }
    WaitCursor();
    DibRegion region;
    const bool part = HasSelection == 1;
    if (part) {
        // A selection reaching beyond the picture (which has since become
        // smaller) is cut back to it, and stays so.
        if (SelRight > ImageWidth - 1) SelRight = ImageWidth - 1;
        if (SelBottom > ImageHeight - 1) SelBottom = ImageHeight - 1;
        // What is copied lies inside the picture whatever the stored corners
        // say (the far corner of a drag under way, a picture made smaller
        // than the selection's left or top).
        int32_t left = std::clamp(std::min(SelLeft, SelRight), 0, ImageWidth - 1);
        int32_t right = std::clamp(std::max(SelLeft, SelRight), 0, ImageWidth - 1);
        int32_t top = std::clamp(std::min(SelTop, SelBottom), 0, ImageHeight - 1);
        int32_t bottom = std::clamp(std::max(SelTop, SelBottom), 0, ImageHeight - 1);
        region = DibRegion{left, top, right - left + 1, bottom - top + 1};
    }

    std::vector<uint8_t> block;
    if (!PackDib(*this, part ? &region : nullptr, block)) {
        CloseClipboard();
        ArrowCursor();
        ReportOutOfMemory();
        return;
    }
    std::unique_ptr<Palette> palette;
    if (HasColorTable == 1) {
        palette = CreatePalette(*LogPalette);
        if (!palette) {
            block = {};
            CloseClipboard();
            ArrowCursor();
            ReportOutOfMemory();
            return;
        }
    }

    if (!EmptyClipboard()) {
        ErrorBox(this, kMessages[CantEmpty]);
    } else {
        if (!SetClipboardDib(std::move(block))) ErrorBox(this, kMessages[CantSetDib]);
        if (palette && !SetClipboardPalette(std::move(palette))) ErrorBox(this, kMessages[CantSetPalette]);
    }
    if (!CloseClipboard()) ErrorBox(this, kMessages[CantClose]);
    ArrowCursor();
}

void TViewerWindow::CMEditCopy() {
    if (HasImage == 1) PutClipboardImage();
}

// The whole picture goes to the clipboard, never the selection; the picture
// is discarded whatever became of the placing. Undo brings it back, as it
// does after Delete.
void TViewerWindow::CMEditCut() {
    if (HasImage != 1) return;
    HasSelection = 0;
    PutClipboardImage();
    PictureState before = TakePicture(PartAll & ~PartNames);
    DiscardImage();
    RecordStep(StepName(CmEditCut), UndoKind::Stored, std::move(before));
    RestoreMainMenu();
    FitView();
    UpdateTitle();
}

void TViewerWindow::CMClearImage() {
    if (HasImage != 1) return;
    HasSelection = 0;
    PictureState before = TakePicture(PartAll & ~PartNames);
    DiscardImage();
    RecordStep(StepName(CmEditDelete), UndoKind::Stored, std::move(before));
    RestoreMainMenu();
    FitView();
    UpdateTitle();
}

// The pasted picture is named after the clipboard; the file last opened or
// saved, its format and the current directory stay as they were, and Save
// asks for a name (shell/file_commands.cpp). The picture is the window's
// before fit on load runs, since resizing works only on the window's
// picture, and before the menu is put back, whose short titles depend on it.
//
// The picture pasted over is kept aside, with its names: a paste that fails
// puts it back, and Undo after one that succeeds does.
void TViewerWindow::CMEditPaste() {
    if (!IsClipboardDibAvailable() || !AskToSaveChanges()) return;
    PictureState before = TakePicture(PartAll);
    if (GetClipboardImage()) {
        FilePath = "clpbrd.bmp";
        FileTitle = "clipbrd.bmp";
        HasImage = 1;
        RecordStep(StepName(CmEditPaste), UndoKind::Stored, std::move(before));
        ApplyFitOnLoad();
        RestoreMainMenu();
    } else {
        // What the failed read left goes, and the old picture is back.
        DiscardImage();
        SwapPictureState(before);
        if (HasColorTable) RebuildPalette();
        RestoreMainMenu();
        InvalidateRect(nullptr, true);
    }
    FitView();
    UpdateTitle();
}

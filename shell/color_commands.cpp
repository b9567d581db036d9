// The colour commands: the one-step grayscale and negative, the adjustment
// run that every colour dialog shares, and the previews those dialogs call.
// The arithmetic is in ops/; here are the questions, the cursor, the backup
// and the view around it.
#include <algorithm>

#include "ops/color_maps.h"
#include "ops/grayscale.h"
#include "ops/hsv.h"
#include "ops/ycbcr.h"
#include "platform/dialog.h"
#include "resources/command_ids.h"
#include "shell/command_frame.h"
#include "shell/dialogs/color_balance.h"
#include "shell/dialogs/contrast_enhance.h"
#include "shell/dialogs/gamma_correction.h"
#include "shell/dialogs/hsv_adjust.h"
#include "shell/dialogs/ycbcr_adjust.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

// The YCbCr tables and the range limit a command needs, built for as long
// as it runs. What was built before (by the YCbCr dialog's command, for the
// previews it runs) is left for its owner to free.
class TYCbCrTables {
public:
    TYCbCrTables(TViewerHost& host, bool inverse) : host_(host) {
        ok_ = Need(ForwardTableBuilt(), BuildForwardTable, ownForward_) &&
              (!inverse || (Need(InverseTablesBuilt(), BuildInverseTables, ownInverse_) &&
                            Need(host_.RangeLimit != nullptr, [this] { return host_.PrepareRangeLimit(); }, ownLimit_)));
        if (!ok_) Release();
    }
    ~TYCbCrTables() { Release(); }
    bool Ok() const { return ok_; }

private:
    template <class Build>
    static bool Need(bool built, Build build, bool& own) {
        if (built) return true;
        own = build() != 0;
        return own;
    }
    void Release() {
        if (ownForward_) FreeForwardTable();
        if (ownInverse_) FreeInverseTables();
        if (ownLimit_) host_.FreeRangeLimit();
        ownForward_ = ownInverse_ = ownLimit_ = false;
    }
    TViewerHost& host_;
    bool ok_ = false, ownForward_ = false, ownInverse_ = false, ownLimit_ = false;
};

}  // namespace

// ---- Grayscale and negative ---------------------------------------------------------

void TViewerWindow::CMGrayScale() {
    if (!HasImage || !ImageBits) return;
    if (!ConfirmBox(this, "Are you sure you want to Grayscale the image ?")) return;
    TCommandFrame frame(*this, nullptr, 0);
    TYCbCrTables tables(*this, false);
    if (!tables.Ok()) {
        ArrowCursor();
        ReportOutOfMemory();
        return;
    }
    PictureState before;
    const bool kept = CopyPicture(before);
    GrayColors(View(), ColorTarget{ImageBits, ImageColors});
    Origin.Edited();
    if (kept)
        RecordStep(StepName(CmGrayScale), UndoKind::Stored, std::move(before));
    else
        RecordStepNotKept(StepName(CmGrayScale));
    RebuildPalette();
    InvalidateRect(nullptr, false);
}

void TViewerWindow::CMNegative() {
    if (!HasImage || !ImageBits) return;
    if (!ConfirmBox(this, "Are you sure you want the Negative of the image ?")) return;
    TCommandFrame frame(*this, nullptr, 0);
    TYCbCrTables tables(*this, true);
    if (!tables.Ok()) {
        ReportOutOfMemory();
        return;
    }
    PictureState before;
    const bool kept = CopyPicture(before);
    NegativeColors(View(), ColorTarget{ImageBits, ImageColors}, RangeLimit);
    Origin.Edited();
    if (kept)
        RecordStep(StepName(CmNegative), UndoKind::Stored, std::move(before));
    else
        RecordStepNotKept(StepName(CmNegative));
    RebuildPalette();
    InvalidateRect(nullptr, false);
}

// ---- The adjustment run ---------------------------------------------------------------

namespace {

// The backup of the picture's colours (8-bit) or of its pixel block (24-bit,
// a whole block, so that Cancel can hand it back as the picture's own).
uint8_t* TakeBackup(const TViewerWindow& w) {
    if (w.HasColorTable) {
        uint8_t* b = AllocatePixelBlock(std::max<int64_t>(w.ColorTableBytes, 4));
        if (b) CopyBytes(b, w.ImageColors, w.ColorTableBytes);
        return b;
    }
    uint8_t* b = AllocatePixelBlock(w.BitsBlockSize());
    if (b) CopyBytes(b, w.ImageBits, w.ImageBytes);
    return b;
}

// The picture as it was before the dialog becomes the step Undo takes back:
// the backup itself, or the original an Update set aside.
void KeepAdjustmentStep(TViewerWindow& w, uint8_t* before, const std::string& name, const PictureOrigin& origin) {
    PictureState state;
    if (w.HasColorTable) {
        state = w.TakePicture(PartColours);
        CopyBytes(state.Colors, before, w.ColorTableBytes);
        std::free(before);
    } else {
        state = w.StatePixels(std::unique_ptr<uint8_t, FreePixelBlock>(before));
    }
    state.Origin = origin;
    w.RecordStep(name, UndoKind::Stored, std::move(state));
}

}  // namespace

int16_t TViewerWindow::RunAdjustment(const std::function<std::unique_ptr<TDialog>()>& makeDialog, int command) {
    if (!HasImage || !ImageBits || BackupBits) return 0;
    WaitCursor();
    BackupBits = TakeBackup(*this);
    if (!BackupBits) {
        ArrowCursor();
        ReportOutOfMemory();
        return 0;
    }
    ArrowCursor();
    // Cancel gives back the colours, and with them what they were.
    const PictureOrigin origin = Origin;
    int result = IDCANCEL;
    {
        std::unique_ptr<TDialog> dialog = makeDialog();
        if (dialog) result = GetApplication()->ExecDialog(dialog.get());
    }
    const std::string name = StepName(command);
    // An Update has made a preview the backup: what Cancel gives back is no
    // longer the picture the dialog found, so it too is a step.
    uint8_t* original = OriginalBackup;
    const bool updated = original || OriginalBackupLost;
    OriginalBackup = nullptr;
    OriginalBackupLost = false;
    if (result == IDOK) {
        if (original) {
            std::free(BackupBits);
        } else {
            original = BackupBits;
        }
        BackupBits = nullptr;
        if (original)
            KeepAdjustmentStep(*this, original, name, origin);
        else
            RecordStepNotKept(name);
        return 1;
    }
    WaitCursor();
    if (HasColorTable) {
        CopyBytes(ImageColors, BackupBits, ColorTableBytes);
        std::free(BackupBits);
    } else {
        FreeImageBits();
        ImageBits = BackupBits;
    }
    BackupBits = nullptr;
    Origin = origin;
    if (original) {
        // An Update's preview stays: the picture is no longer the file's.
        Origin.Edited();
        KeepAdjustmentStep(*this, original, name, origin);
    } else if (updated) {
        Origin.Edited();
        RecordStepNotKept(name);
    }
    RebuildPalette();
    InvalidateRect(nullptr, false);
    ArrowCursor();
    return 0;
}

// ---- The adjustment dialogs' commands ------------------------------------------------

void TViewerWindow::CMColorBalance() {
    RunAdjustment([this] { return std::make_unique<TColorBal>(this); }, CmColorBalance);
}

void TViewerWindow::CMContrastEnhance() {
    RunAdjustment([this] { return std::make_unique<TContrastEnh>(this); }, CmContrastEnhance);
}

void TViewerWindow::CMGammaCorrection() {
    RunAdjustment([this] { return std::make_unique<TGamma>(this); }, CmGammaCorrection);
}

void TViewerWindow::CMHSVAdjust() {
    RunAdjustment([this] { return std::make_unique<THSVAdj>(this); }, CmHSVAdjust);
}

// The YCbCr tables and the range limit are built once for the whole run,
// before the backup, and freed when the dialog has ended (after the restore
// of a Cancel).
void TViewerWindow::CMYCbCrAdjust() {
    if (!HasImage || !ImageBits) return;
    WaitCursor();
    TYCbCrTables tables(*this, true);
    if (!tables.Ok()) {
        ArrowCursor();
        ReportOutOfMemory();
        return;
    }
    RunAdjustment([this] { return std::make_unique<TYUVAdj>(this); }, CmYCbCrAdjust);
}

// ---- The previews -------------------------------------------------------------------

namespace {

// What a preview reads (the backup while a dialog is open, else the picture
// itself) and where it writes (the picture).
ImageView PreviewSource(const TViewerWindow& w) {
    ImageView v = w.View();
    if (w.BackupBits) {
        if (w.HasColorTable)
            v.Colors = reinterpret_cast<const RGBQUAD*>(w.BackupBits);
        else
            v.Bits = w.BackupBits;
    }
    return v;
}

// Every preview: the wait cursor, the operation from the source to the
// picture, then the palette, the view and the arrow. The view is painted at
// once: the dialog's modal loop does not run the window's paint messages,
// and a preview is there to be seen while the dialog is open.
template <class Operation>
void Preview(TViewerWindow& w, Operation&& operation) {
    if (!w.HasImage || !w.ImageBits) return;
    w.WaitCursor();
    operation(PreviewSource(w), ColorTarget{w.ImageBits, w.ImageColors});
    w.Origin.Edited();
    w.RebuildPalette();
    w.InvalidateRect(nullptr, false);
    w.UpdateWindow();
    w.ArrowCursor();
}

}  // namespace

void TViewerWindow::ColorBalance(int16_t red, int16_t green, int16_t blue) {
    Preview(*this, [&](const ImageView& from, const ColorTarget& to) { BalanceColors(from, to, red, green, blue); });
}

void TViewerWindow::ContrastEnhance(int16_t level) {
    if (!HasImage || !ImageBits) return;
    WaitCursor();
    BuildContrastCurve(level, RedMap);
    std::copy(RedMap, RedMap + 256, GreenMap);
    std::copy(RedMap, RedMap + 256, BlueMap);
    ApplyColorMaps();
    ArrowCursor();
}

void TViewerWindow::ApplyColorMaps() {
    Preview(*this, [](const ImageView& from, const ColorTarget& to) {
        MapThroughTables(from, to, RedMap, GreenMap, BlueMap);
    });
}

void TViewerWindow::GammaCorrect(int16_t red, int16_t green, int16_t blue) {
    Preview(*this, [&](const ImageView& from, const ColorTarget& to) {
        if (HasColorTable) {
            GammaColorTable(from, to, GammaOf(red), GammaOf(green), GammaOf(blue));
            return;
        }
        BuildGammaMap(GammaOf(red), RedMap);
        if (LockRGBGamma) {
            std::copy(RedMap, RedMap + 256, GreenMap);
            std::copy(RedMap, RedMap + 256, BlueMap);
        } else {
            BuildGammaMap(GammaOf(green), GreenMap);
            BuildGammaMap(GammaOf(blue), BlueMap);
        }
        MapThroughTables(from, to, RedMap, GreenMap, BlueMap);
    });
}

void TViewerWindow::HSVAdjust(int16_t hue, int16_t saturation, int16_t value) {
    Preview(*this, [&](const ImageView& from, const ColorTarget& to) {
        AdjustHSV(from, to, hue, saturation, value, ProportSat != 0, ProportVal != 0);
    });
}

void TViewerWindow::YCbCrAdjust(int16_t y, int16_t cb, int16_t cr) {
    if (!HasImage || !ImageBits) return;
    // The dialog's command has built the tables for its whole run; a call
    // without it (the converter) builds them for this one.
    TYCbCrTables tables(*this, true);
    if (!tables.Ok()) {
        ReportOutOfMemory();
        return;
    }
    Preview(*this, [&](const ImageView& from, const ColorTarget& to) { AdjustYCbCr(from, to, y, cb, cr, RangeLimit); });
}

void TViewerWindow::HSVUpdate() {
    if (!HasImage || !ImageBits || !BackupBits) return;
    WaitCursor();
    // The picture the dialog found is set aside for Undo the first time the
    // backup is overwritten.
    if (!OriginalBackup && !OriginalBackupLost) {
        const int64_t bytes = HasColorTable ? std::max<int64_t>(ColorTableBytes, 4) : BitsBlockSize();
        uint8_t* fresh = UndoMemory >= 0 && bytes <= UndoBudgetBytes(UndoMemory) ? AllocatePixelBlock(bytes) : nullptr;
        if (fresh) {
            OriginalBackup = BackupBits;
            BackupBits = fresh;
        } else {
            OriginalBackupLost = true;
        }
    }
    if (HasColorTable)
        CopyBytes(BackupBits, ImageColors, ColorTableBytes);
    else
        CopyBytes(BackupBits, ImageBits, ImageBytes);
    ArrowCursor();
}

void TViewerWindow::YCbCrUpdate() { HSVUpdate(); }

// The Edit menu's commands on the picture's geometry. The pixel work is in
// ops/geometry; here are the cursor, the boxes, the selection, the menu and
// the view around it. Each command keeps the wait cursor up for its whole
// run through a TCommandFrame and puts the arrow back before any box.
#include <algorithm>

#include "core/image.h"
#include "ops/geometry.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "shell/command_frame.h"
#include "shell/dialogs/resize.h"
#include "shell/viewer_window.h"

using namespace plat;

void TViewerWindow::CMFlipVertical() {
    if (!HasImage || !ImageBits) return;
    TCommandFrame frame(*this, nullptr, 0);
    PictureState before = TakePicture(PartHeader);
    if (!FlipRowsVertical(ImageBits, ImageHeight, RowBytes)) {
        ArrowCursor();
        ReportOutOfMemory();
        return;
    }
    Origin.Turned(4);
    RecordStep(StepName(CmFlipVertical), UndoKind::FlipVertical, std::move(before));
    InvalidateRect(nullptr, false);
}

void TViewerWindow::CMFlipHorizontal() {
    if (!HasImage || !ImageBits) return;
    TCommandFrame frame(*this, nullptr, 0);
    PictureState before = TakePicture(PartHeader);
    FlipRowsHorizontal(ImageBits, ImageWidth, ImageHeight, RowBytes, HasColorTable ? 8 : 24);
    Origin.Turned(2);
    RecordStep(StepName(CmFlipHorizontal), UndoKind::FlipHorizontal, std::move(before));
    InvalidateRect(nullptr, false);
}

int16_t TViewerWindow::RotateImage(int16_t clockwise) {
    if (!HasImage || !ImageBits) return 0;
    TCommandFrame frame(*this, nullptr, 0);
    PixelBlock block;
    if (!RotateBlock(View(), clockwise != 0, block)) {
        ArrowCursor();
        ReportOutOfMemory();
        return 0;
    }
    TakeBlock(std::move(block));
    Origin.Turned(clockwise ? 6 : 8);
    FitView();
    ArrowCursor();
    RestoreMainMenu();
    InvalidateRect(nullptr, true);
    return 1;
}

// A turn keeps nothing but the header it replaces: Undo turns back.
void TViewerWindow::CMRotateClockwise() {
    PictureState before = TakePicture(PartHeader);
    if (RotateImage(1)) RecordStep(StepName(CmRotateClockwise), UndoKind::TurnClockwise, std::move(before));
}

void TViewerWindow::CMRotateCounterClockwise() {
    PictureState before = TakePicture(PartHeader);
    if (RotateImage(0))
        RecordStep(StepName(CmRotateCounterClockwise), UndoKind::TurnCounterClockwise, std::move(before));
}

void TViewerWindow::CMCrop() {
    if (!HasImage || !ImageBits || !HasSelection) return;
    TCommandFrame frame(*this, nullptr, 0);
    // A selection past the right or bottom edge is clipped to it, and the
    // stored selection keeps the clipping. Flips and turns keep the
    // selection as it was, so after turning a wide picture it may even
    // begin beyond the new edge: its left and top are kept inside too,
    // which leaves at least one pixel to keep.
    SelRight = std::min(SelRight, ImageWidth - 1);
    SelBottom = std::min(SelBottom, ImageHeight - 1);
    SelLeft = std::clamp(SelLeft, 0, SelRight);
    SelTop = std::clamp(SelTop, 0, SelBottom);
    SelRight = std::max(SelRight, SelLeft);
    SelBottom = std::max(SelBottom, SelTop);
    const int32_t width = std::min(SelRight - SelLeft + 1, ImageWidth);
    const int32_t height = std::min(SelBottom - SelTop + 1, ImageHeight);
    PixelBlock block;
    if (!CropBlock(View(), SelLeft, SelTop, width, height, block)) {
        ArrowCursor();
        ErrorBox(this, "Not enought memory for this operation.");
        return;
    }
    // The block it replaces is the step's: Undo puts it back.
    PictureState before = TakePicture(PartAll & ~PartNames);
    TakeBlock(std::move(block));
    Origin.Cropped(SelLeft, SelTop, width, height);
    RecordStep(StepName(CmCrop), UndoKind::Stored, std::move(before));
    HasSelection = 0;
    RestoreMainMenu();
    FitView();
}

int16_t TViewerWindow::ResizeImage(int32_t width, int32_t height, PictureState* before) {
    if (!HasImage || !ImageBits || width < 1 || height < 1) return 0;
    TCommandFrame frame(*this, nullptr, 0);
    PixelBlock block;
    // A picture larger than the one limit on pictures is refused as a
    // reader refuses it: a block the system only promises would end the
    // program when it is filled.
    if (!PictureWithinLimit(width, height) || !ResizeBlock(View(), width, height, block)) {
        ArrowCursor();
        ErrorBox(this, "Not enough memory for resizing.");
        return 0;
    }
    if (before) *before = TakePicture(PartAll & ~PartNames);
    TakeBlock(std::move(block));
    Origin.Resized();
    HasSelection = 0;
    // A drop batch keeps its own busy menu and fits the window itself
    // between its pictures.
    if (!DropActive) {
        RestoreMainMenu();
        FitView();
    }
    return 1;
}

void TViewerWindow::CMResize() {
    if (!HasImage || !ImageBits) return;
    int result;
    {
        TResize dialog(this);
        result = GetApplication()->ExecDialog(&dialog);
    }
    PictureState before;
    if (result == IDOK && (ResizeWidth != ImageWidth || ResizeHeight != ImageHeight) &&
        ResizeImage(ResizeWidth, ResizeHeight, &before))
        RecordStep(StepName(CmResize), UndoKind::Stored, std::move(before));
}

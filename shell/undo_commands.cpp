// Undo and Redo, and the picture's unsaved changes: the steps the edit
// commands record (shell/undo_history.h), their names in the Edit menu, the
// mark in the title and the question asked before another picture takes
// the place of a changed one.
//
// Every edit command records one step once its edit has succeeded, so a
// failed edit leaves no step. Loading a picture starts a new history: its
// steps belong to the picture they change.
#include <algorithm>

#include "ops/geometry.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "resources/command_ids.h"
#include "shell/command_frame.h"
#include "shell/viewer_window.h"

using namespace plat;

std::string TViewerWindow::StepName(int command) {
    static const std::unique_ptr<Menu> menu = LoadMenuResource("ORVIK_MAIN");
    const MenuItem* item = menu ? menu->FindCommand(command) : nullptr;
    if (!item) return "Edit";
    // "Resize..." opens a dialog and "Flip Horizontal!" acts at once; the
    // step is the command itself.
    std::string name = PlainMenuText(item->Text);
    while (!name.empty() && (name.back() == '.' || name.back() == '!')) name.pop_back();
    return name;
}

// ---- The state a step keeps ------------------------------------------------------

PictureState TViewerWindow::TakePicture(unsigned parts) {
    PictureState s;
    s.Parts = parts;
    s.Header = ImageHeader;
    s.Origin = Origin;
    if (parts & PartColours) {
        s.NumColors = NumColors;
        s.ColorTableBytes = ColorTableBytes;
        std::copy(ImageColors, ImageColors + 256, s.Colors);
    }
    if (parts & PartPixels) {
        s.HasImage = HasImage;
        s.HasColorTable = HasColorTable;
        s.Width = ImageWidth;
        s.Height = ImageHeight;
        s.RowBytes = RowBytes;
        s.ImageBytes = ImageBytes;
        EndBlockFill();
        s.Bits.reset(ImageBits);
        ImageBits = nullptr;
    }
    if (parts & PartMetadata) s.Metadata = Metadata;
    if (parts & PartNames) {
        s.FilePath = FilePath;
        s.FileTitle = FileTitle;
    }
    return s;
}

PictureState TViewerWindow::StatePixels(std::unique_ptr<uint8_t, FreePixelBlock> bits) {
    PictureState state = TakePicture(PartColours | PartPixels);
    ImageBits = state.Bits.release();
    state.Bits = std::move(bits);
    return state;
}

bool TViewerWindow::CopyPicture(PictureState& state) {
    // An edit in place of an 8-bit picture changes only its colour table.
    if (HasColorTable) {
        state = TakePicture(PartColours);
        return UndoMemory >= 0;
    }
    const int64_t bytes = BitsBlockSize();
    const int64_t budget = UndoBudgetBytes(UndoMemory);
    if (!ImageBits || budget < 0 || bytes > budget) return false;
    std::unique_ptr<uint8_t, FreePixelBlock> copy(AllocatePixelBlock(bytes));
    if (!copy) return false;
    CopyBytes(copy.get(), ImageBits, ImageBytes);
    state = StatePixels(std::move(copy));
    return true;
}

void TViewerWindow::SwapPictureState(PictureState& s) {
    std::swap(ImageHeader, s.Header);
    std::swap(Origin, s.Origin);
    if (s.Parts & PartColours) {
        std::swap(NumColors, s.NumColors);
        std::swap(ColorTableBytes, s.ColorTableBytes);
        std::swap_ranges(ImageColors, ImageColors + 256, s.Colors);
    }
    if (s.Parts & PartPixels) {
        std::swap(HasImage, s.HasImage);
        std::swap(HasColorTable, s.HasColorTable);
        std::swap(ImageWidth, s.Width);
        std::swap(ImageHeight, s.Height);
        std::swap(RowBytes, s.RowBytes);
        std::swap(ImageBytes, s.ImageBytes);
        EndBlockFill();
        uint8_t* mine = ImageBits;
        ImageBits = s.Bits.release();
        s.Bits.reset(mine);
    }
    if (s.Parts & PartMetadata) std::swap(Metadata, s.Metadata);
    if (s.Parts & PartNames) {
        std::swap(FilePath, s.FilePath);
        std::swap(FileTitle, s.FileTitle);
    }
}

// ---- Recording ---------------------------------------------------------------------

void TViewerWindow::RecordStep(const std::string& name, UndoKind kind, PictureState&& state) {
    UndoStep step;
    step.Kind = kind;
    step.Name = name;
    step.State = std::move(state);
    step.Before = PictureStateId;
    PictureStateId = ++LastStateId;
    step.After = PictureStateId;
    History.SetBudget(UndoBudgetBytes(UndoMemory));
    if (!History.Push(std::move(step))) TellStepNotKept(name);
    UpdateTitle();
}

void TViewerWindow::RecordStepNotKept(const std::string& name) {
    History.Clear();
    PictureStateId = ++LastStateId;
    TellStepNotKept(name);
    UpdateTitle();
}

// A program that keeps no steps (the converter) is not told about each; a
// batch is not stopped by a box at every picture.
void TViewerWindow::TellStepNotKept(const std::string& name) {
    if (UndoMemory < 0 || DropActive) return;
    ArrowCursor();
    WarningBox(this,
               "Not enough memory to keep \"%s\" for Undo.\n"
               "The change is made, but it cannot be undone.",
               name.c_str());
}

void TViewerWindow::StartHistory() {
    History.Clear();
    PictureStateId = SavedStateId = ++LastStateId;
}

void TViewerWindow::StartUnsavedPicture() {
    History.Clear();
    PictureStateId = ++LastStateId;
}

bool TViewerWindow::HasUnsavedChanges() const { return HasImage == 1 && PictureStateId != SavedStateId; }

// ---- Undo and Redo ---------------------------------------------------------------

bool TViewerWindow::TakeStep(UndoStep& step, bool undo) {
    const int32_t width = ImageWidth, height = ImageHeight;
    const int16_t hadImage = HasImage;
    const plat::BITMAPINFOHEADER header = ImageHeader;
    TCommandFrame frame(*this, nullptr, 0);
    switch (step.Kind) {
    case UndoKind::Stored:
        SwapPictureState(step.State);
        break;
    case UndoKind::TurnClockwise:
    case UndoKind::TurnCounterClockwise: {
        if (!HasImage || !ImageBits) return false;
        PixelBlock block;
        if (!RotateBlock(View(), (step.Kind == UndoKind::TurnClockwise) != undo, block)) {
            ArrowCursor();
            ReportOutOfMemory();
            return false;
        }
        TakeBlock(std::move(block));
        break;
    }
    case UndoKind::FlipHorizontal:
        if (!HasImage || !ImageBits) return false;
        FlipRowsHorizontal(ImageBits, ImageWidth, ImageHeight, RowBytes, HasColorTable ? 8 : 24);
        break;
    case UndoKind::FlipVertical:
        if (!HasImage || !ImageBits) return false;
        if (!FlipRowsVertical(ImageBits, ImageHeight, RowBytes)) {
            ArrowCursor();
            ReportOutOfMemory();
            return false;
        }
        break;
    }
    // The pixels of a turn or a flip are made again; the header and the
    // origin on the other side of the step are the ones it keeps.
    if (step.Kind != UndoKind::Stored) {
        ImageHeader = step.State.Header;
        step.State.Header = header;
        std::swap(Origin, step.State.Origin);
    }
    if (HasImage && HasColorTable) RebuildPalette();
    const bool reshaped = width != ImageWidth || height != ImageHeight || hadImage != HasImage;
    if (reshaped) {
        HasSelection = 0;
        RestoreMainMenu();
        FitView();
    }
    InvalidateRect(nullptr, reshaped);
    return true;
}

// Not while a file is read or written, a batch or a dialog's previews run,
// nor in the middle of a drag, whose outline and pointer belong to the
// picture the drag began on.
bool TViewerWindow::MayTakeStep() const {
    return OperationKind == OpIdle && !DropActive && !BackupBits && !Selecting && !Panning;
}

void TViewerWindow::CMUndo() {
    if (!MayTakeStep()) return;
    UndoStep* step = History.UndoTarget();
    if (!step || !TakeStep(*step, true)) return;
    PictureStateId = step->Before;
    History.Undone();
    UpdateTitle();
}

void TViewerWindow::CMRedo() {
    if (!MayTakeStep()) return;
    UndoStep* step = History.RedoTarget();
    if (!step || !TakeStep(*step, false)) return;
    PictureStateId = step->After;
    History.Redone();
    UpdateTitle();
}

// The items name the step they take ("Undo Rotate ClockWise"); a name's
// own '&' is doubled so that it shows rather than marking a mnemonic.
void TViewerWindow::NameUndoItems(Menu& menu) {
    auto item = [&menu](int id, const char* verb, const char* key, const UndoStep* step) {
        std::string text = verb;
        if (step) {
            text += ' ';
            for (char c : step->Name) text += c == '&' ? std::string("&&") : std::string(1, c);
        }
        text += key;
        ModifyMenu(menu, id, MF_BYCOMMAND | (step ? MF_ENABLED : MF_GRAYED), text);
    };
    item(CmUndo, "Und&o", "\tCtrl+Z", History.UndoTarget());
    item(CmRedo, "Redo", "\tCtrl+Y", History.RedoTarget());
}

// ---- The question --------------------------------------------------------------------

bool TViewerWindow::AskToSaveChanges() {
    if (!HasUnsavedChanges() || AskToSave == 0) return true;
    ArrowCursor();
    const std::string text = FileTitle + " has changes that are not saved.\nSave them first?";
    const int answer = MessageBox(this, text, std::string(ProgramName()) + " Confirmation", MB_SAVECHANGES | MB_ICONQUESTION);
    if (answer == IDYES) {
        // Save as may be cancelled, and a write may fail (the writer has
        // said so): the picture then stays.
        CMFileSave();
        return !HasUnsavedChanges();
    }
    return answer == IDNO;
}

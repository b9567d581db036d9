// The steps behind Undo and Redo: what each edit since the picture was
// loaded needs to be taken back, within a bound on the memory they hold.
//
// A step holds the other state of the picture, not a description of the
// edit: undoing it swaps that state with the window's, so that the step then
// holds the state Redo gives back, and neither direction makes a copy.
// Turns and flips hold no pixels at all (a turn the other way, or the same
// flip, gives the pixels back exactly); an edit that replaces the picture's
// block keeps the old block it would have freed; only an edit in place (a
// colour command on a true-colour picture) pays for a copy.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/image.h"
#include "core/image_state.h"
#include "core/picture_metadata.h"
#include "platform/types.h"

// How a step's pixels come back.
enum class UndoKind : int16_t {
    Stored,                 // from the state the step holds
    TurnClockwise,          // undone by a turn the other way
    TurnCounterClockwise,
    FlipHorizontal,         // each flip is its own inverse
    FlipVertical,
};

// The parts of the picture a state holds; the header always.
enum UndoParts : unsigned {
    PartHeader = 0,
    PartColours = 1,    // the colour table
    PartPixels = 2,     // the block, its geometry and whether there is a picture at all
    PartMetadata = 4,   // the file's profile and metadata blocks
    PartNames = 8,      // FilePath and FileTitle (a paste renames the window)
    PartAll = PartColours | PartPixels | PartMetadata | PartNames,
};

// The header and the picture's origin (how it stands to its file) are in
// every state, whatever else it holds.
struct PictureState {
    unsigned Parts = PartHeader;
    plat::BITMAPINFOHEADER Header{};
    PictureOrigin Origin;
    int32_t NumColors = 0;
    int32_t ColorTableBytes = 0;
    plat::RGBQUAD Colors[256]{};
    int16_t HasImage = 0;
    int16_t HasColorTable = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t RowBytes = 0;
    int64_t ImageBytes = 0;
    std::unique_ptr<uint8_t, FreePixelBlock> Bits;
    PictureMetadata Metadata;
    std::string FilePath;
    std::string FileTitle;

    // The memory the state holds beyond its own few bytes.
    int64_t Bytes() const;
};

struct UndoStep {
    UndoKind Kind = UndoKind::Stored;
    std::string Name;   // as the Edit menu names the command: "Rotate ClockWise"
    PictureState State;
    // The picture's state numbers on either side of the step, which tell
    // whether the picture shown is the one last saved.
    uint64_t Before = 0;
    uint64_t After = 0;
};

class TUndoHistory {
public:
    // The most bytes the steps may hold together; below 0, none is kept.
    void SetBudget(int64_t bytes) { budget_ = bytes; }
    int64_t Budget() const { return budget_; }

    // Adds a step after the current one: the steps undone before it go,
    // then the oldest until the rest fit. False when the step alone does not
    // fit: then it is not kept, and neither is any step before it, which
    // could no longer be reached.
    bool Push(UndoStep&& step);
    // The step Undo or Redo would take, or null.
    UndoStep* UndoTarget() { return position_ > 0 ? &steps_[position_ - 1] : nullptr; }
    UndoStep* RedoTarget() { return position_ < steps_.size() ? &steps_[position_] : nullptr; }
    // The target has been undone or redone; the states it swapped may have
    // changed size, so the steps are fitted to the budget again, the oldest
    // and then the farthest to redo going first.
    void Undone();
    void Redone();
    void Clear();

    size_t Count() const { return steps_.size(); }
    size_t UndoCount() const { return position_; }
    int64_t Bytes() const;

private:
    void Fit();

    std::deque<UndoStep> steps_;
    size_t position_ = 0;   // steps_[0, position_) can be undone, the rest redone
    int64_t budget_ = 0;
};

// The budget for a setting in megabytes: a share of the machine's memory
// for 0, nothing for a negative value.
int64_t UndoBudgetBytes(int16_t megabytes);

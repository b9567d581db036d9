// Undo and Redo through the window's commands and keys, their memory bound,
// the unsaved mark in the title and the question asked before another
// picture takes the place of a changed one.
#include <cstring>

#include "batch/drop_support.h"
#include "platform/dialog.h"
#include "resources/command_ids.h"

using namespace plat;

namespace orvik_test {
namespace {

// Everything of the picture an edit may change.
struct Held {
    int16_t hasImage = 0;
    int32_t width = 0, height = 0, numColors = 0;
    std::vector<uint8_t> header, colours, bits;
    bool operator==(const Held&) const = default;
};

Held Hold(const TViewerWindow& v) {
    Held h;
    h.hasImage = v.HasImage;
    if (!v.HasImage) return h;
    h.width = v.ImageWidth;
    h.height = v.ImageHeight;
    h.numColors = v.NumColors;
    const uint8_t* header = reinterpret_cast<const uint8_t*>(&v.ImageHeader);
    h.header.assign(header, header + sizeof v.ImageHeader);
    const uint8_t* colours = reinterpret_cast<const uint8_t*>(v.ImageColors);
    h.colours.assign(colours, colours + v.ColorTableBytes);
    h.bits.assign(v.ImageBits, v.ImageBits + v.ImageBytes);
    return h;
}

class UndoTest : public DropTest {
protected:
    // The Undo or Redo item as the menu shows it when it opens.
    const MenuItem& Item(int id) {
        viewer->WMInitMenu();
        const MenuItem* item = viewer->GetMenu()->FindCommand(id);
        EXPECT_NE(item, nullptr);
        static MenuItem none;
        return item ? *item : none;
    }
    bool Marked() { return viewer->Caption().find(" - *") != std::string::npos; }
    // A key as the keyboard gives it, through the main loop's accelerators.
    void Key(int vk, bool shift = false) {
        PostMessage(viewer, WM_KEYDOWN, uint64_t(vk), shift ? 3 : 1);
        Pump();
    }
    // The gamma dialog, its bars moved to red, green and blue, then OK.
    void Gamma(int16_t level) {
        backend->DialogScript = [this, level](TDialog& d) {
            viewer->GammaCorrect(level, level, level);
            d.CloseWindow(IDOK);
        };
        Command(CmGammaCorrection);
        backend->DialogScript = nullptr;
    }
    std::string Load(const std::string& name, int32_t w = 40, int32_t h = 30) {
        std::string path = MakePicture(name, FormatWindowsBmp, w, h);
        EXPECT_EQ(viewer->LoadFile(path), 1);
        return path;
    }
    const PromptRecord* Question() const {
        for (const PromptRecord& p : backend->Prompts)
            if ((p.Style & MB_TYPEMASK) == MB_SAVECHANGES) return &p;
        return nullptr;
    }
    size_t Questions() const {
        size_t n = 0;
        for (const PromptRecord& p : backend->Prompts) n += (p.Style & MB_TYPEMASK) == MB_SAVECHANGES;
        return n;
    }
};

// Every edit command: Undo gives back the picture byte for byte, Redo the
// edit, and both items name the step; for both kinds of picture.
TEST_F(UndoTest, EveryEditUndoesToThePictureAndRedoesToTheEdit) {
    struct Edit {
        const char* name;
        std::function<void()> run;
    };
    const Edit edits[] = {
        {"Flip Horizontal", [this] { Command(CmFlipHorizontal); }},
        {"Flip Vertical", [this] { Command(CmFlipVertical); }},
        {"Rotate ClockWise", [this] { Command(CmRotateClockwise); }},
        {"Rot CounterClkWs", [this] { Command(CmRotateCounterClockwise); }},
        {"Crop", [this] {
             viewer->HasSelection = 1;
             viewer->SelLeft = 3, viewer->SelTop = 2, viewer->SelRight = 20, viewer->SelBottom = 9;
             Command(CmCrop);
         }},
        {"GrayScale", [this] { backend->Answers = {IDYES}; Command(CmGrayScale); }},
        {"Negative", [this] { backend->Answers = {IDYES}; Command(CmNegative); }},
        {"Gamma Correction", [this] { Gamma(150); }},
        {"Delete", [this] { Command(CmEditDelete); }},
        {"Cut", [this] { Command(CmEditCut); }},
    };
    for (int bits : {8, 24}) {
        for (const Edit& e : edits) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << e.name);
            Show(40, 30, bits, 16);
            backend->Prompts.clear();
            const Held loaded = Hold(*viewer);
            EXPECT_FALSE(Marked());
            EXPECT_TRUE(Item(CmUndo).Grayed);
            EXPECT_EQ(Item(CmUndo).Text, "Und&o\tCtrl+Z");

            e.run();
            const Held edited = Hold(*viewer);
            ASSERT_NE(edited, loaded);
            EXPECT_EQ(Item(CmUndo).Text, std::string("Und&o ") + e.name + "\tCtrl+Z");
            EXPECT_FALSE(Item(CmUndo).Grayed);
            EXPECT_TRUE(Item(CmRedo).Grayed);
            EXPECT_EQ(Marked(), edited.hasImage == 1);

            Command(CmUndo);
            EXPECT_EQ(Hold(*viewer), loaded);
            EXPECT_FALSE(Marked());
            EXPECT_TRUE(Item(CmUndo).Grayed);
            EXPECT_EQ(Item(CmRedo).Text, std::string("Redo ") + e.name + "\tCtrl+Y");
            Pump();
            EXPECT_TRUE(SurfaceShowsPicture());

            Command(CmRedo);
            EXPECT_EQ(Hold(*viewer), edited);
            Command(CmUndo);
            EXPECT_EQ(Hold(*viewer), loaded);
            // Each command's question or dialog was the only box.
            for (const PromptRecord& p : backend->Prompts) EXPECT_EQ(p.Caption, "Orvik 2.0 Confirmation") << p.Text;
        }
    }
}

// Rotate, crop and gamma on a file, then three Ctrl+Z give back the file's
// picture byte for byte, as saving it shows; Ctrl+Y replays the three.
TEST_F(UndoTest, ThreeStepsUndoneByTheKeysGiveBackTheFileAndRedoReplaysThem) {
    const std::string path = Load("photo.bmp", 64, 48);
    const Held loaded = Hold(*viewer);
    Command(CmRotateClockwise);
    viewer->HasSelection = 1;
    viewer->SelLeft = 4, viewer->SelTop = 5, viewer->SelRight = 30, viewer->SelBottom = 40;
    Command(CmCrop);
    Gamma(140);
    const Held edited = Hold(*viewer);
    EXPECT_EQ(Item(CmUndo).Text, "Und&o Gamma Correction\tCtrl+Z");

    Key('Z');
    EXPECT_EQ(Item(CmUndo).Text, "Und&o Crop\tCtrl+Z");
    Key('Z');
    EXPECT_EQ(Item(CmUndo).Text, "Und&o Rotate ClockWise\tCtrl+Z");
    Key('Z');
    EXPECT_EQ(Hold(*viewer), loaded);
    EXPECT_FALSE(Marked());
    Key('Z');   // nothing more to undo
    EXPECT_EQ(Hold(*viewer), loaded);

    // Saved as it is, the file reads back as the picture it was.
    const auto original = ReadFile(path);
    Command(CmFileSave);
    EXPECT_EQ(ReadFile(path), original);

    Key('Y');
    Key('Z', true);
    Key('Y');
    EXPECT_EQ(Hold(*viewer), edited);
    EXPECT_TRUE(Marked());
    EXPECT_TRUE(Item(CmRedo).Grayed);
    EXPECT_TRUE(backend->Prompts.empty());
}

// A key pressed in the middle of a drag waits: the drag's outline and
// pointer belong to the picture it began on.
TEST_F(UndoTest, NoStepIsTakenDuringADrag) {
    Show(40, 30, 24);
    Command(CmRotateClockwise);
    SendMessage(viewer, WM_LBUTTONDOWN, 0, MakeLong(3, 3));
    ASSERT_EQ(viewer->Selecting, 1);
    Key('Z');
    EXPECT_EQ(viewer->ImageWidth, 30);
    SendMessage(viewer, WM_LBUTTONUP, 0, MakeLong(9, 9));
    Key('Z');
    EXPECT_EQ(viewer->ImageWidth, 40);
}

// Save removes the mark; undoing past what was saved brings it back, and
// redoing to it removes it again. A new edit after undoing drops the redo.
TEST_F(UndoTest, TheMarkFollowsTheSavedState) {
    Load("a.bmp");
    Command(CmFlipVertical);
    EXPECT_TRUE(Marked());
    Command(CmFileSave);
    EXPECT_FALSE(Marked());
    Command(CmUndo);
    EXPECT_TRUE(Marked());
    Command(CmRedo);
    EXPECT_FALSE(Marked());
    Command(CmUndo);
    Command(CmFlipHorizontal);
    EXPECT_TRUE(Item(CmRedo).Grayed);
    EXPECT_TRUE(Marked());
}

// A fitted picture is not the file's: it is marked, and Undo gives back the
// picture at the file's size.
TEST_F(UndoTest, FitOnLoadIsAStep) {
    backend->Desktop = {0, 0, 640, 480};
    viewer->FitOnLoad = 1;
    Load("big.bmp", 2000, 1000);
    EXPECT_LT(viewer->ImageWidth, 2000);
    EXPECT_TRUE(Marked());
    EXPECT_EQ(Item(CmUndo).Text, "Und&o Fit on load\tCtrl+Z");
    Command(CmUndo);
    EXPECT_EQ(viewer->ImageWidth, 2000);
    EXPECT_EQ(viewer->ImageHeight, 1000);
    EXPECT_FALSE(Marked());
}

// A paste is a step: Undo gives back the picture pasted over, with its name.
TEST_F(UndoTest, UndoOfAPasteGivesBackThePictureAndItsName) {
    Load("a.bmp");
    const Held loaded = Hold(*viewer);
    Command(CmEditCopy);
    Command(CmRotateClockwise);
    Command(CmFileSave);
    const Held saved = Hold(*viewer);
    Command(CmEditPaste);
    EXPECT_EQ(viewer->FileTitle, "clipbrd.bmp");
    EXPECT_EQ(Hold(*viewer), loaded);
    EXPECT_TRUE(Marked());
    Command(CmUndo);
    EXPECT_EQ(Hold(*viewer), saved);
    EXPECT_EQ(viewer->FileTitle, "a.bmp");
    EXPECT_FALSE(Marked());
    EXPECT_TRUE(backend->Prompts.empty());
}

// With a bound of 1 MB and steps of 600 KB, the newest steps stay and the
// oldest goes, without a word; a step larger than the bound is not kept,
// is said so, and the edit is made all the same.
TEST_F(UndoTest, TheMemoryBoundDropsTheOldestStepsAndSaysWhatCannotBeKept) {
    viewer->UndoMemory = 1;
    Show(500, 400, 24);
    backend->Answers = {IDYES, IDYES};
    Command(CmNegative);
    const Held first = Hold(*viewer);
    Command(CmFlipHorizontal);
    Command(CmNegative);
    EXPECT_EQ(viewer->History.UndoCount(), 2u);
    EXPECT_LE(viewer->History.Bytes(), int64_t(1) << 20);
    EXPECT_EQ(backend->Prompts.size(), 2u);   // the two questions of Negative
    Command(CmUndo);
    Command(CmUndo);
    EXPECT_EQ(Hold(*viewer), first);
    EXPECT_TRUE(Item(CmUndo).Grayed);
    EXPECT_TRUE(Marked());

    Show(800, 600, 24);   // 1.4 MB
    backend->Prompts.clear();
    const Held loaded = Hold(*viewer);
    backend->Answers = {IDYES};
    Command(CmGrayScale);
    ASSERT_EQ(backend->Prompts.size(), 2u);
    EXPECT_EQ(backend->Prompts[1].Caption, "Orvik 2.0 Warning");
    EXPECT_EQ(backend->Prompts[1].Text,
              "Not enough memory to keep \"GrayScale\" for Undo.\nThe change is made, but it cannot be undone.");
    EXPECT_NE(Hold(*viewer), loaded);
    EXPECT_TRUE(Item(CmUndo).Grayed);
    EXPECT_TRUE(Marked());

    // Turns keep no pixels: any number of them fits.
    for (int i = 0; i < 40; ++i) Command(CmRotateClockwise);
    EXPECT_EQ(viewer->History.UndoCount(), 40u);
}

// The next picture after an edit: Cancel keeps the edit and the picture,
// Don't save moves on and leaves the file, Save writes it first. Nothing is
// asked of an unchanged picture, nor when the question is turned off.
TEST_F(UndoTest, MovingOnFromAChangedPictureAsksFirst) {
    MakePicture("b.bmp", FormatWindowsBmp, 30, 20);   // (making a file empties the window)
    const std::string a = Load("a.bmp");
    const auto fileA = ReadFile(a);
    Command(CmFlipVertical);
    const Held edited = Hold(*viewer);

    backend->Answers = {IDCANCEL};
    Command(CmNextPicture);
    const PromptRecord* q = Question();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Caption, "Orvik 2.0 Confirmation");
    EXPECT_EQ(q->Text, "a.bmp has changes that are not saved.\nSave them first?");
    EXPECT_EQ(viewer->FilePath, a);
    EXPECT_EQ(Hold(*viewer), edited);
    EXPECT_TRUE(Marked());

    backend->Answers = {IDNO};
    Command(CmNextPicture);
    EXPECT_EQ(viewer->FileTitle, "b.bmp");
    EXPECT_EQ(ReadFile(a), fileA);
    EXPECT_FALSE(Marked());

    Command(CmFlipHorizontal);
    const Held flippedB = Hold(*viewer);
    backend->Answers = {IDYES};
    Command(CmPreviousPicture);
    EXPECT_EQ(viewer->FileTitle, "a.bmp");
    ASSERT_EQ(viewer->LoadFile(Path("b.bmp")), 1);
    EXPECT_EQ(Hold(*viewer), flippedB);   // saved before the move

    backend->Prompts.clear();
    Command(CmNextPicture);   // unchanged: no question
    EXPECT_EQ(Questions(), 0u);
    viewer->AskToSave = 0;
    Command(CmFlipHorizontal);
    Command(CmNextPicture);
    EXPECT_EQ(Questions(), 0u);
    EXPECT_EQ(viewer->FileTitle, "b.bmp");
}

// Open, a paste over the picture and Exit ask the same question; a drop asks
// it once for its whole batch.
TEST_F(UndoTest, OpenPasteDropAndExitAskOnce) {
    const std::string b = MakePicture("b.bmp", FormatWindowsBmp, 30, 20);
    const std::string c = MakePicture("c.bmp", FormatWindowsBmp, 20, 10);
    Load("a.bmp");
    Command(CmFlipVertical);
    const Held edited = Hold(*viewer);

    backend->FileDialogScript = [b](FileDialogRequest& r) {
        r.FileName = b;
        return true;
    };
    backend->Answers = {IDCANCEL};
    Command(CmFileOpen);
    EXPECT_EQ(Questions(), 1u);
    EXPECT_EQ(Hold(*viewer), edited);

    Command(CmEditCopy);
    backend->Answers = {IDCANCEL};
    Command(CmEditPaste);
    EXPECT_EQ(Questions(), 2u);
    EXPECT_EQ(viewer->FileTitle, "a.bmp");

    backend->Answers = {IDCANCEL};
    EXPECT_FALSE(viewer->CanClose());
    EXPECT_EQ(Questions(), 3u);

    viewer->DropMode = 1;   // compress
    backend->Answers = {IDCANCEL};
    ASSERT_TRUE(Drop({b, c}));
    EXPECT_EQ(Questions(), 4u);
    EXPECT_EQ(Hold(*viewer), edited);
    EXPECT_FALSE(std::filesystem::exists(Path("c.jpg")));

    backend->Answers = {IDNO};
    ASSERT_TRUE(Drop({b, c}));
    EXPECT_EQ(Questions(), 5u);
    EXPECT_TRUE(std::filesystem::exists(Path("c.jpg")));
    EXPECT_EQ(viewer->FileTitle, "c.bmp");

    Command(CmFlipVertical);
    backend->Answers = {IDNO};
    EXPECT_TRUE(viewer->CanClose());
    EXPECT_EQ(Questions(), 6u);
}

}  // namespace
}  // namespace orvik_test

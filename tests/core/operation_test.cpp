// The long-operation protocol, driven by a small reader of a made-up format
// that follows the codec contract: busy menu, progress title, the message
// pump, cancel through 1058 and through closing the window, and the three
// message boxes.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/codec.h"
#include "support/viewer_fixture.h"

using namespace plat;
using orvik_test::ViewerTest;

namespace {

// ---- The test codec ----------------------------------------------------------------
// Reads a picture of Width x RowsPerPass rows in Passes passes. Before its
// pixel block exists it pumps a few times while "reading the header", so that
// a cancel can arrive before and after the block is allocated.

struct TestCodecState {
    int32_t Width = 240;   // wide enough for the full menu titles
    int32_t RowsPerPass = 1000;
    int16_t Passes = 1;
    // Pumps made before the pixel block is allocated; a cancel arriving in one of them must leave
    // no picture.
    int HeaderSteps = 3;
    // What happened.
    int RowsDecoded = 0;
    // A cancelled load must bring this to exactly 1, and an uninterrupted one leaves it at 0.
    int AbortRuns = 0;
    // True while the reader's body is on the stack, by way of BodyMark. AbortTestRead copies it to
    // AbortInBody, since by the time the test can look the body has been left.
    bool InBody = false;
    bool AbortInBody = false;
    bool AbortInDispatch = false;
    int16_t CancelledAtAbort = 0;
    uint8_t* Scratch = nullptr;   // released by the end of the body or the abort routine
    int DispatchDepth = 0;        // maintained by the test's wrapped handlers
};
// The abort routine takes no arguments, so it reaches the reader's state through this global.
// SetUp replaces it before each test, and a test that loads several times has to reset it itself.
TestCodecState Codec;

// Records where it was called from, releases what the body holds, then leaves through
// UnwindToCodecEntry. Control does not come back to the caller, so the cleanup must come before
// the unwinding.
void AbortTestRead() {
    ++Codec.AbortRuns;
    Codec.AbortInBody = Codec.InBody;
    Codec.AbortInDispatch = Codec.DispatchDepth > 0;
    Codec.CancelledAtAbort = Viewer->Cancelled;
    std::free(Codec.Scratch);
    // Cleared so that TearDown can tell a released buffer from a forgotten one.
    Codec.Scratch = nullptr;
    UnwindToCodecEntry();
}

// Returns 1 if the body ran to its end or a pixel block exists, else 0. A load cancelled at row
// 500 therefore still succeeds with a partial picture, while one cancelled in the header steps on
// an empty window fails.
int16_t ReadTestFile() {
    TViewerWindow* v = ViewerWindow();
    bool finished = RunCodecEntry([&] {
        struct BodyMark {
            BodyMark() { Codec.InBody = true; }
            ~BodyMark() { Codec.InBody = false; }
        } mark;
        // Handing over AbortTestRead lets a cancel noticed during Pump or Step call it from here,
        // on the reader's own stack, once the message handler has returned.
        CodecProgress progress(AbortTestRead);
        Codec.Scratch = static_cast<uint8_t*>(std::malloc(4096));
        for (int i = 0; i < Codec.HeaderSteps; ++i) progress.Pump();
        // The previous picture is dropped only after the header steps, so a cancel during them
        // leaves it in place. HasImage is not set again here; the command does that after a
        // successful result.
        if (v->HasImage) {
            v->HasImage = 0;
            v->FreeImageBits();
        }
        // Until the allocation succeeds, a null pointer is what marks the load as having no block,
        // and the return value below depends on it.
        v->ImageBits = nullptr;
        InitImageHeader(&v->ImageHeader, Codec.Width, Codec.RowsPerPass, 24);
        v->ImageWidth = Codec.Width;
        v->ImageHeight = Codec.RowsPerPass;
        v->HasColorTable = 0;
        v->NumColors = v->ColorTableBytes = 0;
        v->RowBytes = RowBytesFor(Codec.Width, 24);
        v->ImageBytes = v->RowBytes * Codec.RowsPerPass;
        // Running out of memory reports once and then takes the same way out as a cancel; going on
        // would write through a null ImageBits.
        if (!v->AllocateImageBits()) {
            v->ReportOutOfMemory();
            AbortTestRead();
        }
        for (int16_t pass = 0; pass < Codec.Passes; ++pass) {
            progress.StartPass();
            for (int32_t row = 0; row < Codec.RowsPerPass; ++row) {
                // One byte a row is enough to show which pass last touched it: 1 after the first,
                // 2 after the second.
                v->ImageBits[int64_t(row) * v->RowBytes] = uint8_t(pass + 1);
                // Counted before Step, because a message pumped inside Step must see the finished
                // row. A cancel posted at 500 then stops the load with exactly 500 rows counted.
                ++Codec.RowsDecoded;
                // The row is passed one-based so that the last one gives 100%: 1000 of 1000, not
                // 999.
                progress.Step(row + 1, Codec.RowsPerPass, pass, Codec.Passes);
            }
        }
        // The normal end frees the buffer here and a cancelled one in AbortTestRead, so exactly
        // one of the two does it.
        std::free(Codec.Scratch);
        Codec.Scratch = nullptr;
    });
    return finished || v->ImageBits ? 1 : 0;
}

// What the command that runs a load does around the reader.
struct LoadOutcome {
    int16_t Result = 0;
    std::string MenuDuringLoad;
    bool LastStepsRan = false;
};

// Runs the reader between the steps that make the window busy and those that make it idle again.
// The operation kind is set before the reader starts, because a cancel needs it to know what to
// abort, and the return to OpIdle comes last because it also clears Cancelled and PendingAbort.
LoadOutcome RunTestLoad(TViewerWindow* v) {
    LoadOutcome out;
    v->WaitCursor();
    v->AssignMenu("LOAD_MENU");
    v->SetOperation(OpLoadBmp);
    // Read now, as RestoreMainMenu replaces the busy menu before the function returns.
    out.MenuDuringLoad = v->GetMenu()->Items.at(0).Text;
    out.Result = ReadTestFile();
    if (out.Result) {
        v->ApplyFitOnLoad();
        v->HasImage = 1;
    }
    v->ArrowCursor();
    v->RestoreMainMenu();
    v->UpdateTitle();
    v->FitView();
    v->SetOperation(OpIdle);
    // Reached only if the unwinding stopped at the codec entry and did not carry on through this
    // command.
    out.LastStepsRan = true;
    return out;
}

std::string ProgressTitle(int pass, int passes, int percent) {
    char buf[160];
    // The percentage is padded to three places, so 5 appears as two blanks and the digit.
    std::snprintf(buf, sizeof buf, "Orvik 2.0 - picture.tst: %d/%d %3d%%", pass, passes, percent);
    return buf;
}

}  // namespace

class OperationTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // The new state must be in place before the load, and the captions are cleared last so
        // that titles set while the window was created do not count.
        Codec = TestCodecState{};
        viewer->FileTitle = "picture.tst";
        CountDispatchOfCancelAndClose();
        backend->Captions.clear();
    }
    void TearDown() override {
        // Covers cancelled and finished loads alike, since each path must have set the pointer to
        // null.
        EXPECT_EQ(Codec.Scratch, nullptr) << "the codec's buffer was not released";
        ViewerTest::TearDown();
    }
    // Marks the time spent inside the handlers of a pumped 1058 or close, so
    // that the abort routine can tell whether it runs there or on the codec's
    // own stack.
    void CountDispatchOfCancelAndClose() {
        // The wrapper forwards to DefaultProcessing, so closing still asks its usual question;
        // only the depth counter around it is new. The counter is above 0 exactly while a handler
        // is active, and AbortTestRead turns that into AbortInDispatch.
        viewer->OnMessage(WM_CLOSE, [this](uint64_t w, int64_t l) {
            ++Codec.DispatchDepth;
            int64_t r = viewer->DefaultProcessing(WM_CLOSE, w, l);
            --Codec.DispatchDepth;
            return r;
        });
        viewer->OnCommand(1058, [this] {
            ++Codec.DispatchDepth;
            viewer->CMCancelOperation();
            --Codec.DispatchDepth;
        });
    }
    // Posts a message once, when the reader has decoded `atRow` rows.
    void PostDuringLoad(int atRow, uint32_t msg, uint64_t wParam) {
        // The flag lives in the lambda and survives between calls, hence mutable. Without it,
        // every pump that finds the same row count would post another message, and the test would
        // see more than one prompt.
        backend->OnProcessEvents = [this, atRow, msg, wParam, posted = false]() mutable {
            if (!posted && Codec.RowsDecoded == atRow) {
                posted = true;
                PostMessage(viewer, msg, wParam, 0);
            }
        };
    }
};

TEST_F(OperationTest, ProgressTitleHasTheExactFormatAndChangesOnlyWithThePercentage) {
    struct Case {
        int32_t rows;
        int16_t passes;
    };
    // 1000 rows give every percentage from 0 to 100 once; a one-row pass
    // shows 100% at its first step, so only the reset before each pass makes
    // the second pass visible.
    for (Case c : {Case{1000, 1}, Case{250, 2}, Case{1, 2}, Case{7, 1}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.passes) + " passes");
        Codec = TestCodecState{};
        Codec.RowsPerPass = c.rows;
        Codec.Passes = c.passes;
        backend->Captions.clear();
        LoadOutcome out = RunTestLoad(viewer);
        EXPECT_EQ(out.Result, 1);
        EXPECT_EQ(out.MenuDuringLoad, "&Loading (click here to cancel)...");
        std::vector<std::string> expected;
        for (int pass = 0; pass < c.passes; ++pass) {
            // Starts below any percentage, so each pass shows its first title even if the pass
            // before ended on the same number. With Case{1, 2} this gives 1/2 at 100% and then 2/2
            // at 100%.
            int last = -1;
            for (int32_t row = 1; row <= c.rows; ++row) {
                // Integer division rounds down: 7 rows give 14, 28, 42, 57, 71, 85 and 100. With
                // 250 rows, rows 1 and 2 both give 0 and only the first adds a title.
                int percent = int(int64_t(row) * 100 / c.rows);
                if (percent != last) expected.push_back(ProgressTitle(pass + 1, c.passes, percent));
                last = percent;
            }
        }
        // The view's own titles, before and after the load, are not progress.
        const std::regex progressTitle("Orvik 2\\.0 - picture\\.tst: [0-9]+/[0-9]+ [ 0-9]{2}[0-9]%");
        std::vector<std::string> shown;
        for (const std::string& caption : backend->Captions)
            if (std::regex_match(caption, progressTitle)) shown.push_back(caption);
        EXPECT_EQ(shown, expected);
    }
    // Checks the helper itself against a literal, since the comparison above would not notice a
    // format mistake the two sides shared.
    EXPECT_EQ(ProgressTitle(1, 1, 5), "Orvik 2.0 - picture.tst: 1/1   5%");
}

TEST_F(OperationTest, CancelAnsweredYesUnwindsFromTheCodecsOwnStackAndFinishesTheCommand) {
    // With 1000 rows this lands halfway, after the block was allocated and before the pass is
    // complete.
    PostDuringLoad(500, WM_COMMAND, 1058);
    backend->Answers = {IDYES};
    LoadOutcome out = RunTestLoad(viewer);

    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to cancel ?");
    EXPECT_EQ(backend->Prompts[0].Style, MB_YESNO | MB_ICONQUESTION);

    EXPECT_EQ(Codec.AbortRuns, 1);
    EXPECT_TRUE(Codec.AbortInBody) << "the abort routine must run on the codec's stack";
    EXPECT_FALSE(Codec.AbortInDispatch) << "the abort routine must not run inside the pumped handler";
    EXPECT_EQ(Codec.CancelledAtAbort, 1);
    EXPECT_EQ(Codec.RowsDecoded, 500) << "no row may be decoded after the cancel";
    // The block existed: the rows read so far stay, and the command ends normally.
    EXPECT_EQ(out.Result, 1);
    EXPECT_TRUE(out.LastStepsRan);
    EXPECT_EQ(viewer->HasImage, 1);
    // The first row was written in pass 0, which stores 1, so the partial picture's contents
    // survived the unwinding.
    EXPECT_EQ(viewer->ImageBits[0], 1);
    EXPECT_EQ(viewer->OperationKind, OpIdle);
    EXPECT_EQ(viewer->PendingAbort, OpIdle);
    EXPECT_EQ(viewer->GetMenu()->Items.at(0).Text, "&File");
    EXPECT_EQ(backend->Cursor, CursorId::Arrow);
    // Cancelling the operation must not end the application, unlike a close answered with yes.
    EXPECT_FALSE(QuitPosted());
}

TEST_F(OperationTest, CancelBeforeTheBlockExistsLeavesNoImage) {
    Codec.HeaderSteps = 3;
    backend->OnProcessEvents = [this, posted = false]() mutable {
        // Posted at the first pump, which comes from a header step, so the abort happens before
        // the allocation. The scratch buffer already exists by then, and TearDown checks that it
        // was released.
        if (!posted) {
            posted = true;
            PostMessage(viewer, WM_COMMAND, 1058, 0);
        }
    };
    backend->Answers = {IDYES};
    LoadOutcome out = RunTestLoad(viewer);
    EXPECT_EQ(Codec.AbortRuns, 1);
    EXPECT_EQ(Codec.RowsDecoded, 0);
    EXPECT_EQ(out.Result, 0);
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    EXPECT_TRUE(out.LastStepsRan);
}

TEST_F(OperationTest, CancelAnsweredNoLeavesTheOperationRunning) {
    PostDuringLoad(500, WM_COMMAND, 1058);
    backend->Answers = {IDNO};
    LoadOutcome out = RunTestLoad(viewer);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(Codec.AbortRuns, 0);
    EXPECT_EQ(Codec.RowsDecoded, 1000);
    EXPECT_EQ(out.Result, 1);
    // Reaching the 100% title shows that the load kept reporting progress after the question, not
    // just that it returned.
    EXPECT_NE(std::find(backend->Captions.begin(), backend->Captions.end(), ProgressTitle(1, 1, 100)),
              backend->Captions.end());
}

TEST_F(OperationTest, CloseAnsweredYesEndsTheApplicationWithNoFurtherBox) {
    PostDuringLoad(500, WM_CLOSE, 0);
    backend->Answers = {IDYES};
    LoadOutcome out = RunTestLoad(viewer);

    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to cancel\nthe current operation and quit ?");
    EXPECT_EQ(Codec.AbortRuns, 1);
    EXPECT_TRUE(Codec.AbortInBody);
    EXPECT_FALSE(Codec.AbortInDispatch);
    EXPECT_TRUE(out.LastStepsRan);
    EXPECT_EQ(viewer->Quitting, 1);
    // The window was not closed from CanClose: the posted quit ends the loop.
    EXPECT_TRUE(viewer->Created());
    EXPECT_FALSE(viewer->AcceptsDrops());
    // The loop finds the quit already posted and returns its code, 0, and the count below shows
    // that ending this way asks nothing more.
    EXPECT_EQ(app->MessageLoop(), 0);
    EXPECT_EQ(backend->Prompts.size(), 1u);
}

TEST_F(OperationTest, CloseAnsweredNoContinuesTheLoad) {
    PostDuringLoad(500, WM_CLOSE, 0);
    backend->Answers = {IDNO};
    LoadOutcome out = RunTestLoad(viewer);
    EXPECT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(Codec.AbortRuns, 0);
    EXPECT_EQ(Codec.RowsDecoded, 1000);
    EXPECT_EQ(out.Result, 1);
    EXPECT_EQ(viewer->Quitting, 0);
    // Declining must undo nothing and leave nothing pending: no quit, and the window still takes
    // drops.
    EXPECT_FALSE(QuitPosted());
    EXPECT_TRUE(viewer->AcceptsDrops());
}

TEST_F(OperationTest, WhileQuittingThePumpDispatchesNothing) {
    viewer->Quitting = 1;
    PostMessage(viewer, WM_COMMAND, 1024, 0);
    PostMessage(viewer, WM_COMMAND, 1058, 0);
    viewer->PumpMessages();
    // Both messages stay in the queue, untouched, rather than being taken out and discarded.
    EXPECT_EQ(QueuedMessageCount(), 2u);
    EXPECT_TRUE(backend->DialogsShown.empty());
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(OperationTest, ThePumpDispatchesWithoutAcceleratorsAndKeepsTheQuitForTheMainLoop) {
    viewer->Write14Bmps = 0;
    // A marker value: if Ctrl+S were translated into command 1063 here, the change to PosMode
    // would give it away.
    viewer->PosMode = 3;
    PostMessage(viewer, WM_COMMAND, 1056, 0);   // a menu command: dispatched
    PostMessage(viewer, WM_CHAR, 0x13, 0);      // Ctrl+S, an accelerator of 1063: not translated here
    PostQuitMessage(3);
    viewer->PumpMessages();
    EXPECT_EQ(viewer->Write14Bmps, 1);
    EXPECT_EQ(viewer->PosMode, 3);
    EXPECT_EQ(QueuedMessageCount(), 0u);
    // The pump meets the quit request but must not use it up, otherwise the main loop would never
    // end. The exit code 3 has to survive as well.
    EXPECT_TRUE(QuitPosted());
    EXPECT_EQ(app->MessageLoop(), 3);
}

TEST_F(OperationTest, CancelOperationByKind) {
    struct Case {
        int16_t kind;
        int16_t dropActive;
        int16_t pendingAbort;
        int16_t dropStopped;
    };
    // A load or save is remembered in PendingAbort for the codec to act on, while the slideshow
    // pause leaves it at OpIdle. DropStopped follows DropActive, except that the pause sets it
    // even with no drop active.
    for (Case c : {Case{OpIdle, 0, OpIdle, 0}, Case{OpIdle, 1, OpIdle, 1}, Case{OpSaveJpeg, 0, OpSaveJpeg, 0},
                   Case{OpLoadTarga, 1, OpLoadTarga, 1}, Case{OpSlideshowPause, 0, OpIdle, 1}}) {
        SCOPED_TRACE(c.kind);
        viewer->SetOperation(c.kind);
        viewer->DropActive = c.dropActive;
        // The window is shared by all the cases, so a value left by the one before has to be
        // cleared.
        viewer->DropStopped = 0;
        viewer->CancelOperation();
        EXPECT_EQ(viewer->Cancelled, 1);
        // The kind becomes idle at once although the codec is still on the stack; PendingAbort
        // keeps the kind until SetOperation(OpIdle) clears it.
        EXPECT_EQ(viewer->OperationKind, OpIdle);
        EXPECT_EQ(viewer->PendingAbort, c.pendingAbort);
        EXPECT_EQ(viewer->DropStopped, c.dropStopped);
        viewer->SetOperation(OpIdle);
        EXPECT_EQ(viewer->Cancelled, 0);
        EXPECT_EQ(viewer->PendingAbort, OpIdle);
    }
}

TEST_F(OperationTest, TheThreeBoxesCaptionsButtonsAndIcons) {
    struct Case {
        // Wrapped in a function so that the box opens only after the loop has emptied Prompts and
        // queued the answer.
        std::function<int16_t()> show;
        const char* caption;
        uint32_t style;
        int answer;
        int16_t result;
    };
    const Case cases[] = {
        {[this] { return viewer->ErrorBox(viewer, "Can't open: '%s'.", "a.bmp"); }, "Orvik 2.0 Error",
         MB_OK | MB_ICONEXCLAMATION, IDOK, 0},
        {[this] { return viewer->WarningBox(nullptr, "Can't open: '%s'.", "a.bmp"); }, "Orvik 2.0 Warning",
         MB_OK | MB_ICONEXCLAMATION, IDOK, 0},
        {[this] { return viewer->ConfirmBox(viewer, "Can't open: '%s'.", "a.bmp"); }, "Orvik 2.0 Confirmation",
         MB_YESNO | MB_ICONQUESTION, IDYES, 1},
        {[this] { return viewer->ConfirmBox(viewer, "Can't open: '%s'.", "a.bmp"); }, "Orvik 2.0 Confirmation",
         MB_YESNO | MB_ICONQUESTION, IDNO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        backend->Prompts.clear();
        backend->Answers = {c.answer};
        int16_t result = c.show();
        ASSERT_EQ(backend->Prompts.size(), 1u);
        EXPECT_EQ(backend->Prompts[0].Caption, c.caption);
        EXPECT_EQ(backend->Prompts[0].Text, "Can't open: 'a.bmp'.");
        EXPECT_EQ(backend->Prompts[0].Style, c.style);
        // Only the confirmation's result carries a decision: IDYES must give 1 and IDNO 0. For the
        // other two boxes the table's result is not compared.
        if (c.style == (MB_YESNO | MB_ICONQUESTION)) {
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST_F(OperationTest, OutOfMemoryReportAndLongTextsAreShownWhole) {
    viewer->ReportOutOfMemory();
    // Long enough to overrun a small fixed formatting buffer, so a text cut short would fail the
    // comparison.
    std::string longName(1000, 'x');
    viewer->ErrorBox(viewer, "Can't open: '%s'.", longName.c_str());
    ASSERT_EQ(backend->Prompts.size(), 2u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(backend->Prompts[0].Text, "Not enough memory for this operation ...");
    EXPECT_EQ(backend->Prompts[1].Text, "Can't open: '" + longName + "'.");
}

TEST_F(OperationTest, CancelWithoutAnOperationOnlyMarksTheBatch) {
    // A print batch runs with no operation kind: 1058 stops it after the current file.
    viewer->DropActive = 1;
    backend->Answers = {IDYES};
    Command(1058);
    EXPECT_EQ(viewer->Cancelled, 1);
    EXPECT_EQ(viewer->DropStopped, 1);
    EXPECT_EQ(viewer->PendingAbort, OpIdle);
}

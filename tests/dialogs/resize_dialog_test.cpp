// The Resize dialog and command on a 300 x 200 picture: the boxes follow the
// picture's proportions as the user types and leaves a box, the presets are
// bounding boxes, a size below 1 is refused, and the command resizes only
// to a size that differs from the picture's.
#include "dialogs_support.h"
#include "resources/command_ids.h"

using namespace plat;

namespace orvik_test {
namespace {

// The ids do not follow the sizes: 1024 is 145 and 800 is 146. kCurW and kCurH show the picture's
// size, while kW and kH are the boxes the user edits.
enum { kCurW = 140, kCurH = 141, kFit = 143, k640 = 144, k1024 = 145, k800 = 146, k1280 = 147, kW = 148, kH = 149, kAspect = 150 };

class ResizeDialogTest : public DialogsTest {
protected:
    // The base fixture comes first because the picture is made on what it sets up. The sides are
    // in the ratio 3 to 2, so an exchange of width and height shows in the results.
    void SetUp() override {
        DialogsTest::SetUp();
        MakeImage(300, 200);
    }
    std::string Boxes(TDialog& d) { return Text(d, kW) + "x" + Text(d, kH); }
};

TEST_F(ResizeDialogTest, SetUpShowsTheSizeMarksTheAspectAndLimitsTheBoxes) {
    EXPECT_EQ(RunDialog(CmResize, [&](TDialog& d) {
        EXPECT_EQ(Text(d, kCurW), "300");
        EXPECT_EQ(Text(d, kCurH), "200");
        EXPECT_EQ(Boxes(d), "300x200");
        EXPECT_EQ(Checked(d, kAspect), BF_CHECKED);
        for (int id : {kFit, k640, k800, k1024, k1280}) EXPECT_EQ(Checked(d, id), BF_UNCHECKED) << id;
        // The box keeps four characters, so 9999 is the largest number that can be typed.
        d.UserSetText(kW, "123456");
        EXPECT_EQ(Text(d, kW), "1234");
        d.UserPressEscape();
    }), "TResize");
    EXPECT_EQ(viewer->ImageWidth, 300);
}

TEST_F(ResizeDialogTest, TheOtherSideFollowsTheBoxTheUserLeftAndEnterTakesTheLastOne) {
    // The address of the pixels tells whether a resize took place: a resize leaves the viewer with
    // another buffer.
    uint8_t* before = viewer->ImageBits;
    RunDialog(CmResize, [&](TDialog& d) {
        d.UserSetText(kW, "600");
        d.UserSetFocus(kH);   // Tab
        // 600 * 200 / 300 = 400.
        EXPECT_EQ(Boxes(d), "600x400");
        d.UserSetText(kH, "100");
        // Enter arrives while the height box still has the focus, so no leaving of the box has
        // updated the width. Ok must take the 100 itself and derive 100 * 300 / 200 = 150, not the
        // 600 shown until then.
        d.UserPressEnter();
        EXPECT_TRUE(d.Closed());
    });
    EXPECT_EQ(viewer->ResizeWidth, 150);
    EXPECT_EQ(viewer->ResizeHeight, 100);
    EXPECT_EQ(viewer->ImageWidth, 150);
    EXPECT_EQ(viewer->ImageHeight, 100);
    EXPECT_NE(viewer->ImageBits, before);
}

TEST_F(ResizeDialogTest, PresetsAreBoundingBoxesWithTheAspectAndExactSizesWithout) {
    // With the aspect kept, the width is the tighter limit in all these boxes, and the height is
    // rounded to the nearest: 640 * 200 / 300 = 426.67 gives 427, and 800 gives 533.33, so 533.
    // The fit button and the 1024 preset agree with the aspect on; the row without it tells them
    // apart.
    struct Case {
        int button;
        bool aspect;
        const char* shown;
    };
    // The headless desktop is 1024 x 768; its full-screen client area less a
    // menu bar is 1024 x 732.
    const Case cases[] = {
        {k640, true, "640x427"},  {k640, false, "640x480"},   {k800, true, "800x533"},
        {k1024, true, "1024x683"}, {k1280, true, "1280x853"}, {k1280, false, "1280x1024"},
        {kFit, true, "1024x683"},  {kFit, false, "1024x732"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.aspect ? " with aspect" : " without"));
        RunDialog(CmResize, [&](TDialog& d) {
            // The box starts checked on each opening, so one click clears it.
            if (!c.aspect) d.UserClick(kAspect);
            d.UserSetText(kW, "77");   // the preset's click takes the focus from the box first
            d.UserClick(c.button);
            for (int id : {kFit, k640, k800, k1024, k1280})
                EXPECT_EQ(Checked(d, id), id == c.button ? BF_CHECKED : BF_UNCHECKED) << id;
            EXPECT_EQ(Boxes(d), c.shown);
            d.UserPressEscape();
        });
    }
    EXPECT_EQ(viewer->ImageWidth, 300);
}

TEST_F(ResizeDialogTest, ASizeBelowOneIsRefusedOnLeavingTheBoxAndOnOk) {
    struct Case {
        int box;
        const char* typed;
        const char* message;
        const char* restored;
    };
    const Case cases[] = {
        {kW, "0", "Use a positive number for new cols", "300x200"},
        {kW, "-5", "Use a positive number for new cols", "300x200"},
        {kH, "abc", "Use a positive number for new rows", "300x200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The count below is per row, so the messages of the previous row have to go first.
        backend->Prompts.clear();
        RunDialog(CmResize, [&](TDialog& d) {
            d.UserSetText(c.box, c.typed);
            d.UserSetFocus(kAspect);   // Tab
            EXPECT_EQ(Boxes(d), c.restored);
            // The refusal put the old size back, so the bad text is typed again to reach Ok with
            // it.
            d.UserSetText(c.box, c.typed);
            d.UserPressEnter();        // Ok: the same refusal, and the dialog stays
            EXPECT_FALSE(d.Closed());
            EXPECT_EQ(Boxes(d), c.restored);
            d.UserPressEscape();
        });
        // One message from leaving the box and one from Ok. The assertion stops the test on a
        // wrong count, as the loop alone would pass on an empty list.
        ASSERT_EQ(backend->Prompts.size(), 2u);
        for (const PromptRecord& p : backend->Prompts) {
            EXPECT_EQ(p.Text, c.message);
            EXPECT_EQ(p.Caption, "Orvik 2.0 Error");
        }
    }
    EXPECT_EQ(viewer->ImageWidth, 300);
}

TEST_F(ResizeDialogTest, OkAtThePicturesOwnSizeLeavesItAloneAndAspectOffTakesBothBoxes) {
    uint8_t* before = viewer->ImageBits;
    RunDialog(CmResize, [&](TDialog& d) {
        d.UserSetText(kW, "300");
        d.UserClick(IDOK);
    });
    EXPECT_EQ(viewer->ImageBits, before);
    // The requested size is recorded even when it equals the picture's and the pixels are left
    // alone.
    EXPECT_EQ(viewer->ResizeWidth, 300);
    EXPECT_EQ(viewer->ResizeHeight, 200);

    RunDialog(CmResize, [&](TDialog& d) {
        d.UserClick(kAspect);
        EXPECT_EQ(Checked(d, kAspect), BF_UNCHECKED);
        // 31 x 17 is not in proportion: with the aspect on, a width of 31 would give a height of
        // 21.
        d.UserSetText(kW, "31");
        d.UserSetText(kH, "17");   // typing moves the focus: the width box is taken first
        d.UserClick(IDOK);
    });
    EXPECT_EQ(viewer->ImageWidth, 31);
    EXPECT_EQ(viewer->ImageHeight, 17);
}

TEST_F(ResizeDialogTest, AVeryThinPictureNeverGetsASideOfNothing) {
    // The fixture's 300 x 200 picture is released before the thin one takes its place.
    viewer->FreeImageBits();
    MakeImage(3000, 1);
    RunDialog(CmResize, [&](TDialog& d) {
        // 10 * 1 / 3000 rounds to 0, so the height has to be held at 1.
        d.UserSetText(kW, "10");
        d.UserPressEnter();
    });
    EXPECT_EQ(viewer->ImageWidth, 10);
    EXPECT_EQ(viewer->ImageHeight, 1);
}

}  // namespace
}  // namespace orvik_test

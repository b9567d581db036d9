// TLabeledScrollBar: the number follows the bar at every step of a scroll
// action and at SetValue, the release of the thumb and the end of an action
// add nothing, and with notification on the dialog hears of every update.
#include "dialogs_support.h"
#include "shell/dialogs/controls.h"
#include "shell/dialogs/labeled_scroll_bar.h"

using namespace plat;

namespace orvik_test {
namespace {

using LabeledScrollBarTest = DialogsTest;

TEST_F(LabeledScrollBarTest, TheLabelFollowsEveryStepAndTheDialogHearsOfEachWhenAsked) {
    TDialog d(viewer, "TSlideShowOptions");
    TLabeledScrollBar bar(&d, 138, 137);
    ASSERT_TRUE(bar.BothCreated());
    EXPECT_EQ(bar.Notify, 0);
    EXPECT_EQ(bar.NotifyMessage, 0u);
    int heard = 0;
    d.OnMessage(WM_USER + 7, [&](uint64_t w, int64_t l) {
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(l, 0);
        ++heard;
        return int64_t(0);
    });
    bar.SetRange(0, 60);
    bar.SetLineMagnitude(1);
    bar.SetPageMagnitude(10);
    bar.SetValue(30);
    EXPECT_EQ(Text(d, 137), "30");
    bar.SetNotify(1, WM_USER + 7);

    struct Step {
        int code, thumb;
        const char* label;
        int notices;   // messages to the dialog for this step
    };
    const Step steps[] = {
        {SB_LINEDOWN, 0, "31", 1}, {SB_LINEUP, 0, "30", 1}, {SB_PAGEDOWN, 0, "40", 1}, {SB_PAGEUP, 0, "30", 1},
        {SB_THUMBTRACK, 12, "12", 1}, {SB_TOP, 0, "0", 1}, {SB_BOTTOM, 0, "60", 1},
        // Releasing the thumb and ending the action keep the class library's
        // handling alone: the bar moves, the number is what tracking left.
        {SB_THUMBPOSITION, 44, "60", 0}, {SB_ENDSCROLL, 0, "60", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        int before = heard;
        d.UserScroll(138, s.code, s.thumb);
        EXPECT_EQ(Text(d, 137), s.label);
        EXPECT_EQ(heard - before, s.notices);
    }
    EXPECT_EQ(bar.GetPosition(), 44);
    bar.SetValue(500);   // clamped, and shown as it is
    EXPECT_EQ(Text(d, 137), "60");
    bar.SetNotify(0, WM_USER + 7);
    int before = heard;
    d.UserScrollAction(138, SB_LINEUP);
    EXPECT_EQ(Text(d, 137), "59");
    EXPECT_EQ(heard, before);
    bar.ShowValue(-12);
    EXPECT_EQ(Text(d, 137), "-12");
}

TEST_F(LabeledScrollBarTest, ADialogWhoseBarOrLabelIsMissingEndsAsCancelledWithTheMemoryMessage) {
    struct Broken : TDialog {
        explicit Broken(TWindow* parent) : TDialog(parent, "TSlideShowOptions"), bar(this, 138, 999) {}
        void SetupWindow() override { ControlsCreated(*this, {}, {&bar}); }
        TLabeledScrollBar bar;
    } broken(viewer);
    EXPECT_TRUE(broken.bar.Created());
    EXPECT_FALSE(broken.bar.BothCreated());
    EXPECT_EQ(broken.Execute(), IDCANCEL);
    EXPECT_TRUE(backend->DialogsShown.empty());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Not enough memory for this operation ..."});
}

}  // namespace
}  // namespace orvik_test

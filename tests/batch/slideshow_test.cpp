// The slideshow on the simulated clock: automatic and manual advance, a
// delay of 0, cycling, the mouse during a pause, a file that fails, a show
// in which nothing loads, a delay from an edited file, no timer, quitting.
// Each slide is seen when the show pumps messages on it; the clock jumps to
// the slide timer whenever the show waits.
#include "batch/drop_support.h"
#include "gif/gif_builder.h"

namespace {

using namespace plat;

const char* const kPauseMenu = "&Pausing (click here to cancel)...";

struct Slide {
    uint64_t at;
    std::string title;
    bool operator==(const Slide& o) const { return at == o.at && title == o.title; }
};

std::ostream& operator<<(std::ostream& out, const Slide& s) { return out << s.title << " at " << s.at; }

class SlideshowTest : public orvik_test::DropTest {
protected:
    void SetUp() override {
        DropTest::SetUp();
        viewer->DropMode = 0;
        viewer->AutoSlideshow = 1;
        viewer->DelaySlideshow = 5;
        viewer->CycleSlideshow = 0;
        a = MakePicture("a.bmp", FormatWindowsBmp, 300, 200);
        b = MakePicture("b.bmp", FormatWindowsBmp, 200, 300);
        c = MakePicture("c.bmp", FormatWindowsBmp, 250, 250);
        // Every pump of the show: the slide on which it happens, once per
        // slide, and what a test does there.
        backend->OnProcessEvents = [this] {
            if (viewer->DropActive == 0) return;
            if (viewer->HasImage == 1 && (slides.empty() || slides.back().title != viewer->FileTitle)) {
                slides.push_back({backend->Clock, viewer->FileTitle});
                if (onSlide) onSlide(slides.size());
            }
            if (viewer->SlideWaiting == 1 && BusyMenu() == kPauseMenu) pausedUnderTheMenu = true;
            if (clickToAdvance && viewer->SlideWaiting == 1 && !clickedThisSlide) {
                clickedThisSlide = true;
                ++clicks;
                PostMessage(viewer, WM_LBUTTONDOWN, MK_LBUTTON, MakeLong(10, 10));
                PostMessage(viewer, WM_LBUTTONUP, 0, MakeLong(10, 10));
            }
            if (viewer->SlideWaiting == 0) clickedThisSlide = false;
        };
    }
    void Click(uint32_t down, uint32_t up) {
        PostMessage(viewer, down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, MakeLong(10, 10));
        PostMessage(viewer, up, 0, MakeLong(10, 10));
    }
    // No WM_TIMER comes any more, however long one waits.
    bool TimerStopped() {
        backend->Advance(120000);
        Message m;
        bool timer = false;
        while (PeekMessage(m)) timer = timer || m.Msg == WM_TIMER;
        return !timer;
    }

    std::string a, b, c;
    std::vector<Slide> slides;
    std::function<void(size_t)> onSlide;   // called with the number of slides seen so far
    bool clickToAdvance = false;
    bool clickedThisSlide = false;
    int clicks = 0;
    bool pausedUnderTheMenu = false;
};

TEST_F(SlideshowTest, AnAutomaticShowPausesOnEverySlideButTheLast) {
    backend->Clock = 1000;
    ASSERT_TRUE(Drop({a, b, c}));
    EXPECT_EQ(slides, (std::vector<Slide>{{1000, "a.bmp"}, {6000, "b.bmp"}}));
    // The third is shown and the show ends at once.
    EXPECT_EQ(backend->Clock, 11000u);
    EXPECT_EQ(viewer->FileTitle, "c.bmp");
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - c.bmp: 250x250x16.7 Million");
    EXPECT_EQ(Client().Width(), 250);   // each slide is fitted
    EXPECT_TRUE(pausedUnderTheMenu);
    EXPECT_EQ(viewer->ManualAdvance, 0);
    EXPECT_TRUE(backend->Prompts.empty());
    ExpectTheFrameEnded();
    EXPECT_TRUE(TimerStopped());
}

TEST_F(SlideshowTest, AManualShowWaitsForAClickOnEverySlideButTheLast) {
    viewer->AutoSlideshow = 0;
    clickToAdvance = true;
    ASSERT_TRUE(Drop({a, b, c}));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(slides, (std::vector<Slide>{{0, "a.bmp"}, {0, "b.bmp"}}));
    EXPECT_EQ(backend->Clock, 0u);   // no timer ran
    EXPECT_EQ(viewer->FileTitle, "c.bmp");
    EXPECT_TRUE(pausedUnderTheMenu);
    ExpectTheFrameEnded();
    // After the show a press starts a selection again.
    PostMessage(viewer, WM_LBUTTONDOWN, MK_LBUTTON, MakeLong(10, 10));
    Pump();
    EXPECT_EQ(viewer->Selecting, 1);
}

// A delay of 0: an automatic show runs as fast as the slides load, without
// the pause menu; a manual one still waits for a click on each but the last.
TEST_F(SlideshowTest, WithNoDelayOnlyAManualShowPauses) {
    for (int16_t automatic : {1, 0}) {
        SCOPED_TRACE(automatic ? "automatic" : "manual");
        slides.clear();
        clicks = 0;
        pausedUnderTheMenu = false;
        viewer->AutoSlideshow = automatic;
        viewer->DelaySlideshow = 0;
        clickToAdvance = !automatic;
        std::vector<std::string> menus;
        auto record = backend->OnProcessEvents;
        backend->OnProcessEvents = [&] {
            record();
            menus.push_back(BusyMenu());
        };
        ASSERT_TRUE(Drop({a, b, c}));
        backend->OnProcessEvents = record;
        const bool sawPause = std::find(menus.begin(), menus.end(), kPauseMenu) != menus.end();
        EXPECT_EQ(sawPause, !automatic);
        EXPECT_EQ(clicks, automatic ? 0 : 2);
        EXPECT_EQ(backend->Clock, 0u);
        EXPECT_EQ(viewer->FileTitle, "c.bmp");
        ExpectTheFrameEnded();
    }
}

TEST_F(SlideshowTest, ACyclingShowAlternatesUntilItIsCancelled) {
    viewer->CycleSlideshow = 1;
    viewer->DelaySlideshow = 2;
    onSlide = [this](size_t n) {
        if (n < 5) return;
        backend->Answers.push_back(IDYES);
        Click(WM_RBUTTONDOWN, WM_RBUTTONUP);
    };
    ASSERT_TRUE(Drop({a, b}));
    // The second slide pauses too, and the show starts again after it.
    EXPECT_EQ(slides, (std::vector<Slide>{{0, "a.bmp"}, {2000, "b.bmp"}, {4000, "a.bmp"}, {6000, "b.bmp"}, {8000, "a.bmp"}}));
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel ?"});
    EXPECT_EQ(viewer->DropStopped, 1);
    EXPECT_EQ(backend->Clock, 8000u);   // the cancel ended the pause at once
    ExpectTheFrameEnded();
    EXPECT_TRUE(TimerStopped());
}

// During an automatic pause a left click does nothing; a right click asks
// whether to cancel: No lets the pause go on, Yes ends the show before the
// next file.
TEST_F(SlideshowTest, TheMouseDuringAnAutomaticPause) {
    onSlide = [this](size_t n) {
        if (n == 1) Click(WM_LBUTTONDOWN, WM_LBUTTONUP);
        if (n == 2) {
            backend->Answers.push_back(IDNO);
            Click(WM_RBUTTONDOWN, WM_RBUTTONUP);
        }
    };
    ASSERT_TRUE(Drop({a, b, c}));
    EXPECT_EQ(slides, (std::vector<Slide>{{0, "a.bmp"}, {5000, "b.bmp"}}));
    EXPECT_EQ(viewer->FileTitle, "c.bmp");
    EXPECT_EQ(backend->Clock, 10000u);
    EXPECT_EQ(viewer->Selecting, 0);
    EXPECT_EQ(viewer->HasSelection, 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel ?"});

    slides.clear();
    backend->Prompts.clear();
    backend->Clock = 0;
    onSlide = [this](size_t n) {
        backend->Answers.push_back(IDYES);
        Click(WM_RBUTTONDOWN, WM_RBUTTONUP);
    };
    ASSERT_TRUE(Drop({a, b, c}));
    EXPECT_EQ(slides, (std::vector<Slide>{{0, "a.bmp"}}));
    EXPECT_EQ(viewer->FileTitle, "a.bmp");
    EXPECT_EQ(backend->Clock, 0u);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel ?"});
    ExpectTheFrameEnded();
    EXPECT_TRUE(TimerStopped());
}

// A file that fails is skipped after its message, without a pause of its
// own: the next slide follows one delay after the last good one.
TEST_F(SlideshowTest, AFileThatFailsIsSkippedWithoutAPause) {
    ASSERT_TRUE(Drop({a, Path("missing.bmp"), c, b}));
    EXPECT_EQ(slides, (std::vector<Slide>{{0, "a.bmp"}, {5000, "c.bmp"}}));
    EXPECT_EQ(backend->Clock, 10000u);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(viewer->FileTitle, "b.bmp");
    ExpectTheFrameEnded();
}

// Cycling through files of which none loads would repeat their error boxes
// for ever, with no pause to cancel in: the show ends after that pass.
TEST_F(SlideshowTest, ACyclingShowInWhichNothingLoadsEndsAfterOnePass) {
    viewer->CycleSlideshow = 1;
    orvik_test::WriteText(Path("notes.txt"), "no picture here\n");
    // Should the show go round again, stop it after a few passes so that
    // the test fails instead of hanging.
    backend->OnPrompt = [this](const PromptRecord&) {
        if (backend->Prompts.size() >= 10) viewer->DropStopped = 1;
    };
    ASSERT_TRUE(Drop({Path("missing.bmp"), Path("notes.txt")}));
    EXPECT_EQ(backend->Prompts.size(), 2u);
    EXPECT_TRUE(slides.empty());
    ExpectTheFrameEnded();
}

// A delay from an edited settings file is held to the 60 seconds the timer
// period allows; a negative one is no pause.
TEST_F(SlideshowTest, ADelayOutsideZeroToSixtyIsHeldToIt) {
    struct Case {
        int16_t delay;
        uint64_t pause;
    };
    for (const Case& k : {Case{60, 60000}, Case{61, 60000}, Case{500, 60000}, Case{32767, 60000}, Case{-3, 0}}) {
        SCOPED_TRACE(k.delay);
        slides.clear();
        backend->Clock = 0;
        viewer->DelaySlideshow = k.delay;
        ASSERT_TRUE(Drop({a, b}));
        EXPECT_EQ(backend->Clock, k.pause);
        EXPECT_EQ(viewer->FileTitle, "b.bmp");
        EXPECT_EQ(viewer->DelaySlideshow, k.delay);   // the setting itself is left as the file has it
        ExpectTheFrameEnded();
    }
}

TEST_F(SlideshowTest, WithoutATimerTheShowGoesOnByClick) {
    backend->NoTimers = true;
    clickToAdvance = true;
    ASSERT_TRUE(Drop({a, b, c}));
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"System clock not available,\nproceeding with manual advance."});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(viewer->ManualAdvance, 1);
    EXPECT_EQ(viewer->FileTitle, "c.bmp");
    ExpectTheFrameEnded();
}

TEST_F(SlideshowTest, QuittingDuringAPauseEndsTheShow) {
    onSlide = [this](size_t) {
        backend->Answers.push_back(IDYES);
        PostMessage(viewer, WM_CLOSE, 0, 0);
    };
    ASSERT_TRUE(Drop({a, b, c}));
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel\nthe current operation and quit ?"});
    EXPECT_EQ(slides, (std::vector<Slide>{{0, "a.bmp"}}));
    EXPECT_EQ(viewer->FileTitle, "a.bmp");
    EXPECT_EQ(viewer->Quitting, 1);
    EXPECT_EQ(viewer->DropStopped, 1);
    EXPECT_FALSE(viewer->AcceptsDrops());   // shut down: no drop any more
}


// An animation longer than the delay is shown once through: two frames of
// 4 s each keep the slide 8 s where the delay is 5.
TEST_F(SlideshowTest, AnAnimationIsShownOnceThroughBeforeTheNextSlide) {
    viewer->PlaysAnimations = true;
    gif_test::GifBuilder g;
    g.Signature("89a").Screen(2, 1, {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}});
    g.Raw({0x21, 0xFF, 11}).Raw({'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}).Raw({3, 1, 0, 0, 0});
    for (uint8_t index : {0, 1}) {
        g.Extension(0xF9, {0x04, 0x90, 0x01, 0});   // 400 hundredths
        g.Raw({0x2C}).Le16(0).Le16(0).Le16(2).Le16(1).Raw({0, 2});
        g.Raw(gif_test::SubBlocks(gif_test::LzwCodes({index, index}, 2)));
    }
    orvik_test::WriteFile(dir / "anim.gif", g.Trailer().bytes);
    backend->Clock = 1000;
    ASSERT_TRUE(Drop({Path("anim.gif"), a, b}));
    ASSERT_GE(slides.size(), size_t(2));
    EXPECT_EQ(slides[0], (Slide{1000, "anim.gif"}));
    EXPECT_EQ(slides[1], (Slide{9000, "a.bmp"}));
}

}  // namespace

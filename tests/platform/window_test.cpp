// The class library's windows: response-table dispatch, invalidation and
// painting, ScrollWindow, the message queue with its order, timers on the
// simulated clock, activation.
#include <string>

#include "platform_support.h"

namespace platform_test {
namespace {

using WindowTest = PlatformTest;

TEST_F(WindowTest, ResponseTablesDispatchByMessageAndByCommandIdElseDefaultProcessing) {
    auto w = OpenWindow(100, 80);
    std::vector<std::string> calls;
    w->OnMessage(WM_USER + 0x13, [&](uint64_t wp, int64_t lp) {
        calls.push_back("user " + std::to_string(wp) + " " + std::to_string(lp));
        return int64_t(77);
    });
    w->OnCommand(1030, [&] { calls.push_back("command 1030"); });

    EXPECT_EQ(SendMessage(w.get(), WM_USER + 0x13, 5, 6), 77);
    // The command id is the low word; the high word of lParam says "from an accelerator".
    SendMessage(w.get(), WM_COMMAND, 1030, kFromAccelerator);
    SendMessage(w.get(), WM_COMMAND, 0x10000 | 1030, 0);
    SendMessage(w.get(), WM_COMMAND, 1031, 0);   // no entry: nothing
    EXPECT_EQ(calls, (std::vector<std::string>{"user 5 6", "command 1030", "command 1030"}));
    EXPECT_TRUE(w->HasCommand(1030));
    EXPECT_FALSE(w->HasCommand(1031));

    // The class library's exit command closes the window when CanClose agrees.
    SendMessage(w.get(), WM_COMMAND, CM_EXIT, 0);
    EXPECT_FALSE(w->Created());
}

TEST_F(WindowTest, InvalidRectanglesAccumulateAndOnePaintCoversThemWithTheClipSet) {
    auto w = OpenWindow(100, 80);
    Pump();
    w->Paints.clear();
    std::vector<Rect> clips;
    w->OnPaint = [&](TDC& dc, PaintStruct&) { clips.push_back(dc.Clip()); };

    Rect a{10, 10, 20, 20}, b{50, 5, 60, 30}, outside{90, 70, 200, 200};
    w->InvalidateRect(&a, false);
    w->InvalidateRect(&b, false);
    w->InvalidateRect(&outside, false);
    EXPECT_EQ(w->InvalidRegion(), (Rect{10, 5, 100, 80}));
    w->UpdateWindow();
    ASSERT_EQ(w->Paints.size(), 1u);
    EXPECT_EQ(w->Paints[0], (Rect{10, 5, 100, 80}));
    EXPECT_EQ(clips[0], w->Paints[0]);
    EXPECT_FALSE(w->HasInvalidRegion());
    w->UpdateWindow();   // nothing invalid: no paint
    EXPECT_EQ(w->Paints.size(), 1u);

    // Validating a full-width band at the top shrinks the region; a hole in
    // the middle leaves it whole (painted again rather than missed).
    Rect all{0, 0, 100, 80}, top{0, 0, 100, 30}, hole{40, 40, 50, 50};
    w->InvalidateRect(&all, false);
    w->ValidateRect(&top);
    EXPECT_EQ(w->InvalidRegion(), (Rect{0, 30, 100, 80}));
    w->ValidateRect(&hole);
    EXPECT_EQ(w->InvalidRegion(), (Rect{0, 30, 100, 80}));
    w->ValidateRect(nullptr);
    EXPECT_FALSE(w->HasInvalidRegion());
}

TEST_F(WindowTest, APaintOfTheWholePictureConvertsOnlyTheInvalidRectangle) {
    auto w = OpenWindow(40, 30);
    Dib d = MakeDib24(40, 30, Coded);
    w->OnPaint = [&](TDC& dc, PaintStruct&) {
        dc.SetDIBitsToDevice(0, 0, 40, 30, 0, 0, 0, 30, d.Bits.data(), &d.Info.Header, DIB_RGB_COLORS);
    };
    Pump();
    ASSERT_EQ(w->GetSurface().Pixel(39, 29), Coded(39, 29));
    // The picture changes everywhere, but only a part is invalidated.
    Dib changed = MakeDib24(40, 30, [](int32_t x, int32_t y) { return Coded(x, y) ^ 0x00FF00; });
    d.Bits = changed.Bits;
    Rect part{5, 7, 12, 20};
    w->InvalidateRect(&part, false);
    w->UpdateWindow();
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(w->GetSurface().Pixel(x, y), part.Contains({x, y}) ? Coded(x, y) ^ 0x00FF00 : Coded(x, y)) << x << ", " << y;
}

TEST_F(WindowTest, TheBackgroundIsLaidOnlyWhenErasingWasAsked) {
    auto w = OpenWindow(40, 30);
    Pump();
    Surface& s = w->GetSurface();
    s.Fill(s.Bounds(), 0x010203);
    Rect r{0, 0, 10, 10};
    w->InvalidateRect(&r, false);
    w->UpdateWindow();
    EXPECT_EQ(s.Pixel(5, 5), 0x010203u);
    w->InvalidateRect(&r, true);
    w->UpdateWindow();
    EXPECT_EQ(s.Pixel(5, 5), w->Background());
    EXPECT_EQ(s.Pixel(15, 15), 0x010203u);
}

TEST_F(WindowTest, ScrollWindowMovesThePixelsAndInvalidatesTheUncoveredStrip) {
    struct Case {
        int32_t dx, dy;
        Rect strip;
    };
    const Case cases[] = {
        {5, 0, {0, 0, 5, 30}},
        {-7, 0, {33, 0, 40, 30}},
        {0, 4, {0, 0, 40, 4}},
        {0, -6, {0, 24, 40, 30}},
        {3, -2, {0, 0, 40, 30}},   // both strips: their union
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        auto w = OpenWindow(40, 30);
        Pump();
        Surface& s = w->GetSurface();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) s.Row(y)[x] = Coded(x, y);
        w->ScrollWindow(c.dx, c.dy, nullptr, nullptr);
        EXPECT_EQ(w->InvalidRegion(), c.strip);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                int32_t fx = x - c.dx, fy = y - c.dy;
                if (fx < 0 || fy < 0 || fx >= 40 || fy >= 30) continue;   // uncovered
                ASSERT_EQ(s.Pixel(x, y), Coded(fx, fy)) << x << ", " << y;
            }
    }
}

TEST_F(WindowTest, ScrollWindowCarriesThePendingInvalidRegionAlong) {
    auto w = OpenWindow(40, 30);
    Pump();
    Rect pending{10, 10, 14, 12};
    w->InvalidateRect(&pending, false);
    w->ScrollWindow(-5, 0, nullptr, nullptr);
    // The pending part moved to {5, 10, 9, 12}; with the strip {35, 0, 40, 30}
    // the region's bounding rectangle is:
    EXPECT_EQ(w->InvalidRegion(), (Rect{5, 0, 40, 30}));

    // A scroll as far as the area is wide repaints all of it.
    Pump();
    w->ScrollWindow(0, 30, nullptr, nullptr);
    EXPECT_EQ(w->InvalidRegion(), (Rect{0, 0, 40, 30}));
}

TEST_F(WindowTest, PostedMessagesArePumpedInOrderThenQuit) {
    auto a = OpenWindow(20, 20, {WM_USER + 1, WM_USER + 2});
    auto b = OpenWindow(20, 20, {WM_USER + 1});
    Pump();
    PostMessage(a.get(), WM_USER + 1, 1, 10);
    PostMessage(b.get(), WM_USER + 1, 2, 20);
    PostQuitMessage(3);
    PostMessage(a.get(), WM_USER + 2, 3, 30);
    Message m;
    std::vector<uint64_t> order;
    while (GetMessage(m)) {
        order.push_back(m.WParam);
        DispatchMessage(m);
    }
    // The quit request waits until everything posted before and after it is done.
    EXPECT_EQ(order, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(m.Msg, unsigned(WM_QUIT));
    EXPECT_EQ(QuitCode(), 3);
    EXPECT_EQ(a->Seen, (std::vector<Recorded>{{WM_USER + 1, 1, 10}, {WM_USER + 2, 3, 30}}));
    EXPECT_EQ(b->Seen, (std::vector<Recorded>{{WM_USER + 1, 2, 20}}));
}

TEST_F(WindowTest, MessagesOfADestroyedWindowAreDropped) {
    auto a = OpenWindow(20, 20, {WM_USER});
    PostMessage(a.get(), WM_USER, 1, 0);
    a->Destroy();
    EXPECT_EQ(QueuedMessageCount(), 0u);
    Pump();
    EXPECT_TRUE(a->Seen.empty());
}

TEST_F(WindowTest, PaintComesAfterPostedMessagesAndBeforeTimers) {
    auto w = OpenWindow(20, 20, {WM_USER, WM_TIMER});
    Pump();
    std::vector<uint32_t> order;
    w->OnPaint = [&](TDC&, PaintStruct&) { order.push_back(WM_PAINT); };
    w->OnMessage(WM_USER, [&](uint64_t, int64_t) { order.push_back(WM_USER); return int64_t(0); });
    w->OnMessage(WM_TIMER, [&](uint64_t, int64_t) { order.push_back(WM_TIMER); return int64_t(0); });
    SetTimer(w.get(), 1, 10);
    backend->Advance(10);
    w->InvalidateRect(nullptr, false);
    PostMessage(w.get(), WM_USER);
    Pump();
    EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER, WM_PAINT, WM_TIMER}));
}

TEST_F(WindowTest, ATimerFiresOnlyAfterItsTimeHasPassedAndUntilKilled) {
    auto w = OpenWindow(20, 20, {WM_TIMER});
    Pump();
    ASSERT_TRUE(SetTimer(w.get(), 1, 100));
    backend->Advance(99);
    Pump();
    EXPECT_TRUE(w->Seen.empty());
    backend->Advance(1);
    Pump();
    ASSERT_EQ(w->Seen.size(), 1u);
    EXPECT_EQ(w->Seen[0], (Recorded{WM_TIMER, 1, 0}));
    Pump();   // not again until another period has passed
    EXPECT_EQ(w->Seen.size(), 1u);
    backend->Advance(100);
    Pump();
    EXPECT_EQ(w->Seen.size(), 2u);

    // With nothing else to do, GetMessage waits: the clock moves on to the timer.
    Message m;
    ASSERT_TRUE(GetMessage(m));
    EXPECT_EQ(m.Msg, unsigned(WM_TIMER));
    EXPECT_EQ(backend->Clock, 300u);

    EXPECT_TRUE(KillTimer(w.get(), 1));
    EXPECT_FALSE(KillTimer(w.get(), 1));
    backend->Advance(1000);
    Pump();
    EXPECT_EQ(w->Seen.size(), 2u);
    EXPECT_FALSE(GetMessage(m));   // nothing can ever arrive now
}

TEST_F(WindowTest, ShowingActivatesAndSwitchingAwayDeactivates) {
    const std::vector<uint32_t> watch = {WM_ACTIVATE, WM_QUERYNEWPALETTE};
    auto w = OpenWindow(20, 20, watch);
    EXPECT_EQ(GetActiveWindow(), w.get());
    EXPECT_EQ(w->Seen, (std::vector<Recorded>{{WM_ACTIVATE, uint64_t(WA_ACTIVE), 0}, {WM_QUERYNEWPALETTE, 0, 0}}));

    w->Seen.clear();
    backend->ActivateOtherProgram();
    EXPECT_EQ(GetActiveWindow(), nullptr);
    backend->ActivateWindow(*w);
    w->ShowWindow(SW_SHOWMINIMIZED);
    backend->ActivateOtherProgram();
    backend->ActivateWindow(*w);   // while minimized: the high word of lParam says so
    EXPECT_EQ(w->Seen, (std::vector<Recorded>{{WM_ACTIVATE, uint64_t(WA_INACTIVE), 0},
                                              {WM_ACTIVATE, uint64_t(WA_ACTIVE), 0},
                                              {WM_QUERYNEWPALETTE, 0, 0},
                                              {WM_ACTIVATE, uint64_t(WA_INACTIVE), MakeLong(0, 1)},
                                              {WM_ACTIVATE, uint64_t(WA_ACTIVE), MakeLong(0, 1)},
                                              {WM_QUERYNEWPALETTE, 0, 0}}));

    // Closing the active window deactivates it before it goes.
    w->Seen.clear();
    w->ShowWindow(SW_RESTORE);
    w->CloseWindow();
    EXPECT_EQ(w->Seen, (std::vector<Recorded>{{WM_ACTIVATE, uint64_t(WA_INACTIVE), 0}}));
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

}  // namespace
}  // namespace platform_test

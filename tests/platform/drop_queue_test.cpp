// Dropped files and the queue: a drop posted by the desktop belongs to the
// platform until its handler finishes it, and is released however it ends;
// a window refuses a drag when it takes no drop; and the wait of a pause
// blocks until a message is there (on the simulated clock, until the timer).
#include <gtest/gtest.h>

#include "platform/drop.h"
#include "platform_support.h"

using namespace plat;
using platform_test::PlatformTest;

namespace {

class DropQueueTest : public PlatformTest {};

TEST_F(DropQueueTest, ADropIsReleasedHoweverItEnds) {
    auto w = OpenWindow(100, 100, {WM_DROPFILES});
    auto other = OpenWindow(100, 100);
    std::vector<std::string> seen;
    w->OnMessage(WM_DROPFILES, [&](uint64_t wParam, int64_t) -> int64_t {
        HDROP drop = reinterpret_cast<HDROP>(uintptr_t(wParam));
        for (uint32_t i = 0; i < DragQueryFile(drop, 0xFFFF, nullptr); ++i) {
            std::string name;
            const uint32_t length = DragQueryFile(drop, i, &name);
            EXPECT_EQ(length, name.size());
            seen.push_back(name);
        }
        EXPECT_EQ(DragQueryFile(drop, 2, nullptr), 0u);   // past the last file
        DragFinish(drop);
        return 0;
    });
    // The handler finishes it.
    PostDropFiles(w.get(), {"/a/one.bmp", "/b/" + std::string(200, 'x') + ".gif"});
    EXPECT_EQ(LiveDropCount(), 1u);
    Message m;
    while (PeekMessage(m)) DispatchMessage(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"/a/one.bmp", "/b/" + std::string(200, 'x') + ".gif"}));
    EXPECT_EQ(LiveDropCount(), 0u);
    // A window without a handler lets it go.
    PostDropFiles(other.get(), {"/c.bmp"});
    while (PeekMessage(m)) DispatchMessage(m);
    EXPECT_EQ(LiveDropCount(), 0u);
    // So do a window destroyed before its drop came, and a reset queue.
    PostDropFiles(other.get(), {"/d.bmp"});
    other.reset();
    EXPECT_EQ(LiveDropCount(), 0u);
    PostDropFiles(w.get(), {"/e.bmp"});
    ResetMessageQueue();
    EXPECT_EQ(LiveDropCount(), 0u);
    // A drop the caller made is the caller's.
    DropFiles own{{"/f.bmp"}};
    DragFinish(&own);
    EXPECT_EQ(DragQueryFile(&own, 0xFFFF, nullptr), 1u);
}

TEST_F(DropQueueTest, TheDesktopDropsOnlyOnAWindowThatTakesDrops) {
    auto w = OpenWindow(100, 100, {WM_DROPFILES});
    EXPECT_FALSE(backend->DropOn(*w, {"/a.bmp"}));
    EXPECT_EQ(QueuedMessageCount(), 0u);
    w->DragAcceptFiles(true);
    EXPECT_TRUE(backend->DropOn(*w, {"/a.bmp"}));
    EXPECT_EQ(QueuedMessageCount(), 1u);
}

TEST_F(DropQueueTest, WaitingBlocksUntilAMessageOrTheTimerIsDue) {
    auto w = OpenWindow(100, 100);
    Message m;
    while (PeekMessage(m)) DispatchMessage(m);
    // Nothing queued and nothing that could come: the wait says so.
    EXPECT_FALSE(WaitMessage());
    // A timer: the simulated clock moves to it.
    backend->Clock = 100;
    ASSERT_TRUE(SetTimer(w.get(), 1, 5000));
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(backend->Clock, 5100u);
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.Msg, WM_TIMER);
    // Input that arrives while waiting ends the wait before the timer.
    backend->OnProcessEvents = [&] { PostMessage(w.get(), WM_USER, 0, 0); };
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(backend->Clock, 5100u);
    backend->OnProcessEvents = nullptr;
    KillTimer(w.get(), 1);
    // A system without timers refuses one.
    backend->NoTimers = true;
    EXPECT_FALSE(SetTimer(w.get(), 1, 100));
}

}  // namespace

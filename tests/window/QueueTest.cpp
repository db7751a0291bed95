// The queue's priorities as the program relies on them: posted messages before
// a pending paint, a paint before a due timer, the quit message after posted
// ones and only once, a timer that never piles up while nobody reads, and
// the windows' timers paced and held by a host the program draws inside.

#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "LayerInternal.h"
#include "WindowTestSupport.h"

namespace {

class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        Records().clear();
        Overrides() = ProcOverrides{};
        hwnd = MakeWindow(0, WS_OVERLAPPED | WS_VISIBLE, 10, 10, 100, 80);
        ASSERT_NE(hwnd, (HWND)NULL);
        // Let the window's own first paint and mapping pass.
        ASSERT_TRUE(PumpUntil([] { return !RecordsOf({WM_PAINT}).empty(); }));
        Settle(nullptr);
    }
    void TearDown() override {
        DestroyWindow(hwnd);
        Settle(nullptr);
    }
    static void Idle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    HWND hwnd = NULL;
};

TEST_F(Queue, PostedComesBeforePaintAndPaintBeforeTimer) {
    SetTimer(hwnd, 1, 10, NULL);
    InvalidateRect(hwnd, NULL, FALSE);
    Idle(30);  // the timer is due by now
    ASSERT_TRUE(PostMessageA(hwnd, WM_CLOSE, 0, 0));

    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_CLOSE);  // not dispatched: it would destroy the window
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_PAINT);
    EXPECT_EQ(msg.hwnd, hwnd);
    // Until it is validated the window keeps asking to be painted.
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_PAINT);
    ValidateRect(hwnd, NULL);
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_EQ(msg.wParam, 1u);
    KillTimer(hwnd, 1);
}

TEST_F(Queue, QuitComesAfterPostedMessagesBeforePaintAndOnlyOnce) {
    PostQuitMessage(3);
    PostQuitMessage(7);  // the last code counts; still one quit message
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessageA(NULL, WM_USER + 1, 0, 0));
    InvalidateRect(hwnd, NULL, FALSE);

    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
    EXPECT_EQ(msg.hwnd, (HWND)NULL);
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), FALSE);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_PAINT);
    ValidateRect(hwnd, NULL);
}

// A reader that stops for a while finds one WM_TIMER per timer, not a burst.
TEST_F(Queue, TimerMessagesNeverPileUp) {
    SetTimer(hwnd, 1, 50, NULL);
    SetTimer(hwnd, 1, 10, NULL);  // the same id replaces the timer
    SetTimer(hwnd, 2, 1, NULL);   // raised to the platform's minimum
    Idle(200);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);  // looking does not take it
    std::map<UINT_PTR, int> ticks;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        ASSERT_EQ(msg.message, (UINT)WM_TIMER);
        ++ticks[msg.wParam];
    }
    EXPECT_EQ(ticks, (std::map<UINT_PTR, int>{{1, 1}, {2, 1}}));

    // And the timers go on.
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_TRUE(KillTimer(hwnd, 2));
    EXPECT_FALSE(KillTimer(hwnd, 2));
}

// A timer procedure is called by DispatchMessageA instead of the window's.
TEST_F(Queue, DispatchCallsTheTimersProcedure) {
    static int calls;
    static HWND calledFor;
    calls = 0;
    SetTimer(hwnd, 4, 10, [](HWND h, UINT, UINT_PTR id, DWORD) {
        ++calls;
        calledFor = h;
        EXPECT_EQ(id, 4u);
    });
    Records().clear();
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    ASSERT_EQ(msg.message, (UINT)WM_TIMER);
    DispatchMessageA(&msg);
    KillTimer(hwnd, 4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledFor, hwnd);
    EXPECT_TRUE(RecordsOf({WM_TIMER}).empty());
}

// A daemon's frame-rate setting: a window's timer ticks no sooner than the
// interval after its previous tick; held (the daemon's window unmapped) it
// does not tick at all, and released it ticks at once.
TEST_F(Queue, WindowTimersPacedAndHeldByTheHost) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(60);
    layer::PaceWindowTimers(interval);
    SetTimer(hwnd, 1, 10, NULL);
    MSG msg;
    Clock::time_point previous;
    for (int tick = 0; tick < 5; ++tick) {
        ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
        ASSERT_EQ(msg.message, (UINT)WM_TIMER);
        const Clock::time_point now = Clock::now();
        if (tick > 0) {
            EXPECT_GE(now - previous, interval) << "tick " << tick;
        }
        previous = now;
    }
    layer::PaceWindowTimers(Clock::duration::zero());

    layer::HoldWindowTimers(layer::kHoldHostHidden, true);
    UINT_PTR threadTimer = SetTimer(NULL, 0, 10, NULL);  // not a window's: never held
    bool threadTicked = false;
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(200)) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            EXPECT_FALSE(msg.message == WM_TIMER && msg.hwnd == hwnd) << "a held timer ticked";
            threadTicked |= msg.message == WM_TIMER && msg.hwnd == NULL;
        }
        Idle(5);
    }
    EXPECT_TRUE(threadTicked);
    KillTimer(NULL, threadTimer);
    SetTimer(hwnd, 1, 1000, NULL);  // due in a second, but released it ticks now
    layer::HoldWindowTimers(layer::kHoldHostHidden, false);
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) << "no tick at once after the release";
    KillTimer(hwnd, 1);
}

// A window nobody can see rests: its timers are held while any reason holds
// them, whether the reason is every window's (the monitor off) or its own
// (covered, a frame not yet shown), and tick at once when the last goes and
// the window is seen again. Another window's timer is not held by this
// one's reasons.
TEST_F(Queue, TimersHeldUntilTheLastReasonEnds) {
    const HWND other = MakeWindow(0, WS_OVERLAPPED | WS_VISIBLE, 200, 10, 100, 80);
    ASSERT_NE(other, (HWND)NULL);
    Settle(nullptr);
    const auto holdAll = [](layer::TimerHold r, bool held) { layer::HoldWindowTimers(r, held); };
    const auto holdThis = [this](layer::TimerHold r, bool held) { layer::HoldTimersOf(hwnd, r, held); };
    struct Step {
        std::function<void(layer::TimerHold, bool)> hold;
        layer::TimerHold reason;
        bool held;
        bool ticksNow;  // this window's timer, due in a second, ticks at once
        bool otherTicks;  // the other window's timer ticks meanwhile
    };
    const Step steps[] = {
        {holdThis, layer::kHoldObscured, true, false, true},
        {holdThis, layer::kHoldFramePending, true, false, true},
        {holdThis, layer::kHoldObscured, false, false, true},   // a frame still pending
        {holdAll, layer::kHoldDisplayOff, true, false, false},
        {holdThis, layer::kHoldFramePending, false, false, false},  // the monitor still off
        {holdAll, layer::kHoldDisplayOff, false, true, true},
        // A frame shown releases the hold without bringing the next tick forward.
        {holdThis, layer::kHoldFramePending, true, false, true},
        {holdThis, layer::kHoldFramePending, false, false, true},
    };
    SetTimer(other, 2, 10, NULL);
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& step = steps[i];
        SetTimer(hwnd, 1, 1000, NULL);
        step.hold(step.reason, step.held);
        MSG msg;
        EXPECT_EQ(step.ticksNow, PeekMessageA(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE) == TRUE) << "step " << i;
        bool otherTicked = false;
        for (int wait = 0; wait < 20 && !otherTicked; ++wait) {
            Idle(5);
            otherTicked = PeekMessageA(&msg, other, WM_TIMER, WM_TIMER, PM_REMOVE) == TRUE;
        }
        EXPECT_EQ(step.otherTicks, otherTicked) << "step " << i;
        EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE) && !step.ticksNow) << "step " << i;
    }
    KillTimer(hwnd, 1);
    DestroyWindow(other);
}

}  // namespace

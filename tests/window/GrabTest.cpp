// A full-screen window takes keyboard and pointer when it is shown. When
// another client still holds them, the grab is tried again from the message
// loop, which goes on with timers and input meanwhile, and succeeds once the
// other client lets go.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names

#include "WindowTestSupport.h"

namespace {

TEST(Grab, HeldElsewhereIsRetriedWhileTheLoopGoesOn) {
    Records().clear();
    Overrides().swallowClose = true;
    OtherClient holder;
    ASSERT_NE(holder.dpy(), nullptr);
    const Window holderWindow = holder.MakeMappedWindow(600, 500, 20, 20);
    ASSERT_EQ(XGrabKeyboard(holder.dpy(), holderWindow, True, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    ASSERT_EQ(XGrabPointer(holder.dpy(), holderWindow, True, PointerMotionMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XSync(holder.dpy(), False);

    HWND saver = MakeWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
    ASSERT_NE(saver, (HWND)NULL);
    SetTimer(saver, 7, 10, NULL);
    // Ticks flow while the other client holds the input.
    ASSERT_TRUE(PumpUntil([] { return RecordsOf({WM_TIMER}).size() >= 5; }));

    XUngrabPointer(holder.dpy(), CurrentTime);
    XUngrabKeyboard(holder.dpy(), CurrentTime);
    XSync(holder.dpy(), False);
    const size_t ticks = RecordsOf({WM_TIMER}).size();
    ASSERT_TRUE(PumpUntil([&] { return RecordsOf({WM_TIMER}).size() >= ticks + 10; }));

    // The saver holds the pointer now: motion far outside it still reaches it.
    Records().clear();
    holder.MoveTo(610, 510);
    Settle(holder.dpy());
    const std::vector<Recorded> moves = RecordsOf({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(610, 510));
    DestroyWindow(saver);
    Settle(holder.dpy());
}

}  // namespace

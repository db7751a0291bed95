// A top-most window is raised when it is shown, not again whenever something
// covers it: a window that another client maps above it afterwards (a screen
// locker, an on-screen display, a second saver) stays above, and two such
// windows never fight over the top.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names

#include <atomic>
#include <chrono>
#include <thread>

#include "WindowTestSupport.h"

namespace {

bool Active(HWND hwnd) {
    for (const Recorded& r : Records())
        if (r.hwnd == hwnd && r.message == WM_ACTIVATE && LOWORD(r.wParam) == WA_ACTIVE) return true;
    return false;
}

TEST(Stacking, WindowMappedAboveTheSaverStaysAboveWithoutARaiseWar) {
    Overrides().swallowClose = true;
    HWND saver = MakeWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
    ASSERT_NE(saver, (HWND)NULL);
    ASSERT_TRUE(PumpUntil([&] { return Active(saver); }));
    const Window saverId = (Window)(uintptr_t)saver;

    // Another client's unmanaged window over part of the saver, which raises
    // itself again whenever it is covered, as a locker would.
    std::atomic<bool> stop{false};
    std::atomic<int> saverRestacks{0};
    int overlayIndex = -1, saverIndex = -1;
    std::thread locker([&] {
        OtherClient c;
        Display* dpy = c.dpy();
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
        XSetWindowAttributes attrs = {};
        attrs.override_redirect = True;
        attrs.event_mask = VisibilityChangeMask;
        const Window overlay = XCreateWindow(dpy, DefaultRootWindow(dpy), 50, 50, 100, 80, 0,
                                             CopyFromParent, InputOutput, CopyFromParent,
                                             CWOverrideRedirect | CWEventMask, &attrs);
        XMapRaised(dpy, overlay);
        XSync(dpy, False);
        while (!stop) {
            while (XPending(dpy) > 0) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type == ConfigureNotify && ev.xconfigure.window == saverId) ++saverRestacks;
                if (ev.type == VisibilityNotify && ev.xvisibility.window == overlay &&
                    ev.xvisibility.state != VisibilityUnobscured)
                    XRaiseWindow(dpy, overlay);
            }
            XFlush(dpy);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        XSync(dpy, False);
        overlayIndex = StackIndex(dpy, overlay);
        saverIndex = StackIndex(dpy, saverId);
        XDestroyWindow(dpy, overlay);
    });
    // A second of the saver's own loop with the other window over it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    stop = true;
    locker.join();

    EXPECT_EQ(saverRestacks, 0);
    EXPECT_GT(overlayIndex, saverIndex) << "the window mapped later is no longer above";
    DestroyWindow(saver);
    Settle(nullptr);
}

}  // namespace

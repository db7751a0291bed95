// Keyboard and pointer grabs for the windows that take the input themselves
// (the full-screen window, a message box over it). Another client's grab (a
// menu, a locker) may still be ending when ours is wanted: the missing grab is
// then retried from the message loop for a while, so frames and input go on
// meanwhile.
#include "X11Internal.h"

namespace x11 {

namespace {

const auto kGrabRetryPeriod = std::chrono::milliseconds(20);
const auto kGrabPatience = std::chrono::seconds(2);

// The latest window that asked for the input; earlier requests are moot.
struct PendingGrab {
    Window xid = 0;
    bool keyboard = false;
    bool pointer = false;
    Clock::time_point nextTry;
    Clock::time_point giveUp;
};
PendingGrab g_pending;

bool TryGrabs(PendingGrab& g) {
    Display* dpy = S().dpy;
    if (!g.keyboard)
        g.keyboard = XGrabKeyboard(dpy, g.xid, True, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                     GrabSuccess;
    if (!g.pointer) {
        const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        g.pointer = XGrabPointer(dpy, g.xid, True, mask, GrabModeAsync, GrabModeAsync, None, None,
                                 CurrentTime) == GrabSuccess;
    }
    return g.keyboard && g.pointer;
}

}  // namespace

void GrabInput(Window xid) {
    const Clock::time_point now = Clock::now();
    g_pending = PendingGrab();
    g_pending.xid = xid;
    g_pending.nextTry = now + kGrabRetryPeriod;
    g_pending.giveUp = now + kGrabPatience;
    if (TryGrabs(g_pending)) g_pending.xid = 0;
}

void CancelGrab(Window xid) {
    if (g_pending.xid == xid) g_pending.xid = 0;
}

bool NextGrabRetry(Clock::time_point* when) {
    if (g_pending.xid == 0) return false;
    *when = g_pending.nextTry;
    return true;
}

void RetryPendingGrab() {
    if (g_pending.xid == 0 || S().dpy == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (now < g_pending.nextTry) return;
    // Given up: the window still ends on the input that does reach it.
    if (TryGrabs(g_pending) || now >= g_pending.giveUp) {
        g_pending.xid = 0;
        return;
    }
    g_pending.nextTry = now + kGrabRetryPeriod;
}

}  // namespace x11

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

bool TryGrabs(PendingGrab& g) {
    Display* dpy = X().dpy;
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

bool NextGrabRetry(Clock::time_point* when) {
    const PendingGrab& pending = X().grab;
    if (pending.xid == 0) return false;
    *when = pending.nextTry;
    return true;
}

void RetryPendingGrab() {
    PendingGrab& pending = X().grab;
    if (pending.xid == 0 || X().dpy == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (now < pending.nextTry) return;
    // Given up: the window still ends on the input that does reach it.
    if (TryGrabs(pending) || now >= pending.giveUp) {
        pending.xid = 0;
        return;
    }
    pending.nextTry = now + kGrabRetryPeriod;
}

}  // namespace

void GrabInput(Window xid) {
    PendingGrab& pending = X().grab;
    const Clock::time_point now = Clock::now();
    pending = PendingGrab();
    pending.xid = xid;
    pending.nextTry = now + kGrabRetryPeriod;
    pending.giveUp = now + kGrabPatience;
    if (TryGrabs(pending)) pending.xid = 0;
}

void CancelGrab(Window xid) {
    if (X().grab.xid == xid) X().grab.xid = 0;
}

WaitSource GrabRetrySource() {
    WaitSource source;
    source.deadline = NextGrabRetry;
    source.service = RetryPendingGrab;
    return source;
}

}  // namespace x11

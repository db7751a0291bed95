// Running inside a screen-saver daemon's window: the daemon owns the screen
// and the input, ends the run with a signal (the layer's stop signals), and
// resizes its window when the screen changes. This file watches that window
// as one of the queue's wait sources, and starts afresh at a new size.
#include "NewSize.h"
#include "X11Internal.h"

namespace x11 {

bool EnterDaemonWindow(Window host) {
    X11State& s = X();
    if (EnsureDisplay() == nullptr) return false;
    s.inDaemonWindow = true;
    ErrorTrap trap;
    // Other clients' selections on the window are their own; this adds ours.
    // NOTE: selected before the size is read: a daemon may resize its window
    // just after starting the module, and a change between the two requests
    // would otherwise leave the drawing at the old size with no event to say so.
    XSelectInput(s.dpy, host, StructureNotifyMask);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(s.dpy, host, &attrs) == 0 || trap.failed()) return true;  // creation will fail
    s.daemon.host = host;
    s.daemon.hostWidth = attrs.width;
    s.daemon.hostHeight = attrs.height;
    HoldWindowTimers(kHoldHostHidden, attrs.map_state == IsUnmapped);
    return true;
}

bool HandleDaemonHostEvent(const XEvent& ev) {
    DaemonHostState& d = X().daemon;
    if (d.host == 0) return false;
    // Nobody sees a frame while the daemon's window is unmapped (a settings
    // dialog showing another page): none is drawn until it is mapped again.
    if (ev.type == UnmapNotify && ev.xunmap.window == d.host) {
        HoldWindowTimers(kHoldHostHidden, true);
        return true;
    }
    if (ev.type == MapNotify && ev.xmap.window == d.host) {
        HoldWindowTimers(kHoldHostHidden, false);
        return true;
    }
    if (ev.type != ConfigureNotify || ev.xconfigure.window != d.host) return false;
    const bool changed = ev.xconfigure.width != d.hostWidth || ev.xconfigure.height != d.hostHeight;
    NewSizeGiven(changed);
    return true;
}

bool RunMayEndByItself() { return !X().inDaemonWindow; }

bool DrawsOnTheDesktop() { return X().inDaemonWindow && X().daemon.host == X().root; }

bool StartInDaemonWindow(unsigned long window, unsigned long* host) {
    Display* dpy = EnsureDisplay();
    if (dpy == nullptr) return false;
    const Window target = window != 0 ? (Window)window : DefaultRootWindow(dpy);
    EnterDaemonWindow(target);
    *host = target;
    return true;
}

}  // namespace x11

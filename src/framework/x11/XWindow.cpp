// The X windows behind the layer's window table: creation with the one GL
// visual, naming, mapping, destruction, and the size of another client's
// window (a preview's host). Relies on Display.cpp for the connection and
// Gl.cpp for the visual.
#include <cstring>

#include "X11Internal.h"

namespace x11 {

namespace {

const long kEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask |
                        KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                        EnterWindowMask | VisibilityChangeMask;
// Inside a daemon's window the keyboard and the pointer are the daemon's: an
// input event nobody selects on our window goes on to the daemon's.
const long kDaemonWindowEventMask = ExposureMask | StructureNotifyMask | VisibilityChangeMask;

Window CreateXWindow(Window parent, int x, int y, int width, int height, bool overrideRedirect) {
    X11State& s = X();
    XSetWindowAttributes attrs = {};
    attrs.colormap = s.colormap;
    attrs.border_pixel = 0;
    attrs.background_pixel = BlackPixel(s.dpy, s.screen);
    attrs.event_mask = s.inDaemonWindow ? kDaemonWindowEventMask : kEventMask;
    attrs.override_redirect = overrideRedirect ? True : False;
    // X wants at least one pixel; the state keeps the size the program asked for.
    return XCreateWindow(s.dpy, parent, x, y, width > 0 ? width : 1, height > 0 ? height : 1, 0,
                         s.visual->depth, InputOutput, s.visual->visual,
                         CWColormap | CWBorderPixel | CWBackPixel | CWEventMask | CWOverrideRedirect,
                         &attrs);
}

void NameWindow(Window xid, const char* name) {
    X11State& s = X();
    if (name == nullptr || *name == '\0') return;
    XStoreName(s.dpy, xid, name);
    Atom netName = XInternAtom(s.dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(s.dpy, "UTF8_STRING", False);
    XChangeProperty(s.dpy, xid, netName, utf8, 8, PropModeReplace, (const unsigned char*)name,
                    (int)strlen(name));
}

}  // namespace

bool IsOurWindowOrBox(Window xid) {
    if (StateOf(xid) != nullptr) return true;
    for (ModalBox* box : X().modalBoxes)
        if (ModalBoxWindow(box) == xid) return true;
    return false;
}

HWND CreateNativeWindow(const NativeWindowRequest& r) {
    X11State& s = X();
    if (ChooseWindowVisual() == nullptr) return NULL;
    if (s.colormap == 0) s.colormap = XCreateColormap(s.dpy, s.root, s.visual->visual, AllocNone);
    int x = r.x, y = r.y;
    if (r.popup) {  // the program's screen coordinates start at its monitor
        x += s.coveredMonitor.x;
        y += s.coveredMonitor.y;
    }
    Window xid;
    {
        ErrorTrap trap;
        const Window parent = r.child ? ToXid(r.parent) : s.root;
        // On the desktop (a daemon's command line without a daemon's window)
        // the drawing is the background: no window manager may frame it.
        const bool background = r.child && parent == s.root && DrawsOnTheDesktop();
        xid = CreateXWindow(parent, x, y, r.width, r.height, r.popup || background);
        if (trap.failed()) return NULL;
    }
    if (!r.child) NameWindow(xid, r.name);
    return ToHwnd(xid);
}

void ShowNativeWindow(HWND hwnd) {
    X11State& s = X();
    WindowState* st = StateOf(hwnd);
    if (st != nullptr && st->popup) {
        XMapRaised(s.dpy, ToXid(hwnd));
    } else if (DrawsOnTheDesktop() && st != nullptr && ToXid(st->parent) == s.root) {
        XLowerWindow(s.dpy, ToXid(hwnd));  // under every other window, as a background
        XMapWindow(s.dpy, ToXid(hwnd));
    } else {
        XMapWindow(s.dpy, ToXid(hwnd));
    }
    XFlush(s.dpy);
}

void DestroyNativeWindow(HWND hwnd) {
    X11State& s = X();
    if (s.dpy == nullptr) return;
    XDestroyWindow(s.dpy, ToXid(hwnd));
    XFlush(s.dpy);
}

bool ForeignWindowSize(HWND hwnd, int* width, int* height) {
    Display* dpy = X().dpy;
    if (dpy == nullptr) return false;
    ErrorTrap trap;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(dpy, ToXid(hwnd), &attrs) == 0 || trap.failed()) return false;
    *width = attrs.width;
    *height = attrs.height;
    return true;
}

}  // namespace x11

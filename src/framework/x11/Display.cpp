// The backend's connection to the X server: opened on first use from
// $DISPLAY, closed (with every X resource of ours) when the process exits.
// Also the error policy, the primary monitor (RandR) and the system metrics.
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "BackendDisplay.h"
#include "X11Internal.h"

namespace x11 {

namespace {

// Errors that no ErrorTrap expects are requests on windows that went away in
// the meantime (a host that destroyed its window, say): nothing to report and
// no reason to stop.
int OnXError(Display*, XErrorEvent* ev) {
    State& s = S();
    if (s.trapDepth > 0 && s.trappedError == 0) s.trappedError = ev->error_code;
    return 0;
}

// The server is gone: there is nothing left to draw on or to wait for, so the
// run ends as if it had been closed normally.
int OnXIOError(Display*) {
    fflush(stdout);
    fflush(stderr);
    _exit(0);
}

void Shutdown() {
    State& s = S();
    if (s.dpy == nullptr) return;
    ReleaseGl();
    for (auto& entry : s.windows) XDestroyWindow(s.dpy, entry.first);
    s.windows.clear();
    if (s.blankCursor) XFreeCursor(s.dpy, s.blankCursor);
    if (s.arrowCursor) XFreeCursor(s.dpy, s.arrowCursor);
    if (s.colormap) XFreeColormap(s.dpy, s.colormap);
    if (s.visual) XFree(s.visual);
    XCloseDisplay(s.dpy);
    s.dpy = nullptr;
    s.visual = nullptr;
    s.colormap = s.blankCursor = s.arrowCursor = 0;
}

// The monitor RandR marks as primary (RandR 1.5 monitors, which also cover
// monitors set up by hand), else the primary output's CRTC.
bool QueryPrimaryRandRMonitor(State& s) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(s.dpy, s.root, True, &count);
    if (monitors == nullptr) return false;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        if (monitors[i].primary && monitors[i].width > 0 && monitors[i].height > 0) {
            s.primary = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
            found = true;
        }
    }
    XRRFreeMonitors(monitors);
    return found;
}

void QueryPrimaryOutput(State& s) {
    RROutput primary = XRRGetOutputPrimary(s.dpy, s.root);
    if (primary == None) return;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(s.dpy, s.root);
    if (res == nullptr) return;
    if (XRROutputInfo* output = XRRGetOutputInfo(s.dpy, res, primary)) {
        if (output->connection == RR_Connected && output->crtc != None) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(s.dpy, res, output->crtc)) {
                if (crtc->width > 0 && crtc->height > 0)
                    s.primary = {crtc->x, crtc->y, (int)crtc->width, (int)crtc->height};
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(res);
}

// The program's screen is the primary monitor; without one RandR names, the
// whole X screen.
void QueryPrimaryMonitor() {
    State& s = S();
    s.primary = {0, 0, DisplayWidth(s.dpy, s.screen), DisplayHeight(s.dpy, s.screen)};
    int eventBase, errorBase, major = 0, minor = 0;
    if (!XRRQueryExtension(s.dpy, &eventBase, &errorBase) || !XRRQueryVersion(s.dpy, &major, &minor))
        return;
    const int version = major * 100 + minor;
    if (version >= 105 && QueryPrimaryRandRMonitor(s)) return;
    if (version >= 103) QueryPrimaryOutput(s);
}

}  // namespace

State& S() {
    static State state;
    return state;
}

Display* EnsureDisplay() {
    State& s = S();
    if (s.dpy != nullptr || s.openFailed) return s.dpy;
    s.dpy = XOpenDisplay(nullptr);
    if (s.dpy == nullptr) {
        s.openFailed = true;
        const char* name = getenv("DISPLAY");
        fprintf(stderr, "cannot open X display \"%s\"\n", name ? name : "");
        return nullptr;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    s.screen = DefaultScreen(s.dpy);
    s.root = RootWindow(s.dpy, s.screen);
    QueryPrimaryMonitor();
    atexit(Shutdown);
    return s.dpy;
}

ErrorTrap::ErrorTrap() {
    State& s = S();
    if (s.dpy) XSync(s.dpy, False);  // earlier requests' errors are not ours to catch
    m_savedError = s.trappedError;
    s.trappedError = 0;
    ++s.trapDepth;
}

ErrorTrap::~ErrorTrap() {
    State& s = S();
    if (s.dpy) XSync(s.dpy, False);
    --s.trapDepth;
    s.trappedError = m_savedError;
}

bool ErrorTrap::failed() {
    State& s = S();
    if (s.dpy) XSync(s.dpy, False);
    return s.trappedError != 0;
}

DWORD TickCount() {
    static const Clock::time_point start = Clock::now();
    return (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace x11

using namespace x11;

Display* X11BackendDisplay() { return EnsureDisplay(); }

int GetSystemMetrics(int nIndex) {
    if (EnsureDisplay() == nullptr) return 0;
    switch (nIndex) {
    case SM_CXSCREEN:
        return S().primary.width;
    case SM_CYSCREEN:
        return S().primary.height;
    default:
        return 0;
    }
}

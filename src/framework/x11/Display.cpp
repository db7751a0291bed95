// The X11 driver's connection to the server: opened on first use from
// $DISPLAY, closed (with every X resource of ours) when the process exits,
// and watched by the queue's wait as one of its sources. Also the error
// policy, the monitor the program's screen is (RandR) and the system metrics.
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "CoveredOutput.h"
#include "DriverDisplay.h"
#include "MessageOutput.h"
#include "RandRMonitors.h"
#include "X11Internal.h"

namespace x11 {

namespace {

// GLX's own error codes (glxproto.h), counted from its first error on the
// display: the kinds that name a drawable, and BadContext.
const int kGlxBadContext = 0;
const int kGlxBadDrawable = 2;
const int kGlxBadCurrentWindow = 5;
const int kGlxBadCurrentDrawable = 11;
const int kGlxBadWindow = 12;
const int kGlxSwapBuffers = 11;  // X_GLXSwapBuffers, GLX's minor opcode
const int kGlxMakeCurrent = 5;   // X_GLXMakeCurrent

// The errors the design expects outside any ErrorTrap: requests on a window
// that went away in the meantime (a host or a screen-saver daemon destroying
// its window, and ours with it), whether made by Xlib or by GLX.
bool IsExpectedError(const XErrorEvent& e) {
    if (e.error_code == BadWindow || e.error_code == BadDrawable) return true;
    if (X().glxOpcode < 0) return false;
    // NOTE: a frame drawn before any rendering context is current (a tick
    // before the first paint) still swaps; GLX refuses a swap without a
    // context with BadMatch, and there is nothing to show anyway.
    if (e.error_code == BadMatch && e.request_code == X().glxOpcode && e.minor_code == kGlxSwapBuffers)
        return true;
    if (e.error_code < X().glxErrorBase) return false;
    const int glx = e.error_code - X().glxErrorBase;
    // Newer Mesa (25) finds a vanished window while binding the context on
    // its own side, and reports that itself: BadContext on MakeCurrent,
    // naming no resource. A server's BadContext names the context.
    if (glx == kGlxBadContext && e.request_code == X().glxOpcode && e.minor_code == kGlxMakeCurrent &&
        e.resourceid == None)
        return true;
    return glx == kGlxBadDrawable || glx == kGlxBadCurrentWindow || glx == kGlxBadCurrentDrawable ||
           glx == kGlxBadWindow;
}

// One line naming the failed request. Only what Xlib knows locally is asked
// for: an error handler may make no request of the server.
void ReportError(Display* dpy, const XErrorEvent& e) {
    char error[128] = "";
    XGetErrorText(dpy, e.error_code, error, sizeof error);
    char request[64] = "";
    if (e.request_code < 128) {  // the core protocol's; extensions' names need the server
        char number[16];
        snprintf(number, sizeof number, "%d", e.request_code);
        XGetErrorDatabaseText(dpy, "XRequest", number, "", request, sizeof request);
    }
    common::SayFormatted("X error %s on request %d.%d%s%s (resource 0x%lx)", error, e.request_code, e.minor_code,
                         request[0] != '\0' ? " " : "", request, e.resourceid);
}

int OnXError(Display* dpy, XErrorEvent* ev) {
    if (IsExpectedError(*ev)) return 0;
    // Anything else is a fault of ours that must not go unseen.
    ReportError(dpy, *ev);
    if (RunMayEndByItself()) EndRun();
    return 0;  // inside a daemon's window: the run goes on until the daemon ends it
}

// The server is gone: there is nothing left to draw on or to wait for, so the
// run ends as if it had been closed normally.
int OnXIOError(Display*) { EndRun(); }

// The monitor RandR marks as primary (RandR 1.5 monitors, which also cover
// monitors set up by hand); without one, the first monitor it reports. A run
// told an output's name covers the monitor of that name.
bool QueryRandRMonitor(X11State& s) {
    const std::vector<common::RandRMonitor> monitors = common::ActiveRandRMonitors(s.dpy, s.root);
    const common::RandRMonitor* chosen = nullptr;
    for (const common::RandRMonitor& m : monitors) {
        if (!NamedOutput().empty()) {
            if (m.name == NamedOutput()) chosen = &m;
        } else if (chosen == nullptr || (m.primary && !chosen->primary)) {
            chosen = &m;
        }
    }
    if (chosen == nullptr) return false;
    s.coveredMonitor = {chosen->x, chosen->y, chosen->width, chosen->height};
    s.coveredMonitorName = chosen->name;
    return true;
}

// The area of an output's CRTC, when the output is connected and lit.
bool OutputArea(Display* dpy, XRRScreenResources* res, RROutput id, MonitorRect* area) {
    bool found = false;
    if (XRROutputInfo* output = XRRGetOutputInfo(dpy, res, id)) {
        if (output->connection == RR_Connected && output->crtc != None) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, output->crtc)) {
                if (crtc->width > 0 && crtc->height > 0) {
                    *area = {crtc->x, crtc->y, (int)crtc->width, (int)crtc->height};
                    found = true;
                }
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(output);
    }
    return found;
}

// Before RandR 1.5: the primary output's CRTC, else the first lit output's.
void QueryRandROutput(X11State& s) {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(s.dpy, s.root);
    if (res == nullptr) return;
    const RROutput primary = XRRGetOutputPrimary(s.dpy, s.root);
    bool found = primary != None && OutputArea(s.dpy, res, primary, &s.coveredMonitor);
    for (int i = 0; i < res->noutput && !found; ++i) found = OutputArea(s.dpy, res, res->outputs[i], &s.coveredMonitor);
    XRRFreeScreenResources(res);
}

// The program's screen is the primary monitor. Some servers (Xwayland among
// them) mark none primary: then the first monitor RandR reports, and the
// whole X screen when it reports none.
void QueryCoveredMonitor() {
    X11State& s = X();
    s.coveredMonitor = {0, 0, DisplayWidth(s.dpy, s.screen), DisplayHeight(s.dpy, s.screen)};
    const int version = common::RandRVersion(s.dpy);
    if (version >= common::kRandRMonitorsVersion && QueryRandRMonitor(s)) return;
    if (!NamedOutput().empty()) NamedOutputMissing("no monitor named " + NamedOutput());
    if (version >= 103) QueryRandROutput(s);
}

int ConnectionDescriptor() {
    const X11State& s = X();
    return s.dpy != nullptr ? ConnectionNumber(s.dpy) : -1;
}

void TranslatePendingEvents() {
    Display* dpy = X().dpy;
    if (dpy == nullptr) return;
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        ProcessEvent(ev);
    }
}

// Requests go out before the wait; events Xlib already read are not waited for.
bool FlushBeforeWait() {
    Display* dpy = X().dpy;
    if (dpy == nullptr) return true;
    XFlush(dpy);
    return XQLength(dpy) == 0;
}

}  // namespace

X11State& X() {
    static X11State state;
    return state;
}

bool Connect(std::string* why) {
    X11State& s = X();
    if (s.dpy != nullptr || s.openFailed) return s.dpy != nullptr;
    s.dpy = XOpenDisplay(nullptr);
    if (s.dpy == nullptr) {
        s.openFailed = true;
        const char* name = getenv("DISPLAY");
        const std::string reason = std::string("cannot open X display \"") + (name ? name : "") + "\"";
        if (why != nullptr)
            *why = reason;
        else
            common::Say(reason);
        return false;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    int glxEventBase;
    if (!XQueryExtension(s.dpy, "GLX", &X().glxOpcode, &glxEventBase, &X().glxErrorBase))
        X().glxOpcode = -1;
    s.screen = DefaultScreen(s.dpy);
    s.root = RootWindow(s.dpy, s.screen);
    QueryCoveredMonitor();
    WaitSource connection;
    connection.descriptor = ConnectionDescriptor;
    connection.service = TranslatePendingEvents;
    connection.prepare = FlushBeforeWait;
    AddWaitSource(connection);
    AddWaitSource(GrabRetrySource());
    WatchMonitorPower();
    DisconnectAtExit(X11Driver());
    return true;
}

Display* EnsureDisplay() { return Connect(nullptr) ? X().dpy : nullptr; }

void Disconnect() {
    X11State& s = X();
    if (s.dpy == nullptr) return;
    for (HWND hwnd : ForgetAllWindows()) XDestroyWindow(s.dpy, ToXid(hwnd));
    if (s.blankCursor) XFreeCursor(s.dpy, s.blankCursor);
    if (s.arrowCursor) XFreeCursor(s.dpy, s.arrowCursor);
    if (s.colormap) XFreeColormap(s.dpy, s.colormap);
    if (s.visual) XFree(s.visual);
    XCloseDisplay(s.dpy);
    s.dpy = nullptr;
    s.visual = nullptr;
    s.colormap = s.blankCursor = s.arrowCursor = 0;
}

int SystemMetric(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return X().coveredMonitor.width;
    case SM_CYSCREEN:
        return X().coveredMonitor.height;
    default:
        return 0;
    }
}

}  // namespace x11

Display* X11DriverDisplay() { return x11::EnsureDisplay(); }

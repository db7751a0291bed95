// The plain X11 source: the server's idle time, from MIT-SCREEN-SAVER
// (XScreenSaverQueryInfo) or else XSync's IDLETIME counter, read on a timer.
//
// Inhibitors. What another client can see of XScreenSaverSuspend, found on
// Xvfb (21.1) with a second client polling XScreenSaverQueryInfo while a
// suspend is in force:
//   - the idle time (and IDLETIME) keeps growing as if nothing happened, and
//     the state and kind stay as they were (Off, Blanked);
//   - only once the idle time passes the server's own screen-saver timeout
//     does anything show: the state stays Off with til_or_since 0 where it
//     would turn On;
//   - releasing the suspend resets the server's idle time to zero;
//   - the X-Resource extension lists, for the suspending client, one
//     resource of the type "SaverSuspend" per suspend in force.
// So the suspend is read from X-Resource (read-only, at any idle time),
// and its release needs nothing: the reset idle time gives the user SECONDS
// more. Clients that reset the server's idle time instead (XResetScreenSaver,
// `xset s reset`, as some players do besides) hold the saver off by
// themselves, since the idle time is the server's.
// `xdg-screensaver suspend` on a plain X11 or Xfce session neither suspends
// nor resets: it turns the server's blanking off (`xset s off`, and `xset
// -dpms` where DPMS is on) and restores it on resume, as older players did
// with XSetScreenSaver. So blanking turned off since the watcher started
// holds the saver off too, until it is turned on again. (A user who turns
// blanking off for good while the watcher runs holds it off as well; one
// whose blanking was off from the start is not affected.)
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DpmsQuery.h"
#include "MessageOutput.h"
#include "sources/IdleSource.h"
#include "XErrorScope.h"

namespace idle {

namespace {

// A lost server cannot be recovered from inside Xlib: the watcher ends, and
// the saver it started loses the same server and ends too.
int ServerLost(Display*) {
    common::Say("the X server is gone; the watcher ends");
    exit(1);
}

class X11Idle : public IdleSource {
public:
    X11Idle(Display* dpy, unsigned seconds, IdleEvents& events) : m_dpy(dpy), m_timeoutMs(seconds * 1000ul), m_events(events) {}
    ~X11Idle() override {
        if (m_info != nullptr) XFree(m_info);
        XCloseDisplay(m_dpy);
    }

    // Chooses how to read the idle time; false when the server offers neither.
    bool Open() {
        int event, error;
        if (XScreenSaverQueryExtension(m_dpy, &event, &error)) {
            m_info = XScreenSaverAllocInfo();
            m_name = "X11 MIT-SCREEN-SAVER";
        } else if (XSyncQueryExtension(m_dpy, &event, &error) && XSyncInitialize(m_dpy, &event, &error)) {
            int count = 0;
            XSyncSystemCounter* counters = XSyncListSystemCounters(m_dpy, &count);
            for (int i = 0; i < count; ++i)
                if (strcmp(counters[i].name, "IDLETIME") == 0) m_counter = counters[i].counter;
            if (counters != nullptr) XSyncFreeSystemCounterList(counters);
            m_name = "X11 XSync IDLETIME";
        }
        if (m_info == nullptr && m_counter == None) return false;
        m_blankingAtStart = ReadBlanking();
        m_canSeeSuspends = XResQueryExtension(m_dpy, &event, &error);
        m_suspendType = XInternAtom(m_dpy, "SaverSuspend", False);
        return true;
    }

    const char* Name() const override { return m_name; }
    int Descriptor() override { return ConnectionNumber(m_dpy); }

    int PrepareWait() override {
        XFlush(m_dpy);
        const unsigned long idle = IdleMs();
        // Idle (or held off): look often enough to see the user come back.
        if (idle >= m_timeoutMs) return 250;
        return (int)(m_timeoutMs - idle) + 5;
    }

    bool Dispatch() override {
        while (XPending(m_dpy) > 0) {
            XEvent event;
            XNextEvent(m_dpy, &event);
        }
        const unsigned long idle = IdleMs();
        if (idle >= m_timeoutMs) {
            if (!m_idle && !Suspended() && !BlankingTurnedOff()) {
                m_idle = true;
                m_events.Idled();
            }
        } else if (m_idle) {
            m_idle = false;
            m_events.Resumed();
        }
        return true;
    }

    // The server blanks by itself at the first of its screen-saver timeout
    // and, when DPMS is on, its standby time.
    unsigned BlankDelaySeconds() override {
        const Blanking now = ReadBlanking();
        unsigned delay = now.timeout;
        // A zero time is off; the first non-zero one darkens the screen.
        for (unsigned t : {now.standby, now.suspend, now.off})
            if (now.dpms && t > 0 && (delay == 0 || t < delay)) delay = t;
        return delay;
    }

private:
    // The server's own blanking: its screen-saver timeout and DPMS.
    struct Blanking {
        unsigned timeout = 0;
        bool dpms = false;
        unsigned standby = 0, suspend = 0, off = 0;
    };
    Blanking ReadBlanking() {
        Blanking blanking;
        int timeout = 0, interval = 0, preferBlanking = 0, exposures = 0;
        XGetScreenSaver(m_dpy, &timeout, &interval, &preferBlanking, &exposures);
        blanking.timeout = timeout > 0 ? (unsigned)timeout : 0;
        common::DpmsTimeouts dpms;
        if (common::DpmsTimeoutsWhenOn(m_dpy, &dpms)) {
            blanking.dpms = true;
            blanking.standby = dpms.standby;
            blanking.suspend = dpms.suspend;
            blanking.off = dpms.off;
        }
        return blanking;
    }
    bool BlankingTurnedOff() {
        const Blanking now = ReadBlanking();
        return (m_blankingAtStart.timeout > 0 && now.timeout == 0) || (m_blankingAtStart.dpms && !now.dpms);
    }

    unsigned long IdleMs() {
        if (m_info != nullptr) {
            if (!XScreenSaverQueryInfo(m_dpy, DefaultRootWindow(m_dpy), m_info)) return 0;
            return m_info->idle;
        }
        XSyncValue value;
        if (!XSyncQueryCounter(m_dpy, m_counter, &value)) return 0;
        return ((unsigned long)(unsigned)XSyncValueHigh32(value) << 32) | (unsigned)XSyncValueLow32(value);
    }

    // Whether any client holds a "SaverSuspend" resource now.
    bool Suspended() {
        if (!m_canSeeSuspends) return false;
        int clients = 0;
        XResClient* list = nullptr;
        // A client may end between the listing and the query of its
        // resources (xdg-screensaver's helpers come and go): that query then
        // fails with BadValue, and the client is passed over.
        const common::XErrorScope ignored(m_dpy);
        if (!XResQueryClients(m_dpy, &clients, &list)) return false;
        bool found = false;
        for (int i = 0; i < clients && !found; ++i) {
            int types = 0;
            XResType* counts = nullptr;
            if (!XResQueryClientResources(m_dpy, list[i].resource_base, &types, &counts)) continue;
            for (int t = 0; t < types; ++t)
                if (counts[t].resource_type == m_suspendType && counts[t].count > 0) found = true;
            XFree(counts);
        }
        XFree(list);
        return found;
    }

    Display* m_dpy;
    unsigned long m_timeoutMs;
    IdleEvents& m_events;
    const char* m_name = "X11";
    XScreenSaverInfo* m_info = nullptr;
    XSyncCounter m_counter = None;
    Blanking m_blankingAtStart;
    bool m_canSeeSuspends = false;
    Atom m_suspendType = None;
    bool m_idle = false;
};

}  // namespace

std::unique_ptr<IdleSource> ConnectX11Idle(unsigned seconds, IdleEvents& events, std::string* why) {
    const char* name = getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        *why = "DISPLAY is not set";
        return nullptr;
    }
    Display* dpy = XOpenDisplay(name);
    if (dpy == nullptr) {
        *why = std::string("cannot open display ") + name;
        return nullptr;
    }
    XSetIOErrorHandler(ServerLost);
    auto source = std::make_unique<X11Idle>(dpy, seconds, events);
    if (!source->Open()) {
        *why = std::string("display ") + name + " offers neither MIT-SCREEN-SAVER nor XSync's IDLETIME";
        return nullptr;
    }
    return source;
}

}  // namespace idle

// An X server's RandR monitors by name (RandR 1.5), read afresh whenever
// asked; the server's RandR events, and a deadline each second, wake the
// watcher to ask.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>

#include "EventLoop.h"
#include "outputs/OutputList.h"
#include "RandRMonitors.h"

namespace idle {

namespace {

class X11Outputs : public OutputList {
public:
    explicit X11Outputs(Display* dpy) : m_dpy(dpy) {
        XRRSelectInput(m_dpy, DefaultRootWindow(m_dpy),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    ~X11Outputs() override { XCloseDisplay(m_dpy); }

    int Descriptor() override { return ConnectionNumber(m_dpy); }
    // NOTE: a monitor set by a client (xrandr --setmonitor, --delmonitor)
    // comes with no event at all: the list is read again each second.
    int PrepareWait() override {
        XFlush(m_dpy);
        const uint64_t now = MonotonicMs();
        if (m_nextReadMs <= now) m_nextReadMs = now + 1000;
        return (int)(m_nextReadMs - now);
    }
    bool Dispatch() override {
        while (XPending(m_dpy) > 0) {
            XEvent event;
            XNextEvent(m_dpy, &event);
        }
        return true;
    }
    bool Sync() override {
        XSync(m_dpy, False);
        return Dispatch();
    }
    std::vector<std::string> Names() override {
        std::vector<std::string> names;
        for (const common::RandRMonitor& m : common::ActiveRandRMonitors(m_dpy, DefaultRootWindow(m_dpy)))
            if (!m.name.empty()) names.push_back(m.name);
        return names;
    }

private:
    Display* m_dpy;
    uint64_t m_nextReadMs = 0;  // MonotonicMs
};

}  // namespace

std::unique_ptr<OutputList> ConnectX11Outputs(std::string* why) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        *why = "cannot open the X display";
        return nullptr;
    }
    if (common::RandRVersion(dpy) < common::kRandRMonitorsVersion) {
        XCloseDisplay(dpy);
        *why = "the X server names no monitors (RandR 1.5)";
        return nullptr;
    }
    return std::make_unique<X11Outputs>(dpy);
}

}  // namespace idle

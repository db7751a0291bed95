// An X server's RandR monitors by name (RandR 1.5), read afresh whenever
// asked; the server's RandR events, and a tick each second, wake the
// watcher to ask.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

#include "OutputList.h"
#include "RandRMonitors.h"

namespace idle {

namespace {

class X11Outputs : public OutputList {
public:
    explicit X11Outputs(Display* dpy) : m_dpy(dpy) {
        XRRSelectInput(m_dpy, DefaultRootWindow(m_dpy),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        // NOTE: a monitor set by a client (xrandr --setmonitor, --delmonitor)
        // comes with no event at all: a tick each second asks again.
        m_tick = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        const itimerspec second = {{1, 0}, {1, 0}};
        timerfd_settime(m_tick, 0, &second, nullptr);
        m_wait = epoll_create1(EPOLL_CLOEXEC);
        for (int fd : {ConnectionNumber(m_dpy), m_tick}) {
            epoll_event event = {};
            event.events = EPOLLIN;
            event.data.fd = fd;
            epoll_ctl(m_wait, EPOLL_CTL_ADD, fd, &event);
        }
    }
    ~X11Outputs() override {
        close(m_wait);
        close(m_tick);
        XCloseDisplay(m_dpy);
    }

    int Descriptor() override { return m_wait; }
    void Flush() override { XFlush(m_dpy); }
    bool Dispatch() override {
        uint64_t ticks;
        while (read(m_tick, &ticks, sizeof ticks) > 0) {}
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
    int m_tick = -1, m_wait = -1;  // the tick, and one descriptor for it and the connection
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

/*
 * Looks for a rival screen saver in two places, first the X display and then the user's session
 * bus, and returns the message for the first one found. Each probe opens its own connection and
 * closes it again, so nothing is kept between calls. A display or bus that cannot be reached
 * counts as no daemon.
 */
#include "session/SessionOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <systemd/sd-bus.h>

#include <cstdlib>

#include "XErrorScope.h"

namespace idle {

namespace {

bool HasVersionProperty(Display* dpy, Window window, Atom version) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for at most 16 units of 32 bits, as only the property's existence matters. A missing
    // property still returns Success, but with type None, hence the double test below.
    const int status =
        XGetWindowProperty(dpy, window, version, 0, 16, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    return status == Success && type != None;
}

// XScreenSaver marks its own window (a child of the root) or the root with
// _SCREENSAVER_VERSION.
bool XScreenSaverRuns() {
    const char* name = getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    Display* dpy = XOpenDisplay(name);
    if (dpy == nullptr) return false;
    bool found = false;
    // True means the atom is looked up and not created: None shows that no client has ever named
    // it on this server, and the window search can be skipped.
    const Atom version = XInternAtom(dpy, "_SCREENSAVER_VERSION", True);
    if (version != None) {
        // A child may go between the listing and the read.
        const common::XErrorScope ignored(dpy);
        const Window root = DefaultRootWindow(dpy);
        found = HasVersionProperty(dpy, root, version);
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        if (!found && XQueryTree(dpy, root, &rootReturn, &parent, &children, &count)) {
            // A child that has gone makes its read fail, which counts as no property, and the
            // search goes on.
            for (unsigned i = 0; i < count && !found; ++i) found = HasVersionProperty(dpy, children[i], version);
            if (children != nullptr) XFree(children);
        }
    }
    // The error scope has already ended with its block, while the display was still open.
    XCloseDisplay(dpy);
    return found;
}

bool BusNameHasOwner(sd_bus* bus, const char* name) {
    sd_bus_message* reply = nullptr;
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", nullptr, &reply, "s", name) >= 0)
        sd_bus_message_read(reply, "b", &owned);
    // After a failed call reply is still null, which unref accepts, and owned is still 0: an error
    // reads as no owner.
    sd_bus_message_unref(reply);
    return owned != 0;
}

}  // namespace

std::string SessionSaverDaemon() {
    if (XScreenSaverRuns())
        return "XScreenSaver already runs this session's screen saver: choose Velomire and its timeout in "
               "xscreensaver-settings (Velomire is one of its modules)";
    // No session bus: nothing there to ask.
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return "";
    std::string owner;
    if (BusNameHasOwner(bus, "org.mate.ScreenSaver"))
        owner = "MATE's screen saver already runs in this session: choose Velomire and its timeout in "
                "mate-screensaver-preferences (Velomire is one of its modules)";
    else if (BusNameHasOwner(bus, "org.xfce.ScreenSaver"))
        owner = "Xfce's screen saver already runs in this session: choose Velomire and its timeout in "
                "xfce4-screensaver-preferences (Velomire is one of its modules)";
    sd_bus_flush_close_unref(bus);
    return owner;
}

}  // namespace idle

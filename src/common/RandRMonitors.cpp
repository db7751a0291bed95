// The RandR monitors both programs read (RandRMonitors.h).
#include "RandRMonitors.h"

#include <X11/extensions/Xrandr.h>

namespace common {

namespace {

std::string AtomName(Display* dpy, Atom atom) {
    // None names no atom, and asking the server for it would raise an X error, so it gives ""
    // directly. The text belongs to Xlib and is freed once copied.
    char* text = atom != None ? XGetAtomName(dpy, atom) : nullptr;
    const std::string copy = text != nullptr ? text : "";
    if (text != nullptr) XFree(text);
    return copy;
}

}  // namespace

int RandRVersion(Display* dpy) {
    int eventBase, errorBase, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor)) return 0;
    // RandR 1.5 gives 105, the form kRandRMonitorsVersion is compared in.
    return major * 100 + minor;
}

std::vector<RandRMonitor> ActiveRandRMonitors(Display* dpy, Window root) {
    std::vector<RandRMonitor> list;
    int count = 0;
    // True asks for the active monitors only; the array is one allocation, released after the
    // names and sizes are copied out.
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width <= 0 || m.height <= 0) continue;
        list.push_back({AtomName(dpy, m.name), m.x, m.y, m.width, m.height, m.primary != 0});
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
    return list;
}

}  // namespace common

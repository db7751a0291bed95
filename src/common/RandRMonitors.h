// An X server's RandR monitors, read alike by the saver's X11 driver (which
// covers the primary one, or the one of a name) and by the watcher (which
// lists their names): RandR 1.5's active monitors that have a size, named
// by their atoms.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace common {

struct RandRMonitor {
    std::string name;  // "" for a monitor RandR names none
    int x, y, width, height;
    bool primary;
};

// The server's RandR version as major * 100 + minor; 0 without RandR.
int RandRVersion(Display* dpy);
const int kRandRMonitorsVersion = 105;

// In the server's order; empty when it reports none. Only for a server of
// RandR 1.5 or later (RandRVersion).
std::vector<RandRMonitor> ActiveRandRMonitors(Display* dpy, Window root);

}  // namespace common

// The run's display driver, chosen once through the driver table: the
// session and VELOMIRE_BACKEND decide, a connection attempt says whether
// Wayland answers, and a run that draws into another client's window (a
// preview's host, a daemon's window) takes X11, the one system with such
// windows. The choice is made by the first call that needs a driver, which
// knows whether it names such a window, or by a daemon's start.
#include <cstdlib>
#include <cstring>
#include <string>

#include "LayerInternal.h"
#include "MessageOutput.h"

namespace layer {

namespace {

const Driver& Choice(bool drawsIntoXWindow) {
    const char* forced = getenv("VELOMIRE_BACKEND");
    if (forced != nullptr && *forced != '\0') {
        if (strcmp(forced, "x11") == 0) return X11Driver();  // its failure to open says why itself
        if (strcmp(forced, "wayland") == 0) {
            if (drawsIntoXWindow) {
                common::Say("VELOMIRE_BACKEND=wayland: this mode draws into an X window, so it uses X11");
                return X11Driver();
            }
            std::string why;
            if (!WaylandDriver().connect(&why)) common::Say("VELOMIRE_BACKEND=wayland: " + why);
            return WaylandDriver();
        }
        common::Say(std::string("VELOMIRE_BACKEND=") + forced + " is neither x11 nor wayland; choosing by the session");
    }
    if (drawsIntoXWindow) return X11Driver();
    const char* session = getenv("WAYLAND_DISPLAY");
    if (session == nullptr || *session == '\0') return X11Driver();
    std::string why;
    if (WaylandDriver().connect(&why)) return WaylandDriver();
    // A compositor that does not answer leaves the run on X11 quietly, as a
    // session's stale WAYLAND_DISPLAY may; a driver that is not there is a
    // broken installation, which says so.
    if (!WaylandDriverLoaded()) common::Say(why + "; drawing through X11");
    return X11Driver();
}

}  // namespace

void ChooseDriver(bool drawsIntoXWindow) { UseDriver(Choice(drawsIntoXWindow)); }

const Driver& DriverFor(HWND window) {
    if (S().driver == nullptr && window != NULL && StateOf(window) == nullptr) ChooseDriver(true);
    return D();
}

bool StartInHostWindow(unsigned long window, unsigned long* host) {
    if (S().driver == nullptr) ChooseDriver(true);
    return D().startInHostWindow != nullptr && D().startInHostWindow(window, host);
}

}  // namespace layer

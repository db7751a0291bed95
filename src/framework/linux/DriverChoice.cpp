// The run's display driver, chosen once at start through the driver table:
// the session and VELOMIRE_BACKEND decide, and a connection attempt says
// whether Wayland answers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "LayerInternal.h"
#include "MessageOutput.h"

namespace layer {

void ChooseDriver(bool drawsIntoXWindow) {
    const char* forced = getenv("VELOMIRE_BACKEND");
    if (forced != nullptr && *forced != '\0') {
        if (strcmp(forced, "x11") == 0) return;  // its failure to open says why itself
        if (strcmp(forced, "wayland") == 0) {
            if (drawsIntoXWindow) {
                common::Say("VELOMIRE_BACKEND=wayland: this mode draws into an X window, so it uses X11");
                return;
            }
            std::string why;
            if (!WaylandDriver().connect(&why))
                common::Say("VELOMIRE_BACKEND=wayland: " + why);
            UseDriver(WaylandDriver());
            return;
        }
        common::Say(std::string("VELOMIRE_BACKEND=") + forced + " is neither x11 nor wayland; choosing by the session");
    }
    if (drawsIntoXWindow) return;
    const char* session = getenv("WAYLAND_DISPLAY");
    if (session == nullptr || *session == '\0') return;
    std::string why;
    if (WaylandDriver().connect(&why)) {
        UseDriver(WaylandDriver());
    } else if (!WaylandDriverLoaded()) {
        // A compositor that does not answer leaves the run on X11 quietly, as
        // a session's stale WAYLAND_DISPLAY may; a driver that is not there
        // is a broken installation, which says so.
        common::Say(why + "; drawing through X11");
    }
}

}  // namespace layer

// The run's display driver, chosen once at start through the driver table:
// the session and VELOMIRE_BACKEND decide, and a connection attempt says
// whether Wayland answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LayerInternal.h"

namespace layer {

void ChooseDriver(bool drawsIntoXWindow, const char* program) {
    const char* forced = getenv("VELOMIRE_BACKEND");
    if (forced != nullptr && *forced != '\0') {
        if (strcmp(forced, "x11") == 0) return;  // its failure to open says why itself
        if (strcmp(forced, "wayland") == 0) {
            if (drawsIntoXWindow) {
                fprintf(stderr, "%s: VELOMIRE_BACKEND=wayland: this mode draws into an X window, so it uses X11\n",
                        program);
                return;
            }
            std::string why;
            if (!WaylandDriver().connect(&why))
                fprintf(stderr, "%s: VELOMIRE_BACKEND=wayland: %s\n", program, why.c_str());
            UseDriver(WaylandDriver());
            return;
        }
        fprintf(stderr, "%s: VELOMIRE_BACKEND=%s is neither x11 nor wayland; choosing by the session\n",
                program, forced);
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
        fprintf(stderr, "%s: %s; drawing through X11\n", program, why.c_str());
    }
}

}  // namespace layer

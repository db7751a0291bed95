// What the program's entry point needs of the Wayland driver to choose it:
// a connection attempt that says why it failed. The rest of the driver stays
// behind WaylandInternal.h.
#pragma once
#include <string>

namespace wl {

// Connects to the compositor named by $WAYLAND_DISPLAY and reads its
// globals; false, with the reason in *why, when none answers or it lacks
// what a full-screen surface needs.
bool ConnectForChoice(std::string* why);

}  // namespace wl

// The X11 backend's own connection to the server, for tests that must sync
// with it or read back what it drew. Everything else of the backend stays
// behind X11Internal.h.
#pragma once
#include <X11/Xlib.h>

// Opened on demand, as the backend's first call would open it.
Display* X11BackendDisplay();

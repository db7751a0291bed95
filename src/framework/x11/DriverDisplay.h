// The X11 driver's own connection to the server, for tests that must sync
// with it or read back what it drew. Everything else of the driver stays
// behind X11Internal.h.
#pragma once
#include <X11/Xlib.h>

// Opened on demand, as the driver's first call would open it.
Display* X11DriverDisplay();

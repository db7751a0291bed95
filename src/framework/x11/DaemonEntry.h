// What the program's entry point needs of the X11 driver to run inside a
// screen-saver daemon's window; the rest of the driver stays behind
// X11Internal.h.
#pragma once

namespace x11 {

// Opens the display and draws inside `window` (0: the root window) from now
// on, following its size. The window drawn into goes to *host. False (after
// a line on standard error) without a display.
bool StartInDaemonWindow(unsigned long window, unsigned long* host);

}  // namespace x11

// The server's monitor power (DPMS), asked in a file of its own: the
// extension's header brings the X protocol's own BOOL, which the platform
// API's BOOL would clash with.
#pragma once

struct _XDisplay;

namespace x11 {

bool ServerHasDpms(_XDisplay* dpy);        // the extension is there and the server can power down
bool MonitorsPoweredDown(_XDisplay* dpy);  // DPMS on, and the monitors in standby, suspend or off

}  // namespace x11

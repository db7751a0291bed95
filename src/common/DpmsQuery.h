// The X server's monitor power (DPMS), asked in a file of its own: the
// extension's header brings the X protocol's own BOOL, which the platform
// API's BOOL would clash with.
#pragma once

struct _XDisplay;

namespace common {

bool ServerHasDpms(_XDisplay* dpy);        // the extension is there and the server can power down
bool MonitorsPoweredDown(_XDisplay* dpy);  // DPMS on, and the monitors in standby, suspend or off

// DPMS's times to standby, suspend and off in seconds (0: that step is
// skipped), while DPMS is on.
struct DpmsTimeouts {
    unsigned standby = 0, suspend = 0, off = 0;
};
// False, with the times untouched, where the server has no DPMS or it is off.
bool DpmsTimeoutsWhenOn(_XDisplay* dpy, DpmsTimeouts* timeouts);

}  // namespace common

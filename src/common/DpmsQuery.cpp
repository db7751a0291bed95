// The server's monitor power through the DPMS extension (see DpmsQuery.h).
#include "DpmsQuery.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace common {

bool ServerHasDpms(Display* dpy) {
    int eventBase = 0, errorBase = 0;
    return DPMSQueryExtension(dpy, &eventBase, &errorBase) && DPMSCapable(dpy);
}

bool MonitorsPoweredDown(Display* dpy) {
    // A failed query counts as powered up, and so does a level reported while DPMS is disabled.
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    return DPMSInfo(dpy, &level, &enabled) && enabled && level != DPMSModeOn;
}

bool DpmsTimeoutsWhenOn(Display* dpy, DpmsTimeouts* timeouts) {
    CARD16 level = 0, standby = 0, suspend = 0, off = 0;
    BOOL enabled = False;
    // The order matters: the server is asked for state and times only once the extension is known
    // to be there, and *timeouts is written only after every check has passed.
    if (!ServerHasDpms(dpy) || !DPMSInfo(dpy, &level, &enabled) || !enabled ||
        !DPMSGetTimeouts(dpy, &standby, &suspend, &off))
        return false;
    *timeouts = {standby, suspend, off};
    return true;
}

}  // namespace common

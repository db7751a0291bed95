// The server's monitor power through the DPMS extension (see DpmsQuery.h).
#include "DpmsQuery.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace x11 {

bool ServerHasDpms(Display* dpy) {
    int eventBase = 0, errorBase = 0;
    return DPMSQueryExtension(dpy, &eventBase, &errorBase) && DPMSCapable(dpy);
}

bool MonitorsPoweredDown(Display* dpy) {
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    return DPMSInfo(dpy, &level, &enabled) && enabled && level != DPMSModeOn;
}

}  // namespace x11

// src/idle/outputs: the session's outputs by name, on Wayland and on X11.
//
// The outputs of the session, as the watcher follows them while savers cover
// them: a Wayland compositor's outputs by name (xdg-output, else wl_output
// 4), or an X server's RandR monitors by name. The same names the saver's
// `--companion NAME` takes (WaylandOutputName.h, RandRMonitors.h).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "SaverContract.h"

struct wl_display;

namespace idle {

class OutputList {
public:
    virtual ~OutputList() = default;
    // The descriptor to poll for changes.
    virtual int Descriptor() = 0;
    // Just before the poll: sends what is queued, and gives the longest wait
    // in ms before the list must be read again (-1: none).
    virtual int PrepareWait() { return -1; }
    // After the poll: reads what came. False when the display is gone.
    virtual bool Dispatch() = 0;
    // A round trip: every change the display made before it is read.
    virtual bool Sync() = 0;
    // The outputs now, in the display's order.
    virtual std::vector<std::string> Names() = 0;
};

// Whether VELOMIRE_BACKEND says x11: then Wayland is not tried (the lock's
// cover, which goes up before the saver has said where it draws).
bool X11Forced();
// The session's Wayland display (WAYLAND_DISPLAY); NULL with why.
wl_display* ConnectSessionWayland(std::string* why);

// The outputs of the display system the saver reported it draws on (its
// choice alone knows whether its Wayland driver loads); NULL with why when
// that display does not answer or names no outputs.
std::unique_ptr<OutputList> ConnectOutputList(common::DisplaySystem system, std::string* why);
std::unique_ptr<OutputList> ConnectWaylandOutputs(std::string* why);
std::unique_ptr<OutputList> ConnectX11Outputs(std::string* why);

}  // namespace idle

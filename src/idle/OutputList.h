// The outputs of the session, as the watcher follows them while savers cover
// them: a Wayland compositor's outputs by name (xdg-output, else wl_output
// 4), or an X server's RandR monitors by name. The same names the saver's
// `--companion NAME` takes.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct wl_display;

namespace idle {

class OutputList {
public:
    virtual ~OutputList() = default;
    // The descriptor to poll for changes.
    virtual int Descriptor() = 0;
    // Just before the poll: sends what is queued.
    virtual void Flush() {}
    // After the poll: reads what came. False when the display is gone.
    virtual bool Dispatch() = 0;
    // A round trip: every change the display made before it is read.
    virtual bool Sync() = 0;
    // The outputs now, in the display's order.
    virtual std::vector<std::string> Names() = 0;
};

// Whether VELOMIRE_BACKEND says x11: then Wayland is not tried.
bool X11Forced();
// The session's Wayland display (WAYLAND_DISPLAY); NULL with why.
wl_display* ConnectSessionWayland(std::string* why);

// The session's display as the saver would choose it (Wayland where
// WAYLAND_DISPLAY answers and VELOMIRE_BACKEND is not x11, else X11); NULL
// with why when none answers.
std::unique_ptr<OutputList> ConnectOutputList(std::string* why);
std::unique_ptr<OutputList> ConnectWaylandOutputs(std::string* why);
std::unique_ptr<OutputList> ConnectX11Outputs(std::string* why);

}  // namespace idle

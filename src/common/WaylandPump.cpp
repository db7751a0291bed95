// The read-and-dispatch round of a Wayland connection (see WaylandPump.h).
#include "WaylandPump.h"

#include <poll.h>

namespace common {

bool ReadAndDispatch(wl_display* display) {
    // NOTE: a prepared read is the only safe way to read the socket; when
    // events already wait in the queue the preparation fails, and they are
    // dispatched first.
    if (wl_display_prepare_read(display) == 0) {
        pollfd pfd = {wl_display_get_fd(display), POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0) {
            if (wl_display_read_events(display) != 0) return false;
        } else {
            wl_display_cancel_read(display);
        }
    }
    return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace common

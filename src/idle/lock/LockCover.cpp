// The cover on the session's display, chosen as the saver chooses it.
#include "lock/LockCover.h"

#include "outputs/OutputList.h"

namespace idle {

std::unique_ptr<LockCover> ShowLockCover(std::string* why) {
    std::string wayland;
    if (!X11Forced())
        if (wl_display* display = ConnectSessionWayland(&wayland)) return ShowWaylandLockCover(display, why);
    std::string x;
    if (auto cover = ShowX11LockCover(&x)) return cover;
    *why = X11Forced() ? x : wayland + "; " + x;
    return nullptr;
}

}  // namespace idle

/*
 * Runs the connect functions one after another until one yields a source, gathering each failure
 * as "name: reason" and joining them with "; ".
 */
#include "sources/Sources.h"

namespace idle {

std::unique_ptr<IdleSource> ConnectFirstSource(unsigned seconds, IdleEvents& events, std::string* tried) {
    using Connect = std::unique_ptr<IdleSource> (*)(unsigned, IdleEvents&, std::string*);
    const struct {
        const char* name;
        Connect connect;
    } sources[] = {{"Wayland", ConnectWaylandIdle}, {"GNOME", ConnectGnomeIdle}, {"X11", ConnectX11Idle}};
    tried->clear();
    for (const auto& source : sources) {
        std::string why;
        // A success returns at once, so *tried may still hold the reasons of the sources that
        // failed before it.
        if (auto connected = source.connect(seconds, events, &why)) return connected;
        if (!tried->empty()) *tried += "; ";
        *tried += std::string(source.name) + ": " + why;
    }
    return nullptr;
}

}  // namespace idle

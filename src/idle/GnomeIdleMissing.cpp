// Built in place of the GNOME source where this tree has none.
#include "IdleSource.h"

namespace idle {

std::unique_ptr<IdleSource> ConnectGnomeIdle(unsigned, IdleEvents&, std::string* why) {
    *why = "the GNOME idle monitor is not built in";
    return nullptr;
}

}  // namespace idle

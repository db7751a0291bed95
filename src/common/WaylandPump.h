// A Wayland connection's events, read as both programs wait: one poll says
// the socket is readable, then this reads what has come without waiting and
// runs its handlers; and a global bound at the version both sides know.
#pragma once
#include <wayland-client.h>

#include <algorithm>

namespace common {

// Reads whatever has arrived without waiting, then runs the handlers of
// every event read. False when the connection has failed.
bool ReadAndDispatch(wl_display* display);

// The registry's global `name`, at the lower of the version the compositor
// offers and the one the caller is written against.
template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace common

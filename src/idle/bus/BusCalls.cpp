#include "bus/BusCalls.h"

#include <poll.h>

#include <cstdarg>
#include <cstdint>
#include <ctime>

namespace idle {

namespace {

int CallV(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* data, const char* destination,
          const char* path, const char* interface, const char* member, const char* types, va_list args) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, destination, path, interface, member);
    if (r >= 0) r = sd_bus_message_set_auto_start(call, 0);
    if (r >= 0 && types != nullptr && *types != '\0') r = sd_bus_message_appendv(call, types, args);
    if (r >= 0) r = sd_bus_call_async(bus, slot, call, callback, data, kBusCallUsec);
    sd_bus_message_unref(call);
    if (r < 0) *slot = nullptr;
    return r;
}

}  // namespace

int CallWithoutActivation(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* data,
                          const char* destination, const char* path, const char* interface, const char* member,
                          const char* types, ...) {
    va_list args;
    va_start(args, types);
    const int r = CallV(bus, slot, callback, data, destination, path, interface, member, types, args);
    va_end(args);
    return r;
}

int GetPropertyWithoutActivation(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* data,
                                 const char* destination, const char* path, const char* interface,
                                 const char* property) {
    return CallWithoutActivation(bus, slot, callback, data, destination, path, "org.freedesktop.DBus.Properties",
                                 "Get", "ss", interface, property);
}

namespace {

// The longest wait in ms the connection can bear (-1: none of its own).
int Timeout(sd_bus* bus) {
    uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) <= 0 || until == UINT64_MAX) return -1;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUsec = (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
    if (until <= nowUsec) return 0;
    const uint64_t ms = (until - nowUsec + 999) / 1000;
    return ms > INT32_MAX ? INT32_MAX : (int)ms;
}

// Handles every message waiting (and writes what it can); false when the
// connection is closed.
bool ProcessAll(sd_bus* bus) {
    for (;;) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) return false;
        if (r == 0) return true;
    }
}

}  // namespace

// NOTE: no sd_bus_flush: it waits until the bus daemon has read everything,
// however long that takes. sd_bus_process writes what the socket takes,
// and the rest waits for POLLOUT.
LoopSource BusSource(sd_bus** bus, std::function<void()> closed) {
    return {[bus] { return *bus != nullptr ? sd_bus_get_fd(*bus) : -1; },
            [bus] { return *bus != nullptr ? Timeout(*bus) : -1; },
            [bus, closed] {
                if (*bus != nullptr && !ProcessAll(*bus)) closed();
            },
            [bus] { return *bus != nullptr ? (short)sd_bus_get_events(*bus) : (short)POLLIN; }};
}
}  // namespace idle

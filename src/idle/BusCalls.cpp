/*
 * Makes sd-bus calls that never launch the service they address, and drives a connection from a
 * caller's own wait loop: one function flushes and says how long to wait, another handles what has
 * arrived.
 */
#include "BusCalls.h"

#include <cstdarg>
#include <cstdint>
#include <ctime>

namespace idle {

int CallWithoutActivation(sd_bus* bus, const char* destination, const char* path, const char* interface,
                          const char* member, sd_bus_message** reply, const char* types, ...) {
    *reply = nullptr;
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, destination, path, interface, member);
    if (r >= 0) r = sd_bus_message_set_auto_start(call, 0);
    if (r >= 0 && types != nullptr && *types != '\0') {
        va_list args;
        va_start(args, types);
        r = sd_bus_message_appendv(call, types, args);
        va_end(args);
    }
    if (r >= 0) r = sd_bus_call(bus, call, kBusCallUsec, nullptr, reply);
    sd_bus_message_unref(call);
    // The unref returns null, so a failed call leaves *reply null; after success the caller must
    // release it.
    if (r < 0) *reply = sd_bus_message_unref(*reply);
    return r;
}

std::string NameOwner(sd_bus* bus, const char* name) {
    sd_bus_message* reply = nullptr;
    std::string owner;
    const char* unique = nullptr;
    if (CallWithoutActivation(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetNameOwner", &reply, "s", name) >= 0 &&
        sd_bus_message_read(reply, "s", &unique) >= 0 && unique != nullptr)
        owner = unique;
    // unique points into the reply, so owner takes its copy before this release.
    sd_bus_message_unref(reply);
    return owner;
}

int FlushAndTimeout(sd_bus* bus) {
    sd_bus_flush(bus);
    uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) <= 0 || until == UINT64_MAX) return -1;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUsec = (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
    if (until <= nowUsec) return 0;
    // Rounded up so the wait does not end before the deadline: 1500 microseconds left gives 2 ms.
    const uint64_t ms = (until - nowUsec + 999) / 1000;
    return ms > INT32_MAX ? INT32_MAX : (int)ms;
}

bool ProcessAll(sd_bus* bus) {
    for (;;) {
        // Positive means progress was made and more may be queued, so only 0 ends the loop well.
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) return false;
        if (r == 0) return true;
    }
}

}  // namespace idle

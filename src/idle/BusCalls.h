// The few sd-bus chores the watcher's bus parts share: a method call that
// starts no service and waits a bounded time, a name's owner, and the
// connection's part in the watcher's poll.
#pragma once
#include <systemd/sd-bus.h>

#include <string>

namespace idle {

// A desktop service answers at once; one that hangs must not hold the
// watcher longer than this.
const uint64_t kBusCallUsec = 2 * 1000 * 1000;

// A method call with no service activation (a session without the service
// must not start one), the arguments given as for sd_bus_message_append.
// >= 0 with *reply on an answer; *reply is NULL on an error.
int CallWithoutActivation(sd_bus* bus, const char* destination, const char* path, const char* interface,
                          const char* member, sd_bus_message** reply, const char* types, ...);

// The unique name that owns name now, "" when nobody does (or no answer).
std::string NameOwner(sd_bus* bus, const char* name);

// Sends what is queued; the longest wait in ms the connection can bear (-1:
// none of its own).
int FlushAndTimeout(sd_bus* bus);

// Handles every message waiting; false when the connection is closed.
bool ProcessAll(sd_bus* bus);

}  // namespace idle

// The few sd-bus chores the watcher's bus parts share: a method call that
// starts no service and is answered later, and the connection's part in the
// watcher's loop. Nothing here waits for another program.
#pragma once
#include <systemd/sd-bus.h>

#include <functional>
#include <string>

#include "EventLoop.h"

namespace idle {

// A desktop service answers at once; a call still unanswered after this
// ends with an error reply of the bus library's own.
const uint64_t kBusCallUsec = 2 * 1000 * 1000;

// A method call with no service activation (a session without the service
// must not start one), the arguments given as for sd_bus_message_append.
// The answer (or the error, or the time-out) goes to callback while the
// loop runs; unref *slot to forget the call. < 0 when it was not sent.
int CallWithoutActivation(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* data,
                          const char* destination, const char* path, const char* interface, const char* member,
                          const char* types, ...);

// A property, asked as CallWithoutActivation asks (the answer's body is a
// variant).
int GetPropertyWithoutActivation(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* data,
                                 const char* destination, const char* path, const char* interface,
                                 const char* property);

// The connection *bus in the watcher's loop, for as long as *bus is not
// NULL; closed is called once it is closed (its daemon gone), and must
// set *bus to NULL.
LoopSource BusSource(sd_bus** bus, std::function<void()> closed);

}  // namespace idle

// Signals read from a descriptor (signalfd) instead of delivered to a
// handler: both programs block them before any thread exists and take them
// in their wait, where a stop is a plain event of the loop.
#pragma once
#include <signal.h>

namespace common {

// SIGTERM, SIGINT and SIGHUP, added to `set`: the signals that stop a run.
void AddStopSignals(sigset_t* set);
// A descriptor that reads the signals of `set`, never waiting and closed at
// an exec; -1 (errno set) when there is none. The signals must be blocked in
// every thread already, or they go to their default action first.
int OpenSignalDescriptor(const sigset_t& set);

// What the signals waiting on the descriptor said.
struct SignalsRead {
    bool stop = false;        // any signal but SIGCHLD
    bool childEnded = false;  // SIGCHLD
};
// Reads every signal that waits on fd, without waiting for one.
SignalsRead ReadSignals(int fd);

}  // namespace common

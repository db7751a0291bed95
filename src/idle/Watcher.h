// The watcher's run: its event loop (EventLoop.h) over a signalfd (SIGCHLD
// for the savers' end; SIGTERM, SIGINT and SIGHUP to stop), the savers' own
// descriptors (EveryOutput.h), the idle source and the buses (SaverGuards.h).
// Each idle period starts the savers of every output at most once, and never
// while the previous ones still run.
#pragma once
#include "CommandLine.h"
#include "bus/SaverGuards.h"
#include "sources/IdleSource.h"

namespace idle {

// Blocks the signals the loop reads; call before any source connects (so no
// thread of a library starts with them unblocked) and before the loop.
void BlockWatcherSignals();

// What the loop knows of the session: idle or not, and whether this idle
// period has had its saver.
class WatcherEvents : public IdleEvents {
public:
    void Idled() override { idle = true; }
    void Resumed() override {
        idle = false;
        startedThisPeriod = false;
    }
    bool idle = false;
    // NOTE: the saver ends at the user's key, and its SIGCHLD can come before
    // the source's "resumed": one saver per idle period keeps that moment
    // from starting a second one.
    bool startedThisPeriod = false;
};

// Runs until a stop signal (0) or the source is lost (1). The source was
// connected with events as its IdleEvents; guards hold the saver off for
// applications' inhibitors and the lock, and end it when the session locks;
// lock says whether the user's return locks the session.
int RunWatcher(IdleSource& source, WatcherEvents& events, SaverGuards& guards, const LockRequest& lock);

}  // namespace idle

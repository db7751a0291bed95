// The stop signals are read from a descriptor (signalfd) that is one of the
// queue's wait sources; its service posts the quit message once.
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "LayerInternal.h"
#include "MessageOutput.h"
#include "SignalReader.h"
#include "StopSignals.h"

namespace launcher {

namespace {

// Read from a signalfd of SIGTERM, SIGINT and SIGHUP; -1 while not watched.
struct StopState {
    int descriptor = -1;
    bool requested = false;
    bool posted = false;  // the quit message went out
};

StopState& Stop() {
    static StopState stop;
    return stop;
}

int StopDescriptor() { return Stop().posted ? -1 : Stop().descriptor; }

void PostQuitOnStop() {
    StopState& stop = Stop();
    if (!StopRequested() || stop.posted) return;
    stop.posted = true;
    PostQuitMessage(0);
}

}  // namespace

// NOTE: the stop signals are never delivered to a handler: blocked from the
// start, before any thread exists (a GL driver starts threads of its own,
// which inherit the blocked set), they wait until the queue reads them from
// the descriptor. A handler would run on whichever thread does not block
// them, at any moment, also between a check for a stop and an exec (the
// daemon host's fresh start), which would then lose it; a blocked signal
// stays pending across the exec instead.
void QuitOnStopSignals() {
    StopState& stop = Stop();
    if (stop.descriptor >= 0) return;
    sigset_t stops;
    sigemptyset(&stops);
    common::AddStopSignals(&stops);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    stop.descriptor = common::OpenSignalDescriptor(stops);
    if (stop.descriptor < 0) {
        // Without the descriptor the signals would never be read: they end
        // the run as they do by default.
        common::Say(std::string("cannot watch the stop signals: ") + strerror(errno));
        sigprocmask(SIG_UNBLOCK, &stops, nullptr);
        return;
    }
    layer::WaitSource source;
    source.descriptor = StopDescriptor;
    source.service = PostQuitOnStop;
    layer::AddWaitSource(source);
}

bool StopRequested() {
    StopState& stop = Stop();
    if (common::ReadSignals(stop.descriptor).stop) stop.requested = true;
    return stop.requested;
}

}  // namespace launcher

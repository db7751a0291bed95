// SIGTERM, SIGINT and SIGHUP as the quit message, in every mode: the run
// ends the way input ends it, with code 0.
#pragma once

namespace launcher {

// Blocks the stop signals and reads them from then on through the queue's
// wait. Called first, before anything starts a thread. Without it (the
// window-level tests) the signals keep their default action.
void QuitOnStopSignals();
// Whether a stop signal has come; reads any that wait. A run about to
// replace itself (exec) asks here first.
bool StopRequested();

}  // namespace launcher

// Stop signals as the quit message, for runs that end with code 0 on
// SIGTERM, SIGINT or SIGHUP.
#pragma once

namespace layer {

void QuitOnStopSignals();

}  // namespace layer

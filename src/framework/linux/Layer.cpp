// The shared layer's one state object and the driver it runs on. The driver
// is chosen once, by the entry point, before the first window; whatever runs
// without an entry point (the window-level tests) gets the X11 driver.
#include "LayerInternal.h"

namespace layer {

State& S() {
    static State state;
    return state;
}

const Driver& D() { return S().driver != nullptr ? *S().driver : X11Driver(); }

void UseDriver(const Driver& driver) { S().driver = &driver; }

DWORD TickCount() {
    static const Clock::time_point start = Clock::now();
    return (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace layer

// The shared layer's one state object and the driver it runs on. The driver
// is chosen once, by the entry point, before the first window; whatever runs
// without an entry point (the window-level tests) gets the X11 driver.
#include "LayerInternal.h"

namespace layer {

namespace {
const Driver* g_driver = nullptr;
}

State& S() {
    static State state;
    return state;
}

const Driver& D() { return g_driver != nullptr ? *g_driver : X11Driver(); }

void UseDriver(const Driver& driver) { g_driver = &driver; }

DWORD TickCount() {
    static const Clock::time_point start = Clock::now();
    return (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace layer

// The shared layer's one state object, the driver it runs on, the one exit
// handler that gives the display back, the end of a run whose display went
// away, and the grab's holder. The driver is chosen once (DriverChoice.cpp)
// by the first call that needs it, or named by a test's own main.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "LayerInternal.h"

namespace layer {

namespace {

void DisconnectDrivers() {
    State& s = S();
    while (!s.connected.empty()) {
        const Driver* driver = s.connected.back();
        s.connected.pop_back();
        ReleaseGlContexts(*driver);
        driver->disconnect();
    }
}

}  // namespace

State& S() {
    static State state;
    return state;
}

const Driver& D() {
    if (S().driver == nullptr) ChooseDriver(false);
    return *S().driver;
}

void UseDriver(const Driver& driver) { S().driver = &driver; }

// NOTE: registered again for each driver that connects, after that driver's
// state exists, so the latest registration runs before any driver's state is
// destroyed; the first to run disconnects them all, the others find none.
void DisconnectAtExit(const Driver& driver) {
    State& s = S();
    for (const Driver* d : s.connected)
        if (d == &driver) return;
    s.connected.push_back(&driver);
    atexit(DisconnectDrivers);
}

void EndRun() {
    fflush(stdout);
    fflush(stderr);
    _exit(0);
}

HWND GrabWindow() { return S().grabWindow; }

void SetGrabWindow(HWND hwnd) { S().grabWindow = hwnd; }

DWORD TickCount() {
    static const Clock::time_point start = Clock::now();
    return (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace layer

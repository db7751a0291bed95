// Whether the monitors are lit: while the X server has powered them down
// (DPMS standby, suspend or off) nobody sees a frame, so every window's
// timers are held and nothing is drawn. The server sends no event when the
// power changes, so its state is read from the queue's wait: once a second
// while lit, and every 100 ms while dark, so drawing resumes within that of
// the monitors coming back.
#include "DpmsQuery.h"
#include "X11Internal.h"

namespace x11 {

namespace {

const auto kCheckWhileLit = std::chrono::seconds(1);
const auto kCheckWhileDark = std::chrono::milliseconds(100);

bool NextCheck(Clock::time_point* due) {
    const MonitorPowerState& p = X().power;
    if (X().dpy == nullptr || !p.watched) return false;
    *due = p.nextCheck;
    return true;
}

void CheckPower() {
    X11State& s = X();
    MonitorPowerState& p = s.power;
    if (s.dpy == nullptr || !p.watched || Clock::now() < p.nextCheck) return;
    const bool dark = common::MonitorsPoweredDown(s.dpy);
    if (dark != p.dark) {
        p.dark = dark;
        HoldWindowTimers(kHoldDisplayOff, dark);
    }
    p.nextCheck = Clock::now() + (dark ? kCheckWhileDark : std::chrono::milliseconds(kCheckWhileLit));
}

}  // namespace

void WatchMonitorPower() {
    X11State& s = X();
    if (s.power.watched || !common::ServerHasDpms(s.dpy)) return;
    s.power.watched = true;
    s.power.nextCheck = Clock::now();
    WaitSource source;
    source.deadline = NextCheck;
    source.service = CheckPower;
    AddWaitSource(source);
}

}  // namespace x11

// Whether the outputs our windows are on are powered off, where the
// compositor tells (zwlr_output_power_manager_v1): a window whose every
// output is off has its timers held, so it draws nothing, and draws again at
// once when one comes back on. Frame callbacks alone do not tell this on
// every compositor: one may go on answering them for an output it reports
// powered off.
#include "WaylandInternal.h"
#include "WaylandPump.h"

namespace wl {

namespace {

// NOTE: a compositor gives one client at a time a power object per output
// (wlroots answers a second one with `failed`), and the clients that power
// outputs off and on (wlopm after swayidle's timeout) need theirs. So the
// mode is asked, not watched: an object lives only until its first event,
// the current mode. The output's power changes without an event to us, so
// the question is asked again: once a second while lit (a saver draws on for
// at most that long on an output just powered off), every 50 ms while a
// window of ours is dark, so it draws again within that of its output coming
// back on.
const Clock::duration kCheckWhileLit = std::chrono::seconds(1);
const Clock::duration kCheckWhileDark = std::chrono::milliseconds(50);

bool Watching() { return W().display != nullptr && W().powerManager != nullptr; }

bool IsLitOutput(wl_output* output) {
    const Output* o = OutputOf(output);
    return o == nullptr || o->name == 0 || !o->poweredOff;
}

// Dark: on at least one output, and every one of them powered off.
bool IsDark(const Surface& s) {
    if (s.entered.empty()) return false;
    for (wl_output* output : s.entered)
        if (IsLitOutput(output)) return false;
    return true;
}

bool AnyWindowDark() {
    for (const auto& entry : W().surfaces)
        if (IsDark(*entry.second)) return true;
    return false;
}

void HoldDarkWindows() {
    for (const auto& entry : W().surfaces) HoldTimersOf(entry.first, kHoldDisplayOff, IsDark(*entry.second));
}

void EndQuery(Output& o) {
    if (o.powerQuery == nullptr) return;
    zwlr_output_power_v1_destroy(o.powerQuery);
    o.powerQuery = nullptr;
}

void OnMode(void* data, zwlr_output_power_v1*, uint32_t mode) {
    Output* o = static_cast<Output*>(data);
    EndQuery(*o);
    o->poweredOff = mode == ZWLR_OUTPUT_POWER_V1_MODE_OFF;
    HoldDarkWindows();
}

// Another client holds the output's power object, or the output cannot be
// powered off: its mode stays as last known, and is asked again later.
void OnFailed(void* data, zwlr_output_power_v1*) { EndQuery(*static_cast<Output*>(data)); }

const zwlr_output_power_v1_listener kPowerListener = {.mode = OnMode, .failed = OnFailed};

bool NextCheck(Clock::time_point* due) {
    if (!Watching()) return false;
    *due = W().nextPowerCheck;
    return true;
}

// Asks the power mode of every output a window of ours is on; the answers
// come through the connection.
void CheckPower() {
    WaylandState& w = W();
    if (!Watching() || Clock::now() < w.nextPowerCheck) return;
    for (auto& o : w.outputs) {
        // A removed output's question is never answered.
        if (o->name == 0) EndQuery(*o);
        if (o->name == 0 || o->powerQuery != nullptr) continue;
        bool windowOnIt = false;
        for (const auto& entry : w.surfaces) windowOnIt = windowOnIt || entry.second->entered.count(o->output) > 0;
        if (!windowOnIt) continue;
        o->powerQuery = zwlr_output_power_manager_v1_get_output_power(w.powerManager, o->output);
        zwlr_output_power_v1_add_listener(o->powerQuery, &kPowerListener, o.get());
    }
    w.nextPowerCheck = Clock::now() + (AnyWindowDark() ? kCheckWhileDark : kCheckWhileLit);
}

}  // namespace

void BindOutputPower(wl_registry* registry, uint32_t name, uint32_t version) {
    WaylandState& w = W();
    if (w.powerManager != nullptr) return;
    w.powerManager = common::Bind<zwlr_output_power_manager_v1>(registry, name,
                                                                &zwlr_output_power_manager_v1_interface, version, 1);
}

void WatchOutputPower() {
    WaylandState& w = W();
    if (w.powerManager == nullptr) return;  // the compositor does not tell
    w.nextPowerCheck = Clock::now();
    WaitSource source;
    source.deadline = NextCheck;
    source.service = CheckPower;
    AddWaitSource(source);
}

void ForgetOutputPower() {
    WaylandState& w = W();
    for (auto& o : w.outputs) EndQuery(*o);
    if (w.powerManager != nullptr) zwlr_output_power_manager_v1_destroy(w.powerManager);
    w.powerManager = nullptr;
}

}  // namespace wl

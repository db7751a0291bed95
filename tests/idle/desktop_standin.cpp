// Stand-ins for the desktop services the idle watcher asks, where the real
// ones cannot run headless here, each answering as the real one does:
//   --gnome-locker        org.gnome.ScreenSaver (GNOME's shell): GetActive,
//                         ActiveChanged
//   --late-gnome-locker MS  the same, locked from the start, each GetActive
//                         answered MS ms late
//   --freedesktop-locker  a desktop locker that takes org.freedesktop.
//                         ScreenSaver from its owner: GetActive, ActiveChanged
//   --logind              org.freedesktop.login1 on the system bus: one
//                         session (GetSession, and the user's Display)
//                         with its LockedHint; delay inhibitors (Inhibit),
//                         and at SIGHUP a sleep: PrepareForSleep(true), a
//                         wait until every delay inhibitor is let go (5 s
//                         at most), "slept locked" or "slept unlocked",
//                         then PrepareForSleep(false)
//   --logind-tells        the same, but as logind itself does: Lock only
//                         sends the session's Lock signal (for xss-lock),
//                         and GetSessionByPID answers
//   --notifications       org.freedesktop.Notifications: each Notify's
//                         summary and body printed on a line
//   --plasma              Plasma's pair: org.freedesktop.ScreenSaver taken
//                         from its owner, whose Inhibit is held by the power
//                         management's PolicyAgent (HasInhibition), until the
//                         caller releases it or leaves the bus
//   --rival HZ NAME...    a program that takes the names from their owners
//                         and never answers a call to them; with HZ > 0 it
//                         drops and takes them again HZ times a second
// The lockers lock at SIGUSR1 and at their Lock method (logind's: the
// session's), and unlock at SIGUSR2. Prints "ready" once it owns its names,
// then runs until it is killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Serves the chosen desktop service over sd-bus from one thread, with its state in globals that
// need no lock. main picks the mode, blocks the signals, opens the bus and lets Serve register
// objects and names, then loops: handle bus messages, end a due sleep, send due late answers,
// poll, read signals. The method handlers run inside sd_bus_process, so what they change is seen
// by the later steps of the same round. The rival leaves main early for a loop of its own. Each
// line of output is flushed at once, as a reader may be waiting for it.
enum class Mode { GnomeLocker, FreedesktopLocker, Logind, Plasma, Notifications };
Mode g_mode;
bool g_locked = false;
bool g_lockTells = false;  // Lock sends the signal only
const char kSessionPath[] = "/org/freedesktop/login1/session/velomire";
const char kUserPath[] = "/org/freedesktop/login1/user/velomire";

// ---- the lockers ----

const char* LockerInterface() {
    return g_mode == Mode::GnomeLocker ? "org.gnome.ScreenSaver" : "org.freedesktop.ScreenSaver";
}
const char* LockerPath() {
    return g_mode == Mode::GnomeLocker ? "/org/gnome/ScreenSaver" : "/org/freedesktop/ScreenSaver";
}

// --late-gnome-locker MS: each GetActive answered MS ms late.
int g_answerAfterMs = 0;
// Calls still to be answered, each with the time its answer is due. An entry owns one reference to
// its message, which AnswerLateCalls gives back.
std::vector<std::pair<std::chrono::steady_clock::time_point, sd_bus_message*>> g_lateCalls;

int GetActive(sd_bus_message* m, void*, sd_bus_error*) {
    if (g_answerAfterMs == 0) return sd_bus_reply_method_return(m, "b", (int)g_locked);
    // sd-bus drops its own reference once the handler returns, so one is taken here to keep the
    // message for the reply.
    g_lateCalls.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(g_answerAfterMs),
                           sd_bus_message_ref(m)});
    // A positive result tells sd-bus that the call is handled, so it sends no error of its own
    // while the answer is outstanding.
    return 1;
}

// The late answers that are due; the ms until the next (-1: none waits).
int AnswerLateCalls() {
    const auto now = std::chrono::steady_clock::now();
    int wait = -1;
    for (auto it = g_lateCalls.begin(); it != g_lateCalls.end();) {
        if (it->first <= now) {
            // The state is read now, not when the call came in: a lock or unlock during the delay
            // shows in the late answer.
            sd_bus_reply_method_return(it->second, "b", (int)g_locked);
            sd_bus_message_unref(it->second);
            it = g_lateCalls.erase(it);
            continue;
        }
        // The cast cuts off the fraction, so 1 is added: with 2.7 ms left it gives 2, and the wait
        // is 3. Otherwise the poll would wake too early, and with less than 1 ms left it would
        // spin on a wait of 0.
        const int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(it->first - now).count() + 1;
        if (wait < 0 || ms < wait) wait = ms;
        ++it;
    }
    return wait;
}

void SetLocked(sd_bus* bus, bool locked);

int Lock(sd_bus_message* m, void*, sd_bus_error*) {
    // g_lockTells is set in logind's mode alone, so the session's path can be fixed here. g_locked
    // stays as it is in this branch: LockedHint changes later, when SIGUSR1 comes. In both
    // branches the signal is sent before the reply to the caller.
    if (g_lockTells) {
        sd_bus_emit_signal(sd_bus_message_get_bus(m), kSessionPath, "org.freedesktop.login1.Session", "Lock",
                           "");
        printf("told the session to lock\n");
        fflush(stdout);
    } else {
        SetLocked(sd_bus_message_get_bus(m), true);
    }
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kLockerVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetActive", "", "b", GetActive, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Lock", "", "", Lock, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_SIGNAL("ActiveChanged", "b", 0),
    SD_BUS_VTABLE_END};

// ---- logind ----

int GetSession(sd_bus_message* m, void*, sd_bus_error*) {
    const char* id = nullptr;
    const int r = sd_bus_message_read(m, "s", &id);
    // In this and the other method handlers a negative result makes sd-bus answer the caller with
    // that error.
    if (r < 0) return r;
    // The id is read but not compared: whatever the caller names, it gets the one session.
    return sd_bus_reply_method_return(m, "o", kSessionPath);
}

int GetLockedHint(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", (int)g_locked);
}

int GetSessionByPID(sd_bus_message* m, void*, sd_bus_error*) {
    uint32_t pid = 0;
    const int r = sd_bus_message_read(m, "u", &pid);
    if (r < 0) return r;
    return sd_bus_reply_method_return(m, "o", kSessionPath);
}

int GetUser(sd_bus_message* m, void*, sd_bus_error*) {
    uint32_t uid = 0;
    const int r = sd_bus_message_read(m, "u", &uid);
    if (r < 0) return r;
    return sd_bus_reply_method_return(m, "o", kUserPath);
}

// The pair is the session's id and its object path, the same path that GetSession returns, so both
// ways lead a caller to one object.
int GetDisplay(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "(so)", "velomire", kSessionPath);
}

// Each delay inhibitor is the read end of a pipe whose write end went to
// its taker: it is let go when that end closes.
std::vector<int> g_inhibitors;
// A deadline on NowMs()'s clock. Sleep sets it and SleepWhenLetGo clears it; main also polls more
// often while it is set.
uint64_t g_sleepUntilMs = 0;  // 0: not going to sleep

// Milliseconds on the monotonic clock, which setting the system's time does not move: 12 s and
// 345678901 ns give 12345.
uint64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}

int InhibitSleep(sd_bus_message* m, void*, sd_bus_error*) {
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -errno;
    // sd-bus puts a duplicate of the descriptor in the message, so this process still has its own
    // write end afterwards.
    r = sd_bus_reply_method_return(m, "h", fds[1]);
    // Were this write end left open, the pipe would never hang up, and the inhibitor would seem
    // held after its taker had closed it.
    close(fds[1]);
    // The reply carries a descriptor in any mode, but only a "delay" one is remembered and can
    // hold up the sleep.
    if (strcmp(mode, "delay") == 0) g_inhibitors.push_back(fds[0]);
    else close(fds[0]);
    return r;
}

bool InhibitorsHeld() {
    for (auto it = g_inhibitors.begin(); it != g_inhibitors.end();) {
        pollfd fd = {*it, POLLIN, 0};
        // poll reports a hang-up even though only POLLIN is asked for, and the zero timeout makes
        // it return at once. A pipe whose write end is still open gives 0 and stays in the list;
        // the hang-up comes when the last copy of that end is closed.
        if (poll(&fd, 1, 0) > 0) {
            close(*it);
            it = g_inhibitors.erase(it);
        } else {
            ++it;
        }
    }
    return !g_inhibitors.empty();
}

void Sleep(sd_bus* bus) {
    printf("going to sleep with %zu delay inhibitors\n", g_inhibitors.size());
    fflush(stdout);
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1);
    // The deadline starts the wait: from here on main's rounds call on SleepWhenLetGo to finish
    // the sleep.
    g_sleepUntilMs = NowMs() + 5000;
}

// Called each round: the sleep happens once no delay inhibitor holds it.
void SleepWhenLetGo(sd_bus* bus) {
    // With the deadline at 12000 and one inhibitor held, a round at 9000 returns here. The sleep
    // goes on at the first round that finds none held, say at 9020, or at 12000 even if one still
    // is.
    if (g_sleepUntilMs == 0 || (InhibitorsHeld() && NowMs() < g_sleepUntilMs)) return;
    // Cleared so that the following rounds return at once and one sleep is reported once.
    g_sleepUntilMs = 0;
    printf("slept %s\n", g_locked ? "locked" : "unlocked");
    fflush(stdout);
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 0);
}

// The UNPRIVILEGED flag matters most on the system bus: without it sd-bus refuses a method to a
// caller that is neither privileged nor of this process's own user.
const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetSession", "s", "o", GetSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Inhibit", "ssss", "h", InhibitSleep, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_METHOD("GetUser", "u", "o", GetUser, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", GetSessionByPID, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};
const sd_bus_vtable kUserVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Display", "(so)", GetDisplay, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};
// LockedHint has to be marked EMITS_CHANGE, or SetLocked could not announce it through
// sd_bus_emit_properties_changed. Lock stands here twice, as the method a caller uses and as the
// signal sent to the session.
const sd_bus_vtable kSessionVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LockedHint", "b", GetLockedHint, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_METHOD("Lock", "", "", Lock, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_SIGNAL("Unlock", "", 0), SD_BUS_VTABLE_END};

// ---- Plasma ----

struct Inhibition {
    // The caller's unique bus name, such as ":1.42", which CallerLeft compares with the name that
    // left.
    std::string caller;
    // A bit mask: HasInhibition looks for any bit in common.
    uint32_t types;
};
// By cookie, and shared by both interfaces: what a program takes through the ScreenSaver's Inhibit
// is what the PolicyAgent's HasInhibition reports.
std::map<uint32_t, Inhibition> g_inhibitions;
uint32_t g_nextCookie = 1;

uint32_t Add(sd_bus_message* m, uint32_t types) {
    const uint32_t cookie = g_nextCookie++;
    g_inhibitions[cookie] = Inhibition{sd_bus_message_get_sender(m), types};
    return cookie;
}

// The desktop's Inhibit: a "change screen settings" inhibition (4).
int Inhibit(sd_bus_message* m, void*, sd_bus_error*) {
    const char *app = nullptr, *reason = nullptr;
    const int r = sd_bus_message_read(m, "ss", &app, &reason);
    if (r < 0) return r;
    return sd_bus_reply_method_return(m, "u", Add(m, 4));
}

int Release(sd_bus_message* m, void*, sd_bus_error*) {
    uint32_t cookie = 0;
    const int r = sd_bus_message_read(m, "u", &cookie);
    if (r < 0) return r;
    // Serves both UnInhibit and ReleaseInhibition. Erasing a cookie that is not in the map does
    // nothing, and the caller still gets its empty reply.
    g_inhibitions.erase(cookie);
    return sd_bus_reply_method_return(m, "");
}

int AddInhibition(sd_bus_message* m, void*, sd_bus_error*) {
    uint32_t types = 0;
    const char *app = nullptr, *reason = nullptr;
    const int r = sd_bus_message_read(m, "uss", &types, &app, &reason);
    if (r < 0) return r;
    return sd_bus_reply_method_return(m, "u", Add(m, types));
}

int HasInhibition(sd_bus_message* m, void*, sd_bus_error*) {
    uint32_t types = 0;
    const int r = sd_bus_message_read(m, "u", &types);
    if (r < 0) return r;
    bool held = false;
    // One shared bit is enough: with 4 held, asking for 4 or 5 gives true and asking for 1 gives
    // false. With nothing held the answer is false.
    for (const auto& entry : g_inhibitions) held = held || (entry.second.types & types) != 0;
    return sd_bus_reply_method_return(m, "b", (int)held);
}

int CallerLeft(sd_bus_message* m, void*, sd_bus_error*) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    // The signal carries a name, its old owner and its new one. An empty new owner means that the
    // name is gone; any other change is passed over. Returning 0 lets further handlers see the
    // signal too.
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || after == nullptr || *after != '\0') return 0;
    for (auto it = g_inhibitions.begin(); it != g_inhibitions.end();)
        it = it->second.caller == name ? g_inhibitions.erase(it) : std::next(it);
    return 0;
}

const sd_bus_vtable kPlasmaScreenSaverVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Inhibit", "ss", "u", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnInhibit", "u", "", Release, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetActive", "", "b", GetActive, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};
const sd_bus_vtable kPolicyAgentVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("AddInhibition", "uss", "u", AddInhibition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ReleaseInhibition", "u", "", Release, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("HasInhibition", "u", "b", HasInhibition, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

// ---- notifications ----

int Notify(sd_bus_message* m, void*, sd_bus_error*) {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    uint32_t replaces = 0;
    // Only the first five arguments are read; the actions, hints and timeout that the signature
    // also has are left in the message.
    const int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
    if (r < 0) return r;
    printf("notified: %s: %s\n", summary, body);
    fflush(stdout);
    // Every notification gets the id 1, whatever id the caller asked to replace.
    return sd_bus_reply_method_return(m, "u", (uint32_t)1);
}

const sd_bus_vtable kNotificationsVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

int Serve(sd_bus* bus) {
    int r = 0;
    switch (g_mode) {
    case Mode::GnomeLocker:
    case Mode::FreedesktopLocker:
        // The objects are registered before the name is requested, here and in the other modes, so
        // that a client which sees the name appear finds the object behind it.
        r = sd_bus_add_object_vtable(bus, nullptr, LockerPath(), LockerInterface(), kLockerVtable, nullptr);
        if (r >= 0)
            r = sd_bus_request_name(bus, LockerInterface(),
                                    g_mode == Mode::FreedesktopLocker ? SD_BUS_NAME_REPLACE_EXISTING : 0);
        return r;
    case Mode::Logind:
        r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     kManagerVtable, nullptr);
        if (r >= 0)
            r = sd_bus_add_object_vtable(bus, nullptr, kSessionPath, "org.freedesktop.login1.Session", kSessionVtable,
                                         nullptr);
        if (r >= 0)
            r = sd_bus_add_object_vtable(bus, nullptr, kUserPath, "org.freedesktop.login1.User", kUserVtable,
                                         nullptr);
        if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.login1", 0);
        return r;
    case Mode::Notifications:
        r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                     kNotificationsVtable, nullptr);
        if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.Notifications", 0);
        return r;
    case Mode::Plasma:
        // The same table is served at both paths, so a client may call either. Once r is negative
        // the remaining steps are skipped and that first error is returned.
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"})
            if (r >= 0)
                r = sd_bus_add_object_vtable(bus, nullptr, path, "org.freedesktop.ScreenSaver",
                                             kPlasmaScreenSaverVtable, nullptr);
        if (r >= 0)
            r = sd_bus_add_object_vtable(bus, nullptr, "/org/kde/Solid/PowerManagement/PolicyAgent",
                                         "org.kde.Solid.PowerManagement.PolicyAgent", kPolicyAgentVtable, nullptr);
        // The match is in place before the names are taken, so the departure of any caller that
        // finds them is noticed.
        if (r >= 0)
            r = sd_bus_add_match(bus, nullptr,
                                 "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'", CallerLeft,
                                 nullptr);
        if (r >= 0) r = sd_bus_request_name(bus, "org.kde.Solid.PowerManagement.PolicyAgent", 0);
        if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.ScreenSaver", SD_BUS_NAME_REPLACE_EXISTING);
        return r;
    }
    return -EINVAL;
}

void SetLocked(sd_bus* bus, bool locked) {
    // Set before anything is emitted: the change of LockedHint is sent with its value, which
    // sd-bus fetches through GetLockedHint.
    g_locked = locked;
    if (g_mode == Mode::Logind)
        sd_bus_emit_properties_changed(bus, kSessionPath, "org.freedesktop.login1.Session", "LockedHint", nullptr);
    else
        sd_bus_emit_signal(bus, LockerPath(), LockerInterface(), "ActiveChanged", "b", (int)locked);
    // The signal has left this process before the line is printed, so a test that reads "locked"
    // need not wait for the next round of the loop to send it.
    sd_bus_flush(bus);
    printf("%s\n", locked ? "locked" : "unlocked");
    fflush(stdout);
}

// ---- a rival ----

// Every call is taken and dropped: its caller waits for ever.
int SwallowCall(sd_bus_message* m, void*, sd_bus_error*) {
    // As a filter this runs before sd-bus's own handling, which would answer an unknown object
    // with an error. 1 ends the handling of a call; 0 lets signals and other messages pass.
    return sd_bus_message_is_method_call(m, nullptr, nullptr) ? 1 : 0;
}

int RunRival(int hz, char** names, int count) {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r >= 0) r = sd_bus_add_filter(bus, nullptr, SwallowCall, nullptr);
    // Replacing works only where the present owner allows it; otherwise the request fails, and the
    // first failure ends the rival before "ready".
    for (int i = 0; i < count && r >= 0; ++i) r = sd_bus_request_name(bus, names[i], SD_BUS_NAME_REPLACE_EXISTING);
    if (r < 0) {
        fprintf(stderr, "desktop_standin: cannot take %s (error %d)\n", names[0], -r);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    // With hz at 4 the period is 250000 microseconds. For 0 the division is avoided, and the
    // period is not used again.
    const auto period = std::chrono::microseconds(hz > 0 ? 1000000 / hz : 0);
    auto next = std::chrono::steady_clock::now() + period;
    for (;;) {
        do r = sd_bus_process(bus, nullptr);
        while (r > 0);
        if (r < 0) return 0;  // the bus is gone
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(next - std::chrono::steady_clock::now());
        if (hz > 0 && left.count() <= 0) {
            // Two loops, so that all the names are let go before the first is taken back.
            for (int i = 0; i < count; ++i) sd_bus_release_name(bus, names[i]);
            for (int i = 0; i < count; ++i) sd_bus_request_name(bus, names[i], SD_BUS_NAME_REPLACE_EXISTING);
            // Counted from the planned time, not from now, so that the time the bus calls take
            // does not slow the rate.
            next += period;
            continue;
        }
        // Here left is above 0 whenever hz is, so the cast cannot wrap. Without a rate, UINT64_MAX
        // waits until a message comes.
        sd_bus_wait(bus, hz > 0 ? (uint64_t)left.count() : UINT64_MAX);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // "--rival 5 a b" has argc 5: the rate is argv[2], and the two names start at argv[3]. Without
    // a name the call falls through to the usage text.
    if (mode == "--rival" && argc > 3) return RunRival(atoi(argv[2]), argv + 3, argc - 3);
    if (mode == "--gnome-locker") g_mode = Mode::GnomeLocker;
    else if (mode == "--late-gnome-locker" && argc > 2) {
        g_mode = Mode::GnomeLocker;
        // Set directly, not through SetLocked: no ActiveChanged is sent for it, so a client learns
        // of this lock only by asking GetActive.
        g_locked = true;
        g_answerAfterMs = atoi(argv[2]);
    }
    else if (mode == "--freedesktop-locker") g_mode = Mode::FreedesktopLocker;
    else if (mode == "--logind") g_mode = Mode::Logind;
    else if (mode == "--logind-tells") {
        g_mode = Mode::Logind;
        g_lockTells = true;
    }
    else if (mode == "--plasma") g_mode = Mode::Plasma;
    else if (mode == "--notifications") g_mode = Mode::Notifications;
    else {
        fprintf(stderr, "desktop_standin: --gnome-locker, --late-gnome-locker MS, --freedesktop-locker, --logind, "
                "--logind-tells, --plasma, --notifications or --rival HZ NAME...\n");
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigaddset(&set, SIGHUP);
    // Blocked before the bus is opened and "ready" is printed: an early signal then waits for
    // signalfd, where its default action would end the process.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    // Non-blocking, so that the read loop below ends when no signal is left instead of holding up
    // the bus.
    const int signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    sd_bus* bus = nullptr;
    int r = g_mode == Mode::Logind ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
    if (r >= 0) r = Serve(bus);
    if (r < 0) {
        fprintf(stderr, "desktop_standin: cannot serve %s (error %d)\n", mode.c_str(), -r);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        // sd_bus_process handles little at a time, and sd-bus may already have read further
        // messages from the socket, which poll would not show. So it is called until nothing is
        // left.
        do r = sd_bus_process(bus, nullptr);
        while (r > 0);
        if (r < 0) return 0;  // the bus is gone
        SleepWhenLetGo(bus);
        int wait = AnswerLateCalls();
        // The inhibitors' pipes are not among the polled descriptors, so during a sleep they are
        // looked at every 20 ms or sooner: a wait of -1 or 150 becomes 20, one of 7 stays.
        if (g_sleepUntilMs != 0 && (wait < 0 || wait > 20)) wait = 20;
        // The poll below watches the bus for input only, so queued replies and signals have to be
        // written out first.
        sd_bus_flush(bus);
        pollfd fds[2] = {{sd_bus_get_fd(bus), POLLIN, 0}, {signals, POLLIN, 0}};
        poll(fds, 2, wait);
        signalfd_siginfo info;
        while (read(signals, &info, sizeof info) == (ssize_t)sizeof info) {
            if (info.ssi_signo == SIGHUP) {
                // In the other modes SIGHUP is read and dropped.
                if (g_mode == Mode::Logind) Sleep(bus);
            } else if (g_mode != Mode::Plasma && g_mode != Mode::Notifications) {
                // SIGUSR2 is the one signal left, and it unlocks. With --logind-tells this is the
                // way LockedHint changes.
                SetLocked(bus, info.ssi_signo == SIGUSR1);
            }
        }
    }
}

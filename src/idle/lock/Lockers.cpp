#include "lock/Lockers.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "bus/BusCalls.h"
#include "bus/LogindNames.h"
#include "EventLoop.h"
#include "ProcessHandle.h"
#include "session/OneWatcherLock.h"

namespace idle {

namespace {

struct BusLocker {
    bool onSystemBus;
    const char* name;
    const char* path;  // NULL: this session's object on logind
    const char* interface;
};

// The order of preference; the command comes after them.
const BusLocker kBusLockers[] = {
    {false, "org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {false, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {false, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {true, kLogindName, nullptr, kLogindSession},
};
const size_t kCommandStep = sizeof kBusLockers / sizeof kBusLockers[0];
const size_t kLogindStep = kCommandStep - 1;
const size_t kFreedesktopStep = kCommandStep - 2;

// logind's Lock only tells whoever listens (xss-lock, swayidle); where that
// is nobody, a named command locks after this.
const uint64_t kLogindFallbackMs = 1000;
const uint64_t kProbeEveryMs = 100;


// The questions of the start, before the watcher's loop runs: each waits
// for its answer (from the bus daemon, or logind), as the start may.
std::string AskString(sd_bus* bus, const char* destination, const char* path, const char* interface,
                      const char* member, const char* type, const char* argument) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* answer = nullptr;
    std::string result;
    if (sd_bus_call_method(bus, destination, path, interface, member, &error, &reply, "s", argument) >= 0 &&
        sd_bus_message_read(reply, type, &answer) >= 0 && answer != nullptr)
        result = answer;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return result;
}

std::string NameOwner(sd_bus* bus, const char* name) {
    return AskString(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                     "s", name);
}

pid_t OwnerPid(sd_bus* bus, const std::string& unique) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    uint32_t pid = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", &error, &reply, "s", unique.c_str()) < 0 ||
        sd_bus_message_read(reply, "u", &pid) < 0)
        pid = 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return (pid_t)pid;
}

// Whether logind knows this session, by the rule the lock's watch follows
// (ScreenLockWatch): the session the desktop named, else this process's,
// else the user's graphical session.
bool LogindKnowsSession(sd_bus* system) {
    std::string id;
    if (const char* named = getenv("XDG_SESSION_ID")) id = named;
    char* own = nullptr;
    if (id.empty() && sd_pid_get_session(0, &own) >= 0 && own != nullptr) id = own;
    free(own);
    if (!id.empty())
        return !AskString(system, kLogindName, kLogindPath, kLogindManager, "GetSession",
                          "o", id.c_str())
                    .empty();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* user = nullptr;
    bool known = false;
    if (sd_bus_call_method(system, kLogindName, kLogindPath, kLogindManager, "GetUser",
                           &error, &reply, "u", (uint32_t)getuid()) >= 0 &&
        sd_bus_message_read(reply, "o", &user) >= 0 && user != nullptr) {
        const std::string path = user;
        sd_bus_message_unref(reply);
        reply = nullptr;
        const char *display = nullptr, *object = nullptr;
        known = sd_bus_get_property(system, kLogindName, path.c_str(), kLogindUser, "Display", &error,
                                    &reply, "(so)") >= 0 &&
                sd_bus_message_read(reply, "(so)", &display, &object) >= 0 && display != nullptr && *display != '\0';
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return known;
}

// A session-bus locker owns its name, and that owner is no watcher of ours
// (whose org.freedesktop.ScreenSaver locks nothing).
bool SessionBusLockerAnswers(sd_bus* bus) {
    for (const BusLocker& locker : kBusLockers) {
        if (locker.onSystemBus) continue;
        const std::string owner = NameOwner(bus, locker.name);
        if (owner.empty()) continue;
        const pid_t pid = OwnerPid(bus, owner);
        if (pid == 0 || (pid != getpid() && pid != RunningWatcher())) return true;
    }
    return false;
}

}  // namespace

std::string NoWayToLock(const LockRequest& lock) {
    if (!lock.on || !lock.locker.empty()) return "";
    bool answers = false;
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) >= 0) {
        answers = SessionBusLockerAnswers(bus);
        sd_bus_flush_close_unref(bus);
    }
    if (!answers && sd_bus_open_system(&bus) >= 0) {
        answers = LogindKnowsSession(bus);
        sd_bus_flush_close_unref(bus);
    }
    if (answers) return "";
    return "--lock: nothing can lock this session (no GNOME or Plasma locker, nothing owns "
           "org.freedesktop.ScreenSaver, no logind session); name a locker with --locker COMMAND, "
           "e.g. --locker 'swaylock -f' or --locker i3lock";
}

SessionLocker::SessionLocker(SaverGuards& guards, const std::string& command, const sigset_t& childMask)
    : m_guards(guards), m_command(command), m_childMask(childMask) {}

SessionLocker::~SessionLocker() {
    sd_bus_slot_unref(m_call);
    // NOTE: a locker still running holds the user's screen: it stays.
    if (m_handle >= 0) close(m_handle);
    if (m_display != nullptr) XCloseDisplay(static_cast<Display*>(m_display));
}

void SessionLocker::Lock() {
    m_refusals.clear();
    m_failure.clear();
    m_holds = false;
    m_probing = false;
    AskFrom(0);
}

void SessionLocker::AskFrom(size_t step) {
    m_call = sd_bus_slot_unref(m_call);
    for (m_step = step; m_step < kCommandStep; ++m_step) {
        const BusLocker& locker = kBusLockers[m_step];
        sd_bus* bus = locker.onSystemBus ? m_guards.SystemBus() : m_guards.SessionBus();
        if (bus == nullptr) continue;
        if (m_step == kFreedesktopStep && m_guards.ServesScreenSaver()) continue;
        const std::string path = locker.path != nullptr ? locker.path : m_guards.LogindSessionPath();
        if (path.empty()) continue;
        sd_bus_message* call = nullptr;
        int r = sd_bus_message_new_method_call(bus, &call, locker.name, path.c_str(), locker.interface, "Lock");
        if (r >= 0) r = sd_bus_message_set_auto_start(call, 0);
        if (r >= 0) r = sd_bus_call_async(bus, &m_call, call, OnReply, this, kBusCallUsec);
        sd_bus_message_unref(call);
        if (r >= 0) {
            m_asked = locker.name;
            return;
        }
    }
    RunCommand();
}

// An error (no owner, no such method) passes on to the next locker.
int SessionLocker::OnReply(sd_bus_message* reply, void* data, sd_bus_error*) {
    SessionLocker& self = *static_cast<SessionLocker*>(data);
    self.m_call = sd_bus_slot_unref(self.m_call);
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (error == nullptr) {
        if (self.m_step == kLogindStep) {
            // Whoever acts on logind's Lock may say nothing of it but its grab.
            self.StartProbing();
            if (!self.m_command.empty()) self.m_fallbackAtMs = MonotonicMs() + kLogindFallbackMs;
        }
        return 0;
    }
    self.m_refusals += std::string(self.m_refusals.empty() ? "" : "; ") + self.m_asked + ": " +
                       (error->message != nullptr ? error->message : error->name);
    self.AskFrom(self.m_step + 1);
    return 0;
}

// The command is the user's own command line from the watcher's own
// arguments (as swayidle and xss-lock run theirs); nothing from outside ever
// reaches it, so the shell reads it as the user wrote it.
void SessionLocker::RunCommand() {
    m_fallbackAtMs = 0;
    if (m_command.empty()) {
        m_failure = "no locker answered" + (m_refusals.empty() ? std::string() : " (" + m_refusals + ")");
        return;
    }
    if (m_handle >= 0) return;  // it runs already
    m_asked = m_command;
    const pid_t pid = fork();
    if (pid < 0) {
        m_failure = std::string("cannot start the locker: ") + strerror(errno);
        return;
    }
    if (pid == 0) {
        // A group of its own, so that giving it up ends what its shell started.
        setpgid(0, 0);
        sigprocmask(SIG_SETMASK, &m_childMask, nullptr);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        execl("/bin/sh", "sh", "-c", m_command.c_str(), (char*)nullptr);
        _exit(127);
    }
    m_pid = pid;
    m_handle = common::OpenProcessHandle(pid);
    StartProbing();
}

void SessionLocker::StartProbing() {
    m_probing = true;
    m_probeAtMs = MonotonicMs() + kProbeEveryMs;
}

void SessionLocker::GiveUp() {
    m_call = sd_bus_slot_unref(m_call);
    m_fallbackAtMs = 0;
    m_probing = false;
    if (m_pid < 0 || m_holds) return;
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    close(m_handle);
    m_handle = -1;
}

int SessionLocker::PrepareWait() const {
    int wait = -1;
    if (m_fallbackAtMs != 0) wait = MsUntil(m_fallbackAtMs);
    if (m_probing && !m_holds) {
        const int probe = MsUntil(m_probeAtMs);
        if (wait < 0 || probe < wait) wait = probe;
    }
    return wait;
}

void SessionLocker::Dispatch() {
    if (m_fallbackAtMs != 0 && MonotonicMs() >= m_fallbackAtMs) {
        if (m_guards.LockedBy().empty() && !m_holds) RunCommand();
        m_fallbackAtMs = 0;
    }
    int status = 0;
    if (m_pid >= 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        close(m_handle);
        m_handle = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            // A daemonising locker's first process ends once it holds the screen.
            m_holds = true;
        } else if (!m_holds) {
            m_failure = "the locker (" + m_command + ") ended " +
                        (WIFEXITED(status) ? "with status " + std::to_string(WEXITSTATUS(status))
                                           : std::string("by signal ") + std::to_string(WTERMSIG(status)));
        }
        return;
    }
    if (m_probing && !m_holds && MonotonicMs() >= m_probeAtMs) {
        m_probeAtMs = MonotonicMs() + kProbeEveryMs;
        m_holds = ProbeKeyboardGrab();
    }
}

// On X11 a locker that stays running holds the keyboard: a grab of ours on
// the root fails AlreadyGrabbed, and one that succeeds is let go at once so
// that the locker gets it. Wayland lockers hold no such grab: there the
// lock is known by the locker's exit 0 (swaylock -f).
bool SessionLocker::ProbeKeyboardGrab() {
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((wayland != nullptr && *wayland != '\0') || getenv("DISPLAY") == nullptr) return false;
    if (m_display == nullptr) m_display = XOpenDisplay(nullptr);
    Display* display = static_cast<Display*>(m_display);
    if (display == nullptr) return false;
    const int grab = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                   CurrentTime);
    if (grab == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return grab == AlreadyGrabbed;
}

}  // namespace idle

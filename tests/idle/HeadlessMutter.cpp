#include "HeadlessMutter.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "Patience.h"
#include "SessionUser.h"
#include "StagedFiles.h"
#include "WaitFor.h"

namespace {

const char kWaylandSocket[] = "wayland-velomire";

}  // namespace

HeadlessMutter::HeadlessMutter(Desktop desktop, const std::vector<std::string>& moreMonitors) {
    if (!MakeSessionFolders("velomire-mutter", &m_dir, &m_runtime, &m_error)) return;
    m_env["XDG_RUNTIME_DIR"] = m_runtime;
    m_env["HOME"] = m_runtime;
    const std::string busPath = m_runtime + "/bus";
    m_env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + busPath;

    // The session bus: the daemon's own session configuration (services it
    // may start, such as dconf's), listening where this session says.
    if (!m_bus.start(asUser({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                             "--address=unix:path=" + busPath}),
                     m_env, m_dir + "/bus.log")) {
        m_error = "cannot start dbus-daemon";
        return;
    }
    if (!waitFor("the session bus", Patient(10000), &HeadlessMutter::busListens)) return;
    if (desktop == Desktop::BusOnly) return;
    if (desktop == Desktop::Shell && !startSystemBus()) return;
    if (!startCompositor(desktop, moreMonitors)) return;
    m_env["WAYLAND_DISPLAY"] = kWaylandSocket;
}

// The shell offers its lock screen only where a display manager of its own
// kind answers on the system bus: a daemon of the session's configuration
// (this user may own any name there) with the tests' stand-in on it.
bool HeadlessMutter::startSystemBus() {
    // NOTE: the shell's own test of a systemd machine is this folder; a
    // throw-away root (CI's) has none, and gets one for the test's time.
    for (const char* folder : {"/run/systemd", "/run/systemd/seats"})
        if (access(folder, F_OK) != 0 && mkdir(folder, 0755) == 0) m_madeFolders.insert(m_madeFolders.begin(), folder);
    const std::string socket = m_runtime + "/system_bus";
    const std::string busLog = m_dir + "/system_bus.log";
    // It prints its address once it listens.
    if (!m_systemBus.start(asUser({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                                   "--address=unix:path=" + socket}),
                           m_env, busLog) ||
        !WaitFor([&] { return ReadWholeFile(busLog).find("unix:") != std::string::npos; }, Patient(10000))) {
        m_error = "the system bus did not start: " + ReadWholeFile(busLog);
        return false;
    }
    m_env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + socket;
    const std::string out = m_dir + "/display_manager.log";
    if (m_displayManager.start(asUser({Staged(VELOMIRE_DISPLAY_MANAGER_STANDIN)}), m_env, out) &&
        waitForLine(out, "ready", m_displayManager))
        return true;
    m_error = "the display manager's stand-in did not start: " + log();
    return false;
}

bool HeadlessMutter::startCompositor(Desktop desktop, const std::vector<std::string>& moreMonitors) {
    const char* program = desktop == Desktop::Shell ? "gnome-shell" : "mutter";
    std::string help;
    RunToEnd({program, "--help"}, {}, 10000, &help);
    std::vector<std::string> argv = {program, "--wayland", "--headless", "--wayland-display", kWaylandSocket,
                                     "--virtual-monitor",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    for (const std::string& monitor : moreMonitors) argv.insert(argv.end(), {"--virtual-monitor", monitor});
    // NOTE: without it, mutter 43 starts Xwayland for its X11 clients.
    if (help.find("--no-x11") != std::string::npos) argv.push_back("--no-x11");
    // NOTE: the shell turns its animations off on a software renderer; a
    // user's shell has them (a closing window fades out over what is
    // under it). Debian 12's shell has no such option.
    if (desktop == Desktop::Shell && help.find("--force-animations") != std::string::npos)
        argv.push_back("--force-animations");
    std::map<std::string, std::string> env = m_env;
    // The idle monitor's ResetIdletime answers only with this set.
    env["MUTTER_DEBUG_RESET_IDLETIME"] = "1";
    if (!m_mutter.start(asUser(argv), env, m_dir + "/mutter.log")) {
        m_error = std::string("cannot start ") + program;
        return false;
    }
    if (!waitFor("mutter's idle monitor", Patient(30000), &HeadlessMutter::monitorAnswers)) return false;
    if (desktop == Desktop::Shell &&
        !waitFor("the shell's lock screen", Patient(30000), &HeadlessMutter::shieldAnswers)) {
        // The shell's own test of a systemd machine.
        if (access("/run/systemd/seats", F_OK) != 0) m_error += " (the shell locks only where /run/systemd/seats exists)";
        return false;
    }
    // The shell starts in its overview, which keeps the input from every
    // window: the desktop in use is what the tests are about.
    if (desktop == Desktop::Shell && !waitFor("the shell's desktop", Patient(20000), &HeadlessMutter::overviewLeft))
        return false;
    if (access((m_runtime + "/" + kWaylandSocket).c_str(), F_OK) != 0) {
        m_error = "mutter answers on the bus but has no Wayland socket: " + log();
        return false;
    }
    return true;
}

HeadlessMutter::~HeadlessMutter() {
    m_keyboard.kill();
    m_sessionManager.kill();
    m_mutter.kill();
    m_displayManager.kill();
    m_systemBus.kill();
    m_bus.kill();
    if (!m_dir.empty()) RunToEnd({"rm", "-rf", m_dir}, {}, 10000);
    for (const std::string& folder : m_madeFolders) rmdir(folder.c_str());
}

std::vector<std::string> HeadlessMutter::asUser(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = {"env", "-u", "DISPLAY", "-u", "XDG_SESSION_TYPE", "-u", "XDG_CURRENT_DESKTOP",
                                     "-u", "XDG_CONFIG_HOME"};
    // The machine's system bus never; the session's own where it has one.
    if (m_env.count("DBUS_SYSTEM_BUS_ADDRESS") == 0) full.insert(full.end(), {"-u", "DBUS_SYSTEM_BUS_ADDRESS"});
    // Before mutter listens (and for mutter itself), no Wayland display.
    if (m_env.count("WAYLAND_DISPLAY") == 0) full.insert(full.end(), {"-u", "WAYLAND_DISPLAY"});
    full.insert(full.end(), argv.begin(), argv.end());
    return AsSessionUser(full);
}

std::string HeadlessMutter::log() const {
    return ReadWholeFile(m_dir + "/bus.log") + ReadWholeFile(m_dir + "/display_manager.log") +
           ReadWholeFile(m_dir + "/mutter.log") + ReadWholeFile(m_dir + "/session.log") +
           ReadWholeFile(m_dir + "/keyboard.log");
}

bool HeadlessMutter::waitFor(const std::string& what, int timeoutMs, bool (HeadlessMutter::*ready)() const) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!(this->*ready)()) {
        if (std::chrono::steady_clock::now() >= deadline || !m_bus.running() ||
            (m_mutter.pid() > 0 && !m_mutter.running())) {
            m_error = what + " did not come: " + log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

bool HeadlessMutter::busListens() const {
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId", {});
}

bool HeadlessMutter::monitorAnswers() const {
    return call("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                "org.gnome.Mutter.IdleMonitor.GetIdletime", {});
}

// Asked again until it holds: the shell's start-up shows the overview once
// its first frames are drawn, which may come after the first question.
bool HeadlessMutter::overviewLeft() const {
    // NOTE: the start-up animation shows the overview until the shell says
    // it started; left before that, it comes back over every window.
    if (ReadWholeFile(m_dir + "/mutter.log").find("GNOME Shell started at") == std::string::npos) return false;
    std::string reply;
    call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Set",
         {"org.gnome.Shell", "OverviewActive", "<false>"});
    return call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                {"org.gnome.Shell", "OverviewActive"}, &reply) &&
           reply.find("false") != std::string::npos;
}

bool HeadlessMutter::shieldAnswers() const { return hasOwner("org.gnome.Shell.ScreenShield"); }

bool HeadlessMutter::hasOwner(const std::string& name) const {
    std::string reply;
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", {name},
                &reply) &&
           reply.find("true") != std::string::npos;
}

bool HeadlessMutter::lockThroughShell() const {
    return call("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.Lock", {});
}

bool HeadlessMutter::shellLocked() const {
    std::string reply;
    return call("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.GetActive", {},
                &reply) &&
           reply.find("true") != std::string::npos;
}

bool HeadlessMutter::call(const std::string& dest, const std::string& path, const std::string& method,
                          const std::vector<std::string>& args, std::string* reply) const {
    std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", dest,
                                     "--object-path", path, "--method", method};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    const bool answered = RunToEnd(asUser(argv), m_env, Patient(10000), &output) == 0;
    if (reply != nullptr) *reply = output;
    return answered;
}

bool HeadlessMutter::resetIdletime() const {
    return call("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                "org.gnome.Mutter.IdleMonitor.ResetIdletime", {});
}

// Waits for a helper's line in its output file.
bool HeadlessMutter::waitForLine(const std::string& file, const std::string& line, ChildProcess& process) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(10000));
    while (("\n" + ReadWholeFile(file)).find("\n" + line + "\n") == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline || !process.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool HeadlessMutter::startSessionManager(bool inhibitedActions, bool silent) {
    std::vector<std::string> argv = {Staged(VELOMIRE_SESSION_MANAGER_STANDIN)};
    if (inhibitedActions) argv.push_back("--inhibited-actions");
    if (silent) argv.push_back("--silent");
    const std::string out = m_dir + "/session.log";
    return m_sessionManager.start(asUser(argv), m_env, out) &&
           waitForLine(out, "owns org.gnome.SessionManager", m_sessionManager);
}

bool HeadlessMutter::startKeyboard() {
    const std::string out = m_dir + "/keyboard.log";
    return m_keyboard.start(asUser({Staged(VELOMIRE_MUTTER_KEYBOARD)}), m_env, out) &&
           waitForLine(out, "ready", m_keyboard);
}

// NOTE: setpriv and env exec in turn: the helper keeps the started pid.
bool HeadlessMutter::pressKey() {
    if (!m_keyboard.running() || ::kill(m_keyboard.pid(), SIGUSR1) != 0) return false;
    return waitForLine(m_dir + "/keyboard.log", "pressed " + std::to_string(++m_keysPressed), m_keyboard);
}

bool HeadlessMutter::movePointer(int dx, int dy) {
    const sigval value = {.sival_int = (int)(((uint32_t)(uint16_t)dy << 16) | (uint16_t)dx)};
    if (!m_keyboard.running() || sigqueue(m_keyboard.pid(), SIGUSR2, value) != 0) return false;
    return waitForLine(m_dir + "/keyboard.log", "moved " + std::to_string(++m_pointerMoves), m_keyboard);
}

unsigned HeadlessMutter::inhibit(unsigned flags) const {
    std::string reply;
    if (!call("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager.Inhibit",
              {"velomire-test", "0", "a test holds the session awake", std::to_string(flags)}, &reply))
        return 0;
    unsigned cookie = 0;
    return sscanf(reply.c_str(), "(uint32 %u,)", &cookie) == 1 ? cookie : 0;
}

bool HeadlessMutter::uninhibit(unsigned cookie) const {
    return call("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager.Uninhibit",
                {std::to_string(cookie)});
}

bool HeadlessMutter::setSetting(const std::string& schema, const std::string& key, const std::string& value) const {
    return RunToEnd(asUser({"gsettings", "set", schema, key, value}), m_env, Patient(10000)) == 0;
}

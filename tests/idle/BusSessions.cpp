// A row's session with a private session bus beside it (dbus-daemon as the
// session's user, its socket in the session's runtime folder), and on that
// bus the application's inhibitor or the locker the row is about. The
// desktop's own services are the tests' stand-ins (desktop_standin): GNOME's
// shell and Plasma's screen locker and power management cannot run headless
// on this machine, and logind is the machine's own.
#include <glob.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include <unistd.h>

#include "ChildProcess.h"
#include "IdleSession.h"
#include "Patience.h"
#include "StagedFiles.h"

namespace {

// Polls the whole file every 20 ms, and looks before it checks the deadline, so the text is sought
// at least once even with a timeout of 0. A match anywhere counts, old lines included.
bool WaitForText(const std::string& path, const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadWholeFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Wraps another session: display, user and key presses stay with the inner one, while this class
// adds the buses and the processes the role needs. The constructor starts the desktop's side, and
// inhibit() and release() then drive the player. A failed start is kept as text for error()
// instead of being thrown, so a caller has to ask error() before using the session.
class BusSession : public IdleSession {
public:
    BusSession(std::unique_ptr<IdleSession> inner, BusRole role) : m_inner(std::move(inner)), m_role(role) {
        // With a failed inner session nothing is started, and error() passes on the inner
        // session's text.
        if (!m_inner->error().empty()) return;
        const std::string dir = m_inner->userDir();
        m_env = m_inner->clientEnv();
        m_env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + dir + "/bus";
        // Each later process gets its bus addresses from m_env, so a bus has to be up, and its
        // address entered, before anything that uses it starts.
        if (!StartBus(m_sessionBus, dir + "/bus", "session")) return;
        const bool xssLock = m_role == BusRole::LogindXssLock;
        const bool logind = m_role == BusRole::LogindLocker || m_role == BusRole::LogindUserDisplay || xssLock;
        if (logind || m_role == BusRole::PowerDevilInhibitor) {
            // A second daemon as the system bus (and for logind this session's id).
            m_env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + dir + "/system_bus";
            // LogindUserDisplay also gets the system bus but no session id, so its clients have to
            // manage without XDG_SESSION_ID.
            if (m_role == BusRole::LogindLocker || xssLock) m_env["XDG_SESSION_ID"] = "velomire";
            if (!StartBus(m_systemBus, dir + "/system_bus", "system")) return;
        }
        if (m_role == BusRole::PowerDevilInhibitor) StartPowerDevil();
        // The lockers come with the desktop, before the watcher starts.
        if (m_role == BusRole::GnomeLocker) StartStandin("--gnome-locker");
        if (m_role == BusRole::FreedesktopLocker) StartStandin("--freedesktop-locker");
        if (logind) StartStandin(xssLock ? "--logind-tells" : "--logind");
        if (xssLock && m_error.empty() &&
            !m_client.start(asUser({"xss-lock", "--", "i3lock", "-n", "-c", "336699"}), m_env,
                            userDir() + "/client.log"))
            m_error = "xss-lock did not start";
        if (m_role == BusRole::Notifications) StartStandin("--notifications");
    }
    // Bus clients end before the buses they are connected to. m_inner is destroyed only after this
    // body, so the session and its user folder outlast all of these processes.
    ~BusSession() override {
        m_client.kill();
        m_standin.kill();
        m_powerDevil.kill();
        m_upower.kill();
        m_sessionBus.kill();
        m_systemBus.kill();
    }

    std::string error() const override { return m_inner->error().empty() ? m_error : m_inner->error(); }
    std::map<std::string, std::string> clientEnv() const override { return m_env; }
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const override {
        return m_inner->asUser(argv);
    }
    std::string userDir() const override { return m_inner->userDir(); }
    bool pressKey() override { return m_inner->pressKey(); }
    bool saverCovers() override { return m_inner->saverCovers(); }
    bool saverGone() override { return m_inner->saverGone(); }
    std::string describe() override {
        return m_inner->describe() + "; the inhibitor said: " + ReadWholeFile(userDir() + "/client.log") +
               "; the stand-in said: " + ReadWholeFile(userDir() + "/standin.log") + "; " + m_said;
    }

    // A player's inhibit: with Plasma, its pair replaces the watcher's
    // org.freedesktop.ScreenSaver first, while the watcher runs. With the
    // watcher's own, another caller then tries to release the player's
    // cookie, which must not work.
    bool inhibit() override {
        if (m_role == BusRole::PlasmaInhibitor && !StartStandin("--plasma")) return false;
        const std::string log = userDir() + "/client.log";
        std::vector<std::string> client = {Staged(VELOMIRE_SCREENSAVER_INHIBITOR)};
        if (m_role == BusRole::PowerDevilInhibitor) client.push_back("--policy-agent");
        if (!m_client.start(asUser(client), m_env, log) || !WaitForText(log, "inhibited ", Patient(10000)))
            return false;
        // NOTE: PowerDevil counts an inhibition only once it has lasted 5 s.
        if (m_role == BusRole::PowerDevilInhibitor) return WaitForPolicyAgent("(true,)", Patient(20000));
        // Only the ScreenSaverInhibitor role goes on to the foreign release; for the others the
        // inhibitor's own report is enough.
        if (m_role != BusRole::ScreenSaverInhibitor) return true;
        // "inhibited " is 10 characters long, so a log holding "inhibited 42" and a newline leaves
        // "42" and the newline. stoul stops at the newline and to_string gives a bare "42" for the
        // command line. stoul throws if no digits follow.
        const std::string cookie = ReadWholeFile(log).substr(ReadWholeFile(log).find("inhibited ") + 10);
        // gdbus connects to the bus by itself, which makes it a different caller from the player.
        // True here means only that the call returned without an error; whether the inhibition
        // still holds is for the test to find out. The reply goes to m_said, which describe()
        // shows.
        return RunToEnd(asUser({"gdbus", "call", "--session", "--dest", "org.freedesktop.ScreenSaver",
                                "--object-path", "/org/freedesktop/ScreenSaver", "--method",
                                "org.freedesktop.ScreenSaver.UnInhibit", std::to_string(std::stoul(cookie))}),
                        m_env, Patient(10000), &m_said) == 0;
    }
    // The player ends without UnInhibit.
    bool release() override {
        // Ending the process drops its bus connection, the only sign the service gets that the
        // player is gone.
        m_client.kill();
        return true;
    }

    bool lockedNow() override {
        // xss-lock's locker runs as its child while the session is locked.
        if (m_role == BusRole::LogindXssLock) return m_client.running() && !LiveChildrenOf(m_client.pid()).empty();
        // The state is the log's last line. The leading newline in the 8 characters compared
        // matters: a log ending in "unlocked" has an "n" in that place and so does not count as
        // locked.
        const std::string log = ReadWholeFile(userDir() + "/standin.log");
        return log.size() >= 8 && log.compare(log.size() - 8, 8, "\nlocked\n") == 0;
    }

    std::string sleepAndWake() override {
        const std::string log = userDir() + "/standin.log";
        // The log's size before the signal marks where to search, so a "slept" line from an
        // earlier sleep is not taken for this one.
        const size_t before = ReadWholeFile(log).size();
        if (!m_standin.running() || kill(m_standin.pid(), SIGHUP) != 0) return "";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(10000));
        for (;;) {
            const std::string text = ReadWholeFile(log);
            const size_t at = text.find("slept ", before);
            // A line counts only once its newline is there, so a half-written one is read again on
            // the next round. The result leaves out the newline; an empty string means failure or
            // timeout.
            const size_t end = at == std::string::npos ? at : text.find('\n', at);
            if (end != std::string::npos) return text.substr(at, end - at);
            if (std::chrono::steady_clock::now() >= deadline) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool setLocked(bool locked) override {
        if (!m_standin.running() || kill(m_standin.pid(), locked ? SIGUSR1 : SIGUSR2) != 0) return false;
        // Its log's last line says what it published.
        const std::string last = locked ? "\nlocked\n" : "\nunlocked\n";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patient(10000));
        for (;;) {
            const std::string log = ReadWholeFile(userDir() + "/standin.log");
            if (log.size() >= last.size() && log.compare(log.size() - last.size(), last.size(), last) == 0) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // Serves for both buses: the "system" one is also a --session daemon, on a socket of its own.
    // --nofork keeps the daemon as the started process, so that kill() reaches it, and the printed
    // address, beginning with "unix:", is the sign that it is up.
    bool StartBus(ChildProcess& bus, const std::string& socket, const char* name) {
        if (!bus.start(asUser({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                               "--address=unix:path=" + socket}),
                       m_env, userDir() + "/" + name + "_bus.log") ||
            !WaitForText(userDir() + "/" + name + "_bus.log", "unix:", Patient(10000))) {
            m_error = std::string("the ") + name + " bus did not start";
            return false;
        }
        return true;
    }
    // upowerd, then PowerDevil's daemon on the row's display, until its
    // PolicyAgent answers.
    void StartPowerDevil() {
        std::string daemon;
        // Zeroed so that globfree() is valid even when nothing matched.
        glob_t found = {};
        if (glob("/usr/lib/*/libexec/org_kde_powerdevil", 0, nullptr, &found) == 0) daemon = found.gl_pathv[0];
        globfree(&found);
        if (daemon.empty() && access("/usr/libexec/org_kde_powerdevil", X_OK) == 0)
            daemon = "/usr/libexec/org_kde_powerdevil";
        if (daemon.empty()) {
            m_error = "PowerDevil's daemon (org_kde_powerdevil, package powerdevil) is not installed";
            return;
        }
        // A copy, so that the Qt platform is set for PowerDevil alone and not for the session's
        // other clients.
        std::map<std::string, std::string> env = m_env;
        env["QT_QPA_PLATFORM"] = m_env.count("WAYLAND_DISPLAY") != 0 ? "wayland" : "xcb";
        // The steps run in order and stop at the first failure. Waiting for "(false,)" shows that
        // the agent answers and that nothing is inhibited yet, so a later "(true,)" comes from an
        // inhibition made since.
        if (!m_upower.start(asUser({"/usr/libexec/upowerd"}), m_env, userDir() + "/upower.log") ||
            !m_powerDevil.start(asUser({daemon}), env, userDir() + "/powerdevil.log") ||
            !WaitForPolicyAgent("(false,)", Patient(30000)))
            m_error = "PowerDevil's PolicyAgent did not answer: " + m_said + "; its log: " +
                      ReadWholeFile(userDir() + "/powerdevil.log") + "; UPower's: " +
                      ReadWholeFile(userDir() + "/upower.log");
    }
    // Until HasInhibition("change screen settings") answers as given.
    bool WaitForPolicyAgent(const std::string& answer, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The exit code is ignored on purpose: until the service is on the bus the call fails,
            // its output lacks the answer, and the loop tries again. A single call may take up to
            // its own limit, so the whole wait can outlast timeoutMs.
            RunToEnd(asUser({"gdbus", "call", "--session", "--dest", "org.kde.Solid.PowerManagement.PolicyAgent",
                             "--object-path", "/org/kde/Solid/PowerManagement/PolicyAgent", "--method",
                             "org.kde.Solid.PowerManagement.PolicyAgent.HasInhibition", "4"}),
                     m_env, Patient(10000), &m_said);
            if (m_said.find(answer) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    bool StartStandin(const char* mode) {
        const std::string log = userDir() + "/standin.log";
        if (!m_standin.start(asUser({Staged(VELOMIRE_DESKTOP_STANDIN), mode}), m_env, log) ||
            !WaitForText(log, "ready", Patient(10000))) {
            m_error = std::string("desktop_standin ") + mode + " did not start: " + ReadWholeFile(log);
            return false;
        }
        return true;
    }

    std::unique_ptr<IdleSession> m_inner;
    BusRole m_role;
    std::map<std::string, std::string> m_env;
    ChildProcess m_sessionBus, m_systemBus, m_standin, m_client, m_upower, m_powerDevil;
    std::string m_error, m_said;
};

}  // namespace

// Takes over the session given. The result is never null, even when a start failed; error() tells.
std::unique_ptr<IdleSession> WithSessionBus(std::unique_ptr<IdleSession> session, BusRole role) {
    return std::make_unique<BusSession>(std::move(session), role);
}

// The GNOME idle source on its real component: headless mutter in a D-Bus
// session of its own, the source driven alone by gnome_idle_probe (run as
// the session's user), the session manager played by the tests' stand-in.
// Activity is the idle monitor's ResetIdletime.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "HeadlessMutter.h"
#include "Patience.h"
#include "StagedFiles.h"
#include "WaitFor.h"

namespace {

const int kTimeoutSeconds = 2;

// One run of the probe, its lines read back from its output file.
class Probe {
public:
    Probe(const HeadlessMutter& session, int seconds)
        : m_out(session.runtimeDir() + "/probe.out") {
        m_process.start(session.asUser({Staged(VELOMIRE_GNOME_IDLE_PROBE), std::to_string(seconds)}),
                        session.clientEnv(), m_out);
    }
    std::vector<std::string> lines() const {
        std::ifstream in(m_out);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }
    // Waits for `line` at or after line number `from`; its number, or -1.
    int waitFor(const std::string& line, size_t from, int timeoutMs) const {
        int found = -1;
        WaitFor([&] {
            const auto all = lines();
            for (size_t i = from; i < all.size() && found < 0; ++i)
                if (all[i] == line) found = (int)i;
            return found >= 0;
        }, Patient(timeoutMs));
        return found;
    }
    size_t count() const { return lines().size(); }
    std::string text() const {
        std::ostringstream all;
        for (const auto& line : lines()) all << line << "\n";
        return all.str();
    }
    ChildProcess& process() { return m_process; }

private:
    std::string m_out;
    ChildProcess m_process;
};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// The source answers only where the compositor's idle monitor is on the
// session bus, and says why not otherwise.
TEST(GnomeIdle, RefusedWithoutSessionBusOrMonitor) {
    HeadlessMutter busOnly(false);
    ASSERT_TRUE(busOnly.ok()) << busOnly.error();
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        const char* why;
    } cases[] = {
        {"no session bus",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busOnly.runtimeDir() + "/none"},
          {"XDG_RUNTIME_DIR", busOnly.runtimeDir() + "/none"}},
         "refused: no session bus"},
        {"a bus without mutter", busOnly.clientEnv(),
         "refused: nobody owns org.gnome.Mutter.IdleMonitor on the session bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        const int code =
            RunToEnd(busOnly.asUser({Staged(VELOMIRE_GNOME_IDLE_PROBE), "2"}), c.env, Patient(10000), &output);
        EXPECT_EQ(code, 1) << output;
        EXPECT_EQ(output, std::string(c.why) + "\n");
    }
}

// Idle for the timeout, back at activity, twice; the desktop's blank delay
// read from its settings; no session manager means no inhibitor; the
// compositor's end ends the source.
TEST(GnomeIdle, IdledAfterTimeoutResumedAtActivityTwice) {
    HeadlessMutter session;
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_TRUE(session.setSetting("org.gnome.desktop.session", "idle-delay", "120")) << session.log();
    ASSERT_TRUE(session.resetIdletime()) << session.log();
    Probe probe(session, kTimeoutSeconds);
    ASSERT_GE(probe.waitFor("inhibited 0", 0, 10000), 0) << probe.text();
    EXPECT_GE(probe.waitFor("blank-delay 120", 0, 0), 0) << probe.text();

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_TRUE(session.resetIdletime());
        const size_t before = probe.count();
        // Well short of the timeout: not idle yet.
        Sleep(kTimeoutSeconds * 1000 / 2);
        EXPECT_LT(probe.waitFor("idled", before, 0), 0) << probe.text();
        const int idled = probe.waitFor("idled", before, 10000);
        ASSERT_GE(idled, 0) << probe.text();
        // Idle goes on: no "resumed" by itself.
        Sleep(500);
        EXPECT_LT(probe.waitFor("resumed", idled, 0), 0) << probe.text();
        ASSERT_TRUE(session.resetIdletime());
        ASSERT_GE(probe.waitFor("resumed", idled, 10000), 0) << probe.text();
    }

    session.killMutter();
    int code = -1;
    ASSERT_TRUE(probe.process().wait(Patient(10000), &code)) << probe.text();
    EXPECT_EQ(code, 2);
    EXPECT_GE(probe.waitFor("gone", 0, 0), 0) << probe.text();
}

// Inhibited() follows the idle inhibitors registered with the session
// manager, and only those (a suspend inhibitor does not count).
TEST(GnomeIdle, InhibitedFollowsSessionManager) {
    HeadlessMutter session;
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_TRUE(session.startSessionManager(false)) << session.log();
    Probe probe(session, kTimeoutSeconds);
    ASSERT_GE(probe.waitFor("inhibited 0", 0, 10000), 0) << probe.text();

    const unsigned suspend = session.inhibit(4);
    ASSERT_NE(suspend, 0u);
    Sleep(500);
    EXPECT_LT(probe.waitFor("inhibited 1", 0, 0), 0) << "a suspend inhibitor counted\n" << probe.text();

    const unsigned idleInhibitor = session.inhibit(8);
    ASSERT_NE(idleInhibitor, 0u);
    const int inhibited = probe.waitFor("inhibited 1", 0, 5000);
    ASSERT_GE(inhibited, 0) << probe.text();
    ASSERT_TRUE(session.uninhibit(idleInhibitor));
    EXPECT_GE(probe.waitFor("inhibited 0", inhibited, 5000), 0) << probe.text();
}

// The module run by the real XScreenSaver, set up as a user would: one
// program, no fading; the daemon runs as an unprivileged user with a
// throw-away HOME.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "DaemonSupport.h"

namespace {

// XScreenSaver run as a user would set it up: one program, no fading.
class XScreenSaverCase : public DaemonCase {
protected:
    void SetUp() override {
        DaemonCase::SetUp();
        if (HasFatalFailure()) return;
        char home[] = "/tmp/velomire-xss-home-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(home));
        m_home = home;
        std::ofstream(m_home + "/.xscreensaver")
            << "mode: one\nselected: 0\nfade: False\nunfade: False\nlock: False\n"
            << "programs: GL: " << g_module << " --root\n";
        if (getuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nullptr, nobody);
            ASSERT_EQ(0, chown(home, nobody->pw_uid, nobody->pw_gid));
            ASSERT_EQ(0, chown((m_home + "/.xscreensaver").c_str(), nobody->pw_uid, nobody->pw_gid));
        }
        ASSERT_TRUE(m_daemon.start(AsDaemonUser({"xscreensaver", "-no-splash", "-verbose"}), DaemonEnv(),
                                   m_home + "/daemon.log"));
    }
    void TearDown() override {
        if (!m_home.empty()) {
            Command("-exit");
            int code;
            if (!m_daemon.wait(3000, &code)) m_daemon.kill();
            RunToEnd({"rm", "-rf", m_home}, {}, 10000);
        }
    }

    std::map<std::string, std::string> DaemonEnv() const {
        return {{"DISPLAY", m_xvfb->display()}, {"HOME", m_home}};
    }

    // The daemon needs a moment before it answers its commands.
    void Command(const std::string& command) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (RunToEnd(AsDaemonUser({"xscreensaver-command", command}), DaemonEnv(), 10000) == 0) return;
            Pause(100);
        }
        ADD_FAILURE() << "xscreensaver-command " << command << " failed";
    }

    std::string DaemonLog() const { return ReadFile(m_home + "/daemon.log"); }

    // Activates the saver and waits for the module's process.
    pid_t Activate() {
        Command("-activate");
        pid_t pid = 0;
        EXPECT_TRUE(WaitForModule(20000, &pid)) << "the module never started\n" << DaemonLog();
        return pid;
    }

    std::string m_home;
    ChildProcess m_daemon;
};

TEST_F(XScreenSaverCase, DrawsInsideTheDaemonsWindowOnlyAndStays) {
    const pid_t pid = Activate();
    ASSERT_NE(0, pid);
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    EXPECT_TRUE(FullScreenWindowHoldsModule(&why)) << why;
    // Only the daemon's windows are on screen (its own small ones show nothing).
    for (const TopLevelWindow& w : m_probe->viewableTopLevels())
        EXPECT_TRUE(w.name == "XScreenSaver" || (w.width <= 1 && w.height <= 1))
            << "another window: \"" << w.name << "\" " << w.width << 'x' << w.height;
    // Launched once, and still the same process 2 s later.
    EXPECT_EQ(std::set<pid_t>{pid}, ModuleProcessesDuring(2000));
    EXPECT_EQ(std::set<pid_t>{pid}, ModuleProcesses());
}

TEST_F(XScreenSaverCase, FollowsTheScreenSizeCentred) {
    ASSERT_NE(0, Activate());
    std::string why;
    ASSERT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    const struct {
        int width, height;
    } sizes[] = {{800, 600}, {1024, 768}};
    for (const auto& size : sizes) {
        ResizeScreen(size.width, size.height);
        Pause(1000);  // within a second of the change
        EXPECT_TRUE(SceneFills(*m_probe, 0, 0, size.width, size.height, &why))
            << size.width << 'x' << size.height << ": " << why;
    }
}

// Ended as a user ends it, by moving the mouse. The daemon's drawing helper
// acts on its stop signal only when its event loop next wakes, and with no
// input at all (`xscreensaver-command -deactivate`) that can be minutes
// later; a hand on the mouse keeps sending motion to the daemon's window and
// so wakes it.
TEST_F(XScreenSaverCase, DeactivationEndsItWithinTwoSecondsLeavingNoWindow) {
    const pid_t pid = Activate();
    ASSERT_NE(0, pid);
    const auto activated = Clock::now();
    std::string why;
    ASSERT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    // An activation by command ignores input for its first two whole seconds.
    Pause(std::max(0, 3000 - ElapsedMs(activated)));
    const auto start = Clock::now();
    bool gone = false;
    for (int step = 0; !gone && ElapsedMs(start) < 2000; ++step) {
        m_probe->movePointer(100 + (step % 20) * 40, 300 + (step % 2) * 40);
        Pause(40);
        gone = ModuleProcesses().empty();
    }
    EXPECT_TRUE(gone) << "still running " << ElapsedMs(start) << " ms after the mouse moved\n" << DaemonLog();
    Pause(200);
    for (const TopLevelWindow& w : m_probe->viewableTopLevels())
        EXPECT_LE(w.width, 1) << "a window stays: " << w.name << ' ' << w.width << 'x' << w.height;
}

}  // namespace

// The module run by MATE's screen saver and by Xfce's (a fork of MATE's),
// each on its own X server with a D-Bus session bus of its own, as an
// unprivileged user with a throw-away HOME. Both find the module through the
// package's entry in applications/screensavers/ and read their settings
// through the bus (dconf, xfconf), whose own environment must therefore hold
// HOME and the XDG folders. They start only modules installed where modules
// belong, and the package is put there for them (see InModuleNamespace).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DaemonSupport.h"

namespace {

struct MateFamilyDaemon {
    const char* name;
    const char* program;  // the daemon, looked up in PATH
    const char* command;  // its command-line client
    std::vector<std::string> daemonArguments;
    std::vector<std::vector<std::string>> selectVelomire;  // one program, Velomire
};

const MateFamilyDaemon kMate = {
    "MATE",
    "mate-screensaver",
    "mate-screensaver-command",
    {"--no-daemon", "--debug"},
    {{"gsettings", "set", "org.mate.screensaver", "mode", "single"},
     {"gsettings", "set", "org.mate.screensaver", "themes", "['screensavers-velomire']"}},
};

const MateFamilyDaemon kXfce = {
    "Xfce",
    "xfce4-screensaver",
    "xfce4-screensaver-command",
    {"--debug"},
    {{"xfconf-query", "-c", "xfce4-screensaver", "-p", "/saver/mode", "-n", "-t", "int", "-s", "2"},
     {"xfconf-query", "-c", "xfce4-screensaver", "-p", "/saver/themes/list", "-n", "-t", "string", "-s",
      "screensavers-velomire", "-a"}},
};

void PrintTo(const MateFamilyDaemon& d, std::ostream* os) { *os << d.name; }

bool InPath(const std::string& program) {
    return RunToEnd({"sh", "-c", "command -v \"$0\" >/dev/null", program}, {}, 10000) == 0;
}

class MateFamilyCase : public DaemonCase, public ::testing::WithParamInterface<MateFamilyDaemon> {
protected:
    void SetUp() override {
        const MateFamilyDaemon& d = GetParam();
        if (!InPath(d.program))
            GTEST_SKIP() << d.program << " is not installed here (Xfce's is packaged from Debian 13 on)";
        DaemonCase::SetUp();
        if (HasFatalFailure()) return;
        // The module of an earlier case may still be on its way out: the
        // module found after activation must be this daemon's.
        ASSERT_TRUE(WaitForNoModule(5000)) << "a module of an earlier case is still running";
        char home[] = "/tmp/velomire-mate-home-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(home));
        m_home = home;
        chmod(home, 0755);
        if (g_module != "/usr/libexec/xscreensaver/velomire") {
            if (getuid() != 0) GTEST_SKIP() << "the package is not installed, and only root can put it in place for the daemon";
            m_dataDirs = g_module.substr(0, g_module.find("/usr/libexec/")) + "/usr/share:/usr/local/share:/usr/share";
        }
        for (const char* dir : {"/run", "/.config", "/.cache", "/.local", "/.local/share"})
            ASSERT_EQ(0, mkdir((m_home + dir).c_str(), 0700)) << dir;
        if (getuid() == 0) {
            ASSERT_EQ(0, RunToEnd({"chown", "-R", "nobody:nogroup", m_home}, {}, 10000));
        }

        const std::string bus = m_home + "/run/bus";
        ASSERT_TRUE(m_bus.start(AsDaemonUser({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                              "--address=unix:path=" + bus}),
                                UserEnv(), m_home + "/bus.log"));
        struct stat st;
        for (int i = 0; i < 250 && stat(bus.c_str(), &st) != 0; ++i) Pause(20);
        ASSERT_EQ(0, stat(bus.c_str(), &st)) << "the session bus never listened\n" << ReadFile(m_home + "/bus.log");
        m_busAddress = "unix:path=" + bus;

        for (const auto& command : d.selectVelomire) {
            std::string output;
            ASSERT_EQ(0, RunToEnd(AsDaemonUser(command), DaemonEnv(), 30000, &output)) << command[0] << ": " << output;
        }
        std::vector<std::string> daemon = {d.program};
        daemon.insert(daemon.end(), d.daemonArguments.begin(), d.daemonArguments.end());
        ASSERT_TRUE(m_daemon.start(InModuleNamespace(AsDaemonUser(daemon)), DaemonEnv(), m_home + "/daemon.log"));
    }

    void TearDown() override {
        if (m_home.empty()) return;
        if (m_daemon.pid() > 0) {
            Command("--exit", 1);
            int code;
            if (!m_daemon.wait(3000, &code)) m_daemon.kill();
        }
        m_bus.kill();
        RunToEnd({"rm", "-rf", m_home}, {}, 10000);
    }

    // Both daemons start only programs in the folders where modules are
    // installed. Where the package is only unpacked, the daemon runs in a
    // mount namespace of its own in which the unpacked folder stands at the
    // installed one's place, and the unpacked entries come first.
    std::vector<std::string> InModuleNamespace(const std::vector<std::string>& argv) {
        const std::string installed = "/usr/libexec/xscreensaver/velomire";
        if (g_module == installed) return argv;
        const std::string root = g_module.substr(0, g_module.size() - installed.size());
        std::vector<std::string> wrapped = {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                            "mount --bind \"$0\" /usr/libexec/xscreensaver && exec \"$@\"",
                                            root + "/usr/libexec/xscreensaver"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    // The user's session: what dconf and xfconf read their settings from.
    std::map<std::string, std::string> UserEnv() const {
        std::map<std::string, std::string> env = {
            {"DISPLAY", m_xvfb->display()},           {"HOME", m_home},
            {"XDG_CONFIG_HOME", m_home + "/.config"}, {"XDG_CACHE_HOME", m_home + "/.cache"},
            {"XDG_DATA_HOME", m_home + "/.local/share"}, {"XDG_RUNTIME_DIR", m_home + "/run"},
            {"NO_AT_BRIDGE", "1"}};
        if (!m_dataDirs.empty()) env["XDG_DATA_DIRS"] = m_dataDirs;
        return env;
    }
    std::map<std::string, std::string> DaemonEnv() const {
        auto env = UserEnv();
        env["DBUS_SESSION_BUS_ADDRESS"] = m_busAddress;
        return env;
    }

    // The daemon answers its commands once it has its name on the bus.
    void Command(const std::string& command, int attempts = 100) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (RunToEnd(AsDaemonUser({GetParam().command, command}), DaemonEnv(), 10000) == 0) return;
            Pause(100);
        }
        if (attempts > 1) ADD_FAILURE() << GetParam().command << ' ' << command << " failed\n" << DaemonLog();
    }

    std::string DaemonLog() const { return ReadFile(m_home + "/daemon.log"); }

    std::string m_home, m_dataDirs, m_busAddress;
    ChildProcess m_bus, m_daemon;
};

TEST_P(MateFamilyCase, DrawsInTheDaemonsWindowOnceAndEndsWhenItDeactivates) {
    Command("--activate");
    pid_t pid = 0;
    ASSERT_TRUE(WaitForModule(20000, &pid)) << "the module never started\n" << DaemonLog();

    // The window it was given is the daemon's, and its own fills it. A module
    // found at the very moment it ends (the daemon may replace its first one
    // as its window settles) shows an empty environment: read the window from
    // a module that lives.
    std::string hostId;
    for (int i = 0; i < 100 && hostId.empty(); ++i) {
        for (pid_t p : ModuleProcesses()) {
            if (!(hostId = EnvironmentOf(p, "XSCREENSAVER_WINDOW")).empty()) {
                pid = p;
                break;
            }
        }
        if (hostId.empty()) Pause(100);
    }
    ASSERT_FALSE(hostId.empty()) << "the module was given no window: " << ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    const unsigned long host = std::stoul(hostId, nullptr, 0);
    std::string info;
    RunToEnd({"xwininfo", "-id", std::to_string(host)}, Env(), 10000, &info);
    const int hostW = FieldOf(info, "Width:"), hostH = FieldOf(info, "Height:");
    EXPECT_EQ(1024, hostW) << info;
    EXPECT_EQ(768, hostH) << info;
    bool filled = false;
    for (int i = 0; i < 100 && !filled; ++i) {
        for (const TopLevelWindow& child : m_probe->children(host))
            filled = filled || (child.viewable && child.width == hostW && child.height == hostH);
        if (!filled) Pause(100);
    }
    EXPECT_TRUE(filled) << "no window of the module fills the daemon's\n" << info;
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    EXPECT_EQ(std::set<pid_t>{pid}, ModuleProcessesDuring(2000)) << "launched more than once";

    const auto start = Clock::now();
    Command("--deactivate");
    EXPECT_TRUE(WaitForNoModule(3000)) << "still running " << ElapsedMs(start) << " ms after --deactivate";
}

INSTANTIATE_TEST_SUITE_P(, MateFamilyCase, ::testing::Values(kMate, kXfce),
                         [](const ::testing::TestParamInfo<MateFamilyDaemon>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

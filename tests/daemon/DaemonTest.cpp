// The saver as a module of the screen-saver daemons from Debian's packages
// (XScreenSaver, xsecurelock), each case on its own X server, running the
// module that the Debian package installs (see prepare-module.sh). Also the
// package's contents, and a full-screen run with its output descriptors closed.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None as a macro.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "PrivateXvfb.h"
#include "XProbe.h"

namespace {

std::string g_work;    // this run's temporary folder, readable by every user
std::string g_deb;     // the package built for this run
std::string g_module;  // the installed (or unpacked) module
std::string g_prepareError;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// XScreenSaver refuses to start modules as root: the daemon then runs as
// `nobody`; as anyone else, as that user.
std::vector<std::string> AsDaemonUser(std::vector<std::string> argv) {
    if (getuid() != 0) return argv;
    std::vector<std::string> prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    prefix.insert(prefix.end(), argv.begin(), argv.end());
    return prefix;
}

// The live processes running the module (by their executable, so a fresh
// start in the same process counts once).
std::set<pid_t> ModuleProcesses() {
    std::set<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0) continue;
        char exe[4096];
        const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
        const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
        if (n <= 0) continue;  // another user's process we may not see, or a zombie
        exe[n] = '\0';
        if (g_module == exe) pids.insert(pid);
    }
    closedir(proc);
    return pids;
}

bool WaitForModule(int timeoutMs, pid_t* pid) {
    const auto start = Clock::now();
    while (ElapsedMs(start) < timeoutMs) {
        const std::set<pid_t> pids = ModuleProcesses();
        if (!pids.empty()) {
            *pid = *pids.begin();
            return true;
        }
        Pause(20);
    }
    return false;
}

bool WaitForNoModule(int timeoutMs) {
    const auto start = Clock::now();
    while (ElapsedMs(start) < timeoutMs) {
        if (ModuleProcesses().empty()) return true;
        Pause(20);
    }
    return false;
}

// A variable of another process's environment ("" when unset or unreadable).
std::string EnvironmentOf(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
    return "";
}

// The number after a label in xwininfo's report (-1 when missing).
int FieldOf(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    return at == std::string::npos ? -1 : atoi(report.c_str() + at + label.size());
}

// What the scene looks like inside a rectangle of the screen.
struct Scene {
    size_t blue = 0;      // pixels of the rings and the planet after the first frame
    double centreX = 0;   // of the blue pixels, as a fraction of the rectangle's width
    double centreY = 0;
    double spanX = 0;     // the blue pixels' extent, as a fraction of the width
};

Scene Measure(const ScreenImage& image, int x0, int y0, int width, int height) {
    Scene scene;
    double sumX = 0, sumY = 0;
    int minX = width, maxX = -1;
    for (int y = y0; y < y0 + height && y < image.height; ++y)
        for (int x = x0; x < x0 + width && x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            if (p[2] < 48 || p[2] < p[0] + 24 || p[2] < p[1] + 24) continue;
            ++scene.blue;
            sumX += x - x0;
            sumY += y - y0;
            minX = std::min(minX, x - x0);
            maxX = std::max(maxX, x - x0);
        }
    if (scene.blue > 0) {
        scene.centreX = sumX / (double)scene.blue / width;
        scene.centreY = sumY / (double)scene.blue / height;
        scene.spanX = (double)(maxX - minX + 1) / width;
    }
    return scene;
}

std::string Describe(const Scene& s) {
    std::ostringstream out;
    out << s.blue << " blue pixels, centre at " << s.centreX * 100 << "% x " << s.centreY * 100
        << "%, " << s.spanX * 100 << "% of the width";
    return out.str();
}

// The blue scene drawn centred in the rectangle and filling it.
// With centred false (a window only partly on the screen) the scene need
// only be drawn there.
bool SceneFills(XProbe& probe, int x, int y, int width, int height, std::string* why,
                bool centred_in_view = true) {
    Scene scene;
    for (int attempt = 0; attempt < 40; ++attempt) {  // the first frames
        scene = Measure(probe.grab(), x, y, width, height);
        const bool centred = !centred_in_view || (scene.centreX >= 0.45 && scene.centreX <= 0.55 &&
                                                  scene.centreY >= 0.35 && scene.centreY <= 0.65);
        if (scene.blue > (size_t)width * height / 50 && centred && scene.spanX >= 0.5) return true;
        Pause(100);
    }
    *why = Describe(scene);
    return false;
}

class DaemonCase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_prepareError.empty()) << g_prepareError;
        m_xvfb = std::make_unique<PrivateXvfb>("1024x768x24");
        ASSERT_TRUE(m_xvfb->ok());
        m_probe = std::make_unique<XProbe>(m_xvfb->display());
        ASSERT_TRUE(m_probe->ok());
    }

    std::map<std::string, std::string> Env() const { return {{"DISPLAY", m_xvfb->display()}}; }

    void ResizeScreen(int width, int height) {
        // xrandr complains that the output no longer fits; the screen changes all the same.
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        RunToEnd({"xrandr", "--fb", size}, Env(), 10000);
        std::string root;
        RunToEnd({"xwininfo", "-root"}, Env(), 10000, &root);
        ASSERT_NE(std::string::npos, root.find("geometry " + size)) << root;
        // A connection knows the screen's size as it was when it opened.
        m_probe = std::make_unique<XProbe>(m_xvfb->display());
        ASSERT_TRUE(m_probe->ok());
    }

    std::unique_ptr<PrivateXvfb> m_xvfb;
    std::unique_ptr<XProbe> m_probe;
};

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

    std::string DaemonLog() const {
        std::ifstream in(m_home + "/daemon.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Activates the saver and waits for the module's process.
    pid_t Activate() {
        Command("-activate");
        pid_t pid = 0;
        EXPECT_TRUE(WaitForModule(20000, &pid)) << "the module never started\n" << DaemonLog();
        return pid;
    }

    // The daemon's window covering the screen, with the module's inside it.
    bool DaemonWindowHoldsModule(std::string* why) {
        for (const TopLevelWindow& w : m_probe->viewableTopLevels()) {
            if (w.width != m_probe->screenWidth() || w.height != m_probe->screenHeight()) continue;
            for (const TopLevelWindow& child : m_probe->children(w.id))
                if (child.viewable && child.width == w.width && child.height == w.height) return true;
        }
        *why = "no full-screen window with a child filling it";
        return false;
    }

    std::string m_home;
    ChildProcess m_daemon;
};

TEST_F(XScreenSaverCase, DrawsInsideTheDaemonsWindowOnlyAndStays) {
    const pid_t pid = Activate();
    ASSERT_NE(0, pid);
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    EXPECT_TRUE(DaemonWindowHoldsModule(&why)) << why;
    // Only the daemon's windows are on screen (its own small ones show nothing).
    for (const TopLevelWindow& w : m_probe->viewableTopLevels())
        EXPECT_TRUE(w.name == "XScreenSaver" || (w.width <= 1 && w.height <= 1))
            << "another window: \"" << w.name << "\" " << w.width << 'x' << w.height;
    // Launched once, and still the same process 2 s later.
    std::set<pid_t> seen;
    const auto start = Clock::now();
    while (ElapsedMs(start) < 2000) {
        for (pid_t p : ModuleProcesses()) seen.insert(p);
        Pause(20);
    }
    EXPECT_EQ(std::set<pid_t>{pid}, seen);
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

TEST_F(XScreenSaverCase, DeactivationEndsItWithinTwoSecondsLeavingNoWindow) {
    const pid_t pid = Activate();
    ASSERT_NE(0, pid);
    std::string why;
    ASSERT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    const auto start = Clock::now();
    Command("-deactivate");
    EXPECT_TRUE(WaitForNoModule(2000)) << "still running " << ElapsedMs(start) << " ms after -deactivate";
    Pause(200);
    for (const TopLevelWindow& w : m_probe->viewableTopLevels())
        EXPECT_LE(w.width, 1) << "a window stays: " << w.name << ' ' << w.width << 'x' << w.height;
}

// The settings dialog's preview: `--root --window-id ID` into a plain window
// that resizes with the dialog.
TEST_F(DaemonCase, SettingsPreviewDrawsInItsWindowAndFollowsItsSize) {
    const unsigned long host = m_probe->createWindow(200, 150, 565, 317, false);
    char hex[32];
    snprintf(hex, sizeof hex, "0x%lX", host);
    ChildProcess saver;
    auto env = Env();
    env["XSCREENSAVER_WINDOW"] = "0x1";  // the dialog's own variable names another window
    ASSERT_TRUE(saver.start({g_module, "--root", "--window-id", hex}, env));
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 200, 150, 565, 317, &why)) << why;
    RunToEnd({"xdotool", "windowsize", std::to_string(host), "400", "300"}, Env(), 10000);
    Pause(1000);
    EXPECT_TRUE(SceneFills(*m_probe, 200, 150, 400, 300, &why)) << "after resizing to 400x300: " << why;
    EXPECT_TRUE(saver.running());
    int code = -1;
    m_probe->destroyWindow(host);
    ASSERT_TRUE(saver.wait(2000, &code)) << "still running after its window went";
    EXPECT_EQ(0, code);
}

// The daemon owns the input: a click or a key over the module's window
// reaches the daemon's window, and the module goes on drawing.
TEST_F(DaemonCase, InputOverTheModuleReachesTheDaemonsWindow) {
    Display* dpy = XOpenDisplay(m_xvfb->display().c_str());
    ASSERT_NE(nullptr, dpy);
    XSetWindowAttributes attrs = {};
    attrs.event_mask = KeyPressMask | ButtonPressMask;
    const Window host = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 300, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWEventMask, &attrs);
    XMapWindow(dpy, host);
    XSetInputFocus(dpy, host, RevertToParent, CurrentTime);
    XSync(dpy, False);
    auto env = Env();
    env["XSCREENSAVER_WINDOW"] = std::to_string(host);
    ChildProcess saver;
    ASSERT_TRUE(saver.start({g_module, "--root"}, env));
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 400, 300, &why)) << why;

    m_probe->movePointer(200, 150);
    m_probe->click(1);
    m_probe->key("a");
    bool click = false, key = false;
    for (int i = 0; i < 100 && !(click && key); ++i) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            click |= ev.type == ButtonPress && ev.xbutton.window == host && ev.xbutton.subwindow != None;
            key |= ev.type == KeyPress && ev.xkey.window == host;
        }
        if (!(click && key)) Pause(20);
    }
    EXPECT_TRUE(click) << "the click over the module's window did not reach the host";
    EXPECT_TRUE(key) << "the key did not reach the host";
    Pause(300);
    EXPECT_TRUE(saver.running());
    XCloseDisplay(dpy);
}

// One instance per monitor, as the daemons run them: side by side, each in
// its own window, sharing nothing.
TEST_F(DaemonCase, InstancesSideBySideEachFillTheirWindow) {
    const unsigned long left = m_probe->createWindow(0, 0, 512, 384, false);
    const unsigned long right = m_probe->createWindow(512, 0, 512, 384, false);
    ChildProcess savers[2];
    for (int i = 0; i < 2; ++i) {
        auto env = Env();
        env["XSCREENSAVER_WINDOW"] = std::to_string(i == 0 ? left : right);
        ASSERT_TRUE(savers[i].start({g_module, "--root"}, env));
    }
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 512, 384, &why)) << "left: " << why;
    EXPECT_TRUE(SceneFills(*m_probe, 512, 0, 512, 384, &why)) << "right: " << why;
    EXPECT_TRUE(savers[0].running() && savers[1].running());
}

// Started as the daemons start it, into a window of the test's own: each
// stop signal ends it with code 0 within half a second, options it does
// not know are warnings, and until then it keeps running.
TEST_F(DaemonCase, StopSignalsEndItWithZeroAndUnknownOptionsDoNot) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const unsigned long host = m_probe->createWindow(0, 0, 320, 240, false);
        auto env = Env();
        env["XSCREENSAVER_WINDOW"] = std::to_string(host);
        const std::string log = g_work + "/signal.log";
        ChildProcess saver;
        ASSERT_TRUE(saver.start({g_module, "-root", "-delay", "20000", "-spin-faster", "-fps"}, env, log));
        std::string why;
        EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 320, 240, &why)) << why;
        Pause(1000);
        ASSERT_TRUE(saver.running());
        const auto start = Clock::now();
        kill(saver.pid(), sig);
        int code = -1;
        EXPECT_TRUE(saver.wait(500, &code)) << "still running " << ElapsedMs(start) << " ms after the signal";
        EXPECT_EQ(0, code);
        std::ifstream in(log);
        std::stringstream output;
        output << in.rdbuf();
        EXPECT_NE(std::string::npos, output.str().find("\"-spin-faster\"")) << output.str();
        m_probe->destroyWindow(host);
    }
}

// A set-up failure inside a daemon's window shows no box over it: one line
// on standard error. Ending by itself would only have the daemon start it
// again at once, so it carries on as under a box on screen until its
// window goes.
TEST_F(DaemonCase, FailureInsideTheDaemonsWindowGoesToStandardErrorUntilTheWindowGoes) {
    const unsigned long host = m_probe->createWindow(0, 0, 320, 240, false);
    auto env = Env();
    env["XSCREENSAVER_WINDOW"] = std::to_string(host);
    const std::string log = g_work + "/failure.log";
    m_probe->watchMaps();
    ChildProcess saver;
    ASSERT_TRUE(saver.start({std::string(VELOMIRE_BUILD_DIR) + "/velomire-nomem", "--root"}, env, log));
    std::string output;
    for (int i = 0; i < 500 && output.find('\n') == std::string::npos; ++i) {
        Pause(20);
        std::ifstream in(log);
        std::stringstream stream;
        stream << in.rdbuf();
        output = stream.str();
    }
    EXPECT_EQ(0u, output.find("Velomire: ")) << output;
    EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
    Pause(1000);
    EXPECT_TRUE(saver.running()) << "it ended by itself";
    // Its own drawing window inside the host is the only window it mapped.
    EXPECT_LE(m_probe->mapsSinceWatch(), 1);
    for (const TopLevelWindow& w : m_probe->viewableTopLevels())
        EXPECT_EQ(host, w.id) << "a window of its own: \"" << w.name << '"';
    m_probe->destroyWindow(host);
    int code = -1;
    ASSERT_TRUE(saver.wait(2000, &code)) << "still running after its window went";
    EXPECT_EQ(0, code);
}

// xsecurelock runs its savers through its multiplexer, one per monitor, and
// replaces them when the screen changes size.
TEST_F(DaemonCase, XSecureLockRunsItFollowsResizesAndEndsWithIt) {
    ChildProcess locker;
    auto env = Env();
    env["XSECURELOCK_SAVER"] = g_module;
    ASSERT_TRUE(locker.start({"xsecurelock"}, env));
    pid_t pid = 0;
    ASSERT_TRUE(WaitForModule(20000, &pid)) << "xsecurelock never started the module";
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    Pause(2000);
    EXPECT_EQ(std::set<pid_t>{pid}, ModuleProcesses()) << "the module did not stay the same process";

    ResizeScreen(800, 600);
    // xsecurelock normally ends the module and starts a new one on a new
    // window. It sizes that window from what RandR reports of the monitor,
    // which after `xrandr --fb` on Xvfb is sometimes still the old 1024x768,
    // and now and then it does not react to the change at all. Either way the
    // instance running afterwards must fill the window it was given.
    pid_t newPid = 0;
    for (int i = 0; i < 250 && newPid == 0; ++i) {
        const std::set<pid_t> pids = ModuleProcesses();
        if (pids.size() == 1 && *pids.begin() != pid) newPid = *pids.begin();
        else Pause(20);
    }
    if (newPid == 0) {
        std::cout << "xsecurelock kept its module after the resize\n";
        newPid = pid;
        ASSERT_EQ(std::set<pid_t>{pid}, ModuleProcesses());
    }
    const unsigned long host = std::stoul(EnvironmentOf(newPid, "XSCREENSAVER_WINDOW"), nullptr, 0);
    std::string info;
    RunToEnd({"xwininfo", "-id", std::to_string(host)}, Env(), 10000, &info);
    const int hostX = FieldOf(info, "Absolute upper-left X:"), hostY = FieldOf(info, "Absolute upper-left Y:");
    const int hostW = FieldOf(info, "Width:"), hostH = FieldOf(info, "Height:");
    bool filled = false;
    for (int i = 0; i < 50 && !filled; ++i) {  // the fresh instance's window comes after its start
        for (const TopLevelWindow& child : m_probe->children(host))
            filled = filled || (child.viewable && child.x == 0 && child.y == 0 && child.width == hostW &&
                                child.height == hostH);
        if (!filled) Pause(100);
    }
    EXPECT_TRUE(filled) << "no drawing window filling the " << hostW << 'x' << hostH << " window\n" << info;
    if (hostX >= 0 && hostY >= 0 && hostX + hostW <= 800 && hostY + hostH <= 600)
        EXPECT_TRUE(SceneFills(*m_probe, hostX, hostY, hostW, hostH, &why)) << "after the resize: " << why;
    else
        EXPECT_TRUE(SceneFills(*m_probe, hostX, hostY, 800 - hostX, 600 - hostY, &why, false))
            << "after the resize, in a window larger than the screen: " << why;
    EXPECT_EQ(1u, ModuleProcesses().size());

    const auto start = Clock::now();
    kill(locker.pid(), SIGTERM);
    EXPECT_TRUE(WaitForNoModule(2000)) << "still running " << ElapsedMs(start) << " ms after SIGTERM";
    int code;
    if (!locker.wait(5000, &code)) locker.kill();
}

// xautolock starts its locker with standard output and error closed; Mesa's
// messages (asked for here) then must not reach the X connection.
TEST_F(DaemonCase, FullScreenWithOutputClosedRunsAndEndsOnAKey) {
    ChildProcess saver;
    auto env = Env();
    env["LIBGL_DEBUG"] = "verbose";
    ASSERT_TRUE(saver.start({"sh", "-c", "exec \"$0\" >&- 2>&-", g_module}, env));
    TopLevelWindow w;
    ASSERT_TRUE(m_probe->waitForTopLevel(
        20000, &w, [](const TopLevelWindow& t, const XProbe& p) { return t.width == p.screenWidth(); }));
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    for (int fd : {1, 2}) {
        char target[256] = {};
        const std::string link = "/proc/" + std::to_string(saver.pid()) + "/fd/" + std::to_string(fd);
        EXPECT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ("/dev/null", target) << "descriptor " << fd;
    }
    m_probe->key("a");
    int code = -1;
    ASSERT_TRUE(saver.wait(5000, &code)) << "a key did not end it";
    EXPECT_EQ(0, code);
}

// What the package holds, and lintian's verdict on it.
TEST(Package, HoldsTheModuleItsEntriesAndNoTestBuild) {
    ASSERT_TRUE(g_prepareError.empty()) << g_prepareError;
    std::string listing;
    ASSERT_EQ(0, RunToEnd({"dpkg-deb", "-c", g_deb}, {}, 30000, &listing)) << listing;
    for (const char* path : {"./usr/libexec/xscreensaver/velomire",
                             "./usr/bin/velomire -> ../libexec/xscreensaver/velomire",
                             "./usr/share/xscreensaver/config/velomire.xml",
                             "./usr/share/applications/screensavers/velomire.desktop",
                             "./usr/share/doc/velomire/copyright", "./usr/share/man/man6/velomire.6.gz"})
        EXPECT_NE(std::string::npos, listing.find(path)) << path << "\n" << listing;
    for (const char* absent : {"nopicture", "nomem", "_test", "/etc/"})
        EXPECT_EQ(std::string::npos, listing.find(absent)) << absent << "\n" << listing;

    std::string xml;
    ASSERT_EQ(0, RunToEnd({"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - "
                                       "./usr/share/xscreensaver/config/velomire.xml",
                           g_deb},
                          {}, 30000, &xml));
    EXPECT_NE(std::string::npos, xml.find("<command arg=\"--root\"/>")) << xml;
    // The settings dialog passes every option on the module's command line.
    for (const std::string attribute : {"arg=\"", "arg-set=\"", "arg-unset=\""})
        for (size_t at = xml.find(attribute); at != std::string::npos; at = xml.find(attribute, at + 1))
            EXPECT_EQ('-', xml[at + attribute.size()]) << xml.substr(at, 40);

    std::string lintian;
    RunToEnd({"lintian", g_deb}, {}, 300000, &lintian);
    std::istringstream lines(lintian);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(0u, line.rfind("E: ", 0)) << line;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    char work[] = "/tmp/velomire-daemon-XXXXXX";
    if (mkdtemp(work) == nullptr) return 1;
    chmod(work, 0755);
    g_work = work;
    std::string output;
    const int code = RunToEnd({"bash", VELOMIRE_PREPARE_MODULE, VELOMIRE_BUILD_DIR, g_work}, {}, 600000,
                              &output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("deb ", 0) == 0) g_deb = line.substr(4);
        if (line.rfind("module ", 0) == 0) g_module = line.substr(7);
    }
    if (code != 0 || g_module.empty()) g_prepareError = "preparing the module failed:\n" + output;
    const int result = RUN_ALL_TESTS();
    RunToEnd({"rm", "-rf", g_work}, {}, 30000);
    return result;
}

// The module's own behaviour when started as the daemons start it, into
// windows of the test's own: the settings preview, input left to the daemon,
// instances side by side, stop signals, failures, closed output descriptors.
#include <algorithm>
#include <csignal>
#include <cstring>

#include "DaemonSupport.h"
// After GoogleTest: Xlib defines None as a macro.
#include <X11/Xlib.h>

namespace {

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
        const std::string output = ReadFile(log);
        EXPECT_NE(std::string::npos, output.find("\"-spin-faster\"")) << output;
        m_probe->destroyWindow(host);
    }
}

// `-root` with no daemon's window: the desktop's background, as modules
// conventionally draw there. An unmanaged window covering the screen under
// every other window, taking no input, ended by a signal.
TEST_F(DaemonCase, RootWithoutADaemonsWindowDrawsTheDesktopsBackground) {
    const unsigned long other = m_probe->createWindow(100, 100, 200, 150, false);
    ChildProcess saver;
    ASSERT_TRUE(saver.start({g_module, "-root"}, Env()));
    TopLevelWindow w;
    ASSERT_TRUE(m_probe->waitForTopLevel(20000, &w, [](const TopLevelWindow& t, const XProbe& p) {
        return t.width == p.screenWidth() && t.height == p.screenHeight();
    })) << "no window covering the screen";
    EXPECT_TRUE(w.overrideRedirect) << "a window manager would frame and place it";
    const std::vector<TopLevelWindow> stack = m_probe->viewableTopLevels();
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(w.id, stack.front().id) << "not at the bottom of the stack";
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;

    m_probe->movePointer(600, 500);
    m_probe->click(1);
    m_probe->key("a");
    Pause(500);
    ASSERT_TRUE(saver.running()) << "input ended it";
    kill(saver.pid(), SIGTERM);
    int code = -1;
    EXPECT_TRUE(saver.wait(2000, &code)) << "SIGTERM did not end it";
    EXPECT_EQ(0, code);
    m_probe->destroyWindow(other);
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
        output = ReadFile(log);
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

}  // namespace

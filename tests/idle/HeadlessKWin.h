// A private KWin for one test case: kwin_wayland on its virtual backend with
// one output and its own screen locker, inside a D-Bus session of its own,
// run as the session's user with a throw-away HOME and runtime folder. Its
// desktop is a maximized window of kDesktopRgb; pictures of the workspace
// and the locker's state are asked on the session bus.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessCompositor.h"  // Screenshot, kDesktopRgb
#include "HeadlessMutter.h"      // the session bus alone

class HeadlessKWin {
public:
    static const int kWidth = 1024, kHeight = 768;

    static bool Installed();

    HeadlessKWin();
    ~HeadlessKWin();
    HeadlessKWin(const HeadlessKWin&) = delete;
    HeadlessKWin& operator=(const HeadlessKWin&) = delete;

    // "" once the desktop shows, else why not.
    const std::string& error() const { return m_error; }
    // XDG_RUNTIME_DIR, HOME, DBUS_SESSION_BUS_ADDRESS and WAYLAND_DISPLAY.
    const std::map<std::string, std::string>& clientEnv() const { return m_env; }
    // argv as the session's user, with no X display and no system bus.
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const;
    const std::string& runtimeDir() const { return m_bus.runtimeDir(); }
    std::string log() const;

    // Whether KWin takes pictures of its workspace here: KWin 6 composites
    // with OpenGL, which its screenshot service needs, only on a GPU's
    // render node; KWin 5 on the CPU too.
    bool takesPictures() const { return m_takesPictures; }
    // The workspace now; false when KWin gave none, as while its lock
    // screen is up (KWin holds pictures back until the unlock).
    bool screenshot(Screenshot* shot) const;
    // What the locker's org.freedesktop.ScreenSaver.GetActive answers.
    bool lockerActive() const;

private:
    bool startKWin();
    bool showDesktop();
    bool waitFor(const std::string& what, int timeoutMs, bool (HeadlessKWin::*ready)() const);
    bool listens() const;
    bool servesPictures() const;
    bool windowReady() const;
    bool desktopShows() const;

    HeadlessMutter m_bus{HeadlessMutter::Desktop::BusOnly};
    std::string m_error;
    std::map<std::string, std::string> m_env;
    bool m_takesPictures = false;
    ChildProcess m_kwin, m_desktop;
};

// A private GNOME compositor for one test case: headless mutter with one
// virtual monitor (or more), inside a D-Bus session of its own (its own dbus-daemon),
// run as an unprivileged user with a throw-away HOME and runtime folder when
// the tests run as root. Optionally without mutter (a bare session bus), or
// the whole GNOME Shell with its lock screen (a system bus of its own, where
// the tests' stand-in for the display manager answers), and with the tests'
// stand-in for the session manager.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"

class HeadlessMutter {
public:
    static const int kWidth = 1024, kHeight = 768;

    enum class Desktop { BusOnly, Mutter, Shell };

    // moreMonitors: virtual monitors beside the first ("800x600"), in order.
    explicit HeadlessMutter(Desktop desktop, const std::vector<std::string>& moreMonitors = {});
    explicit HeadlessMutter(bool withMutter = true, const std::vector<std::string>& moreMonitors = {})
        : HeadlessMutter(withMutter ? Desktop::Mutter : Desktop::BusOnly, moreMonitors) {}
    ~HeadlessMutter();
    HeadlessMutter(const HeadlessMutter&) = delete;
    HeadlessMutter& operator=(const HeadlessMutter&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // The environment a client of this session needs (XDG_RUNTIME_DIR, HOME,
    // DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY with mutter, and
    // DBUS_SYSTEM_BUS_ADDRESS with the shell).
    const std::map<std::string, std::string>& clientEnv() const { return m_env; }
    // argv run as the session's user, with nothing of the tests' own
    // display or bus in its environment.
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const;
    // A folder the session's user may write into.
    const std::string& runtimeDir() const { return m_runtime; }
    std::string log() const;

    // A method call on the session bus through gdbus: true when it
    // answered; its printed reply in *reply.
    bool call(const std::string& dest, const std::string& path, const std::string& method,
              const std::vector<std::string>& args, std::string* reply = nullptr) const;
    // The user's activity as the compositor's idle monitor counts it.
    bool resetIdletime() const;
    // The session manager's stand-in on the bus; `inhibitedActions` also
    // publishes the inhibitors' union as the real one does, which the
    // compositor's idle monitor follows; `silent` never answers IsInhibited.
    bool startSessionManager(bool inhibitedActions, bool silent = false);
    // An inhibitor of the given flags (8: idle) registered with the session
    // manager: its cookie, 0 on failure.
    unsigned inhibit(unsigned flags) const;
    bool uninhibit(unsigned cookie) const;
    // A keyboard on the seat (mutter_keyboard, through the remote-desktop
    // API), then one key pressed and released on it: the user's touch.
    bool startKeyboard();
    bool pressKey();
    // The pointer on the same seat (there once the keyboard is) moved dx
    // pixels right and dy down (each within ±32767).
    bool movePointer(int dx, int dy = 0);
    // GNOME's settings for this session's user (gsettings over dconf).
    bool setSetting(const std::string& schema, const std::string& key, const std::string& value) const;

    // The shell's own lock, asked on its own name (as its keyboard shortcut
    // and its menu lock), and whether it says the session is locked.
    bool lockThroughShell() const;
    bool shellLocked() const;
    // Whether a name of the session bus has an owner now.
    bool hasOwner(const std::string& name) const;

    void killMutter() { m_mutter.kill(); }

private:
    bool waitFor(const std::string& what, int timeoutMs, bool (HeadlessMutter::*ready)() const);
    bool busListens() const;
    bool monitorAnswers() const;
    bool shieldAnswers() const;
    bool overviewLeft() const;
    bool startSystemBus();
    bool startCompositor(Desktop desktop, const std::vector<std::string>& moreMonitors);

    std::vector<std::string> m_madeFolders;  // made for the shell, deepest first, removed at the end
    std::string m_dir, m_runtime, m_error;
    std::map<std::string, std::string> m_env;
    bool waitForLine(const std::string& file, const std::string& line, ChildProcess& process);

    ChildProcess m_bus, m_systemBus, m_displayManager, m_mutter, m_sessionManager, m_keyboard;
    int m_keysPressed = 0, m_pointerMoves = 0;
};

// One headless desktop with its idle source, as the idle watcher's tests see
// it: the environment the watcher runs in, the user's key, an idle
// inhibitor, and whether a saver covers the output now. Each kind of desktop
// (Xvfb, sway, ...) is one row of the watcher's table; a new row needs only
// a new session and its line in the table.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionUser.h"  // the user the sessions run their clients as

class IdleSession {
public:
    virtual ~IdleSession() = default;
    // "" when the desktop is ready, else why not.
    virtual std::string error() const = 0;
    // The session's environment for a client (the watcher gets it, with its
    // own XDG_RUNTIME_DIR and HOME).
    virtual std::map<std::string, std::string> clientEnv() const = 0;
    // argv as the session's unprivileged user.
    virtual std::vector<std::string> asUser(const std::vector<std::string>& argv) const = 0;
    // A folder the session's user owns (for the lock, HOME and logs).
    virtual std::string userDir() const = 0;
    // One key press and release, as the user's.
    virtual bool pressKey() = 0;
    // An idle inhibitor of the desktop's own kind, held until release().
    virtual bool inhibit() = 0;
    virtual bool release() = 0;
    // Whether a saver covers the whole output now, and is drawing.
    virtual bool saverCovers() = 0;
    // Whether the desktop shows no saver at all now.
    virtual bool saverGone() = 0;
    // What the output shows, for a failure's message.
    virtual std::string describe() = 0;
    // The session's locker says it is locked, or unlocked; false where the
    // session has no locker.
    virtual bool setLocked(bool) { return false; }
    // Whether the session's locker holds it locked now (however it came).
    virtual bool lockedNow() { return false; }
    // The machine sleeps (as logind tells it) and wakes: what logind saw as
    // it slept ("slept locked" or "slept unlocked"), "" where there is none.
    virtual std::string sleepAndWake() { return ""; }
};

// The X11 inhibitor an Xvfb session holds: a client's XScreenSaverSuspend
// (SDL games, mpv), or `xdg-screensaver suspend` (which turns the server's
// blanking off on a plain X11 session).
enum class XInhibitor { Suspend, XdgScreensaver };
std::unique_ptr<IdleSession> MakeXvfbSession(XInhibitor inhibitor = XInhibitor::Suspend);
std::unique_ptr<IdleSession> MakeSwaySession();
// GNOME's compositor (tests/idle/MutterSession.cpp).
std::unique_ptr<IdleSession> MakeMutterSession();
// The same with a session manager that never answers IsInhibited.
std::unique_ptr<IdleSession> MakeMutterSessionWithSilentSessionManager();

// A session above with a session bus of its own (and, for logind, a system
// bus), and on it what the row needs: the inhibitor an application takes
// through org.freedesktop.ScreenSaver (tests/idle/BusSessions.cpp), served by
// the watcher or by a stand-in for Plasma's pair; an inhibition held by
// Plasma's real power management; or a locker.
enum class BusRole {
    ScreenSaverInhibitor,
    PlasmaInhibitor,
    PowerDevilInhibitor,
    GnomeLocker,
    FreedesktopLocker,
    LogindLocker,        // the session named by XDG_SESSION_ID
    LogindUserDisplay,   // none named: the user's graphical session
    Notifications,       // a notification service, and no locker
    LogindXssLock        // logind as it is (Lock tells, sets no hint), and
                         // xss-lock running i3lock at its Lock
};
std::unique_ptr<IdleSession> WithSessionBus(std::unique_ptr<IdleSession> session, BusRole role);

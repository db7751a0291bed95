// The session's lockers, asked in the watcher's order of preference: GNOME
// Shell's (org.gnome.Shell.ScreenShield, then org.gnome.ScreenSaver), any
// locker that owns org.freedesktop.ScreenSaver (Plasma's), logind's session
// Lock, then the user's own `--locker COMMAND`. Every bus call is
// asynchronous; the answers come through the buses' dispatch.
#pragma once
#include <signal.h>
#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "bus/SaverGuards.h"
#include "CommandLine.h"

namespace idle {

// "" when something in this session can lock it (asked once, blocking: for
// the start), else the one line that says there is no way and names
// --locker.
std::string NoWayToLock(const LockRequest& lock);

class SessionLocker {
public:
    // command: the user's --locker ("" for none). childMask: the signal
    // mask its process starts with.
    SessionLocker(SaverGuards& guards, const std::string& command, const sigset_t& childMask);
    ~SessionLocker();
    SessionLocker(const SessionLocker&) = delete;
    SessionLocker& operator=(const SessionLocker&) = delete;

    // Asks the first locker that answers to lock the session.
    void Lock();
    // The command's process while it runs (a pidfd: readable at its end),
    // else -1; the wait its next probe or fallback needs (-1: none).
    int Descriptor() const { return m_handle; }
    int PrepareWait() const;
    // After the poll: the command's end, its probe, the fallback.
    void Dispatch();
    // Whether a locker holds the screen as far as the watcher sees it
    // itself: the command, a daemonising locker (swaylock -f, i3lock), exited
    // 0; or on X11, after the command started or logind said yes, a locker
    // (xsecurelock, or xss-lock's) holds the keyboard. The desktops' lockers
    // say it through the lock watch.
    bool LockerHolds() const { return m_holds; }
    // Why nothing could lock, "" while something may.
    const std::string& Failure() const { return m_failure; }
    // Who was asked last ("" before Lock).
    const std::string& Asked() const { return m_asked; }
    // The lock is given up: a command that still runs without holding the
    // screen ends, with whatever it started.
    void GiveUp();

private:
    static int OnReply(sd_bus_message* reply, void* self, sd_bus_error*);
    void AskFrom(size_t step);
    void RunCommand();
    void StartProbing();
    bool ProbeKeyboardGrab();

    SaverGuards& m_guards;
    std::string m_command;
    sigset_t m_childMask;
    size_t m_step = 0;
    sd_bus_slot* m_call = nullptr;
    std::string m_asked;
    std::string m_failure;
    std::string m_refusals;  // what each locker passed over said
    pid_t m_pid = -1;
    int m_handle = -1;
    bool m_holds = false;
    bool m_probing = false;  // the keyboard grab is tried
    uint64_t m_fallbackAtMs = 0;  // logind said yes: the command then, unless locked
    uint64_t m_probeAtMs = 0;
    void* m_display = nullptr;  // the X11 probe's connection
};

}  // namespace idle

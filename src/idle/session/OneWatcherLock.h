// src/idle/session: the watcher's place in the user's session: one watcher
// per session (this file), none beside a screen-saver daemon
// (SessionOwner.h), and the autostart entry (Autostart.h).
//
// One watcher per session: a lock file named after the session's display in
// the user's runtime folder when that is private (else in a folder of the
// user's own under /tmp, else in the user's state folder under the home),
// locked for the watcher's life with a record lock, which the kernel drops
// when the watcher dies and whose holder it names.
// The file holds the pid for people to read; no pid is ever taken from it.
#pragma once
#include <string>
#include <sys/types.h>

namespace idle {

class OneWatcherLock {
public:
    OneWatcherLock() = default;
    ~OneWatcherLock();
    OneWatcherLock(const OneWatcherLock&) = delete;
    OneWatcherLock& operator=(const OneWatcherLock&) = delete;

    // Takes the session's lock and writes our pid. False when another
    // process holds it (*holder: its pid, 0 if the kernel names none) or the
    // file cannot be used (*why says so, *holder -1).
    // NOTE: a record lock goes when its process closes any descriptor of the
    // file: nothing else in the watcher may open the lock file.
    bool Acquire(pid_t* holder, std::string* why);

private:
    int m_fd = -1;
};

// The pid of the watcher that holds this session's lock now, 0 when none
// does: the holder the kernel names, and only if it is a velomire-idle of
// this user.
pid_t RunningWatcher();
// Ends that watcher (SIGTERM) and waits a while for its end; its pid, or 0
// when no watcher ran.
pid_t StopRunningWatcher();

}  // namespace idle

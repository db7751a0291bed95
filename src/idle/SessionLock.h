// One watcher per session: a lock file named after the session's display in
// $XDG_RUNTIME_DIR (else a private folder under /tmp), held with flock for
// the watcher's life and holding its pid. The lock, not the pid, is the
// proof: a file left by a watcher that died names no running one.
#pragma once
#include <string>
#include <sys/types.h>

namespace idle {

class SessionLock {
public:
    SessionLock() = default;
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    // Takes the session's lock and writes our pid. False when another
    // watcher holds it (*holder: its pid, 0 if unreadable) or the file cannot
    // be made (*why says so, *holder -1).
    bool Acquire(pid_t* holder, std::string* why);

private:
    int m_fd = -1;
};

// The lock file of the session named by the environment.
std::string SessionLockPath();
// The pid of the watcher that holds this session's lock now, 0 when none does.
pid_t RunningWatcher();

}  // namespace idle

// src/idle/lock: locking on resume, the desktop's own lockers, the cover
// under the saver until the lock is up, and the lock before sleep.
//
// Lock on resume: the session locks when the user returns to a saver that
// has shown longer than the grace (`--lock`, `--lock-grace SECONDS`), and
// before the machine sleeps. The lock is the desktop's own (Lockers.h); one
// that is not up in time is given up, said on standard error and in a
// desktop notification, and the next idle period tries again. Before sleep
// the session is locked too (SleepWatch.h). A source of
// the watcher's loop: a descriptor, a wait, a dispatch, and its events.
#pragma once
#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bus/SaverGuards.h"
#include "CommandLine.h"
#include "lock/LockCover.h"
#include "lock/Lockers.h"
#include "lock/SleepWatch.h"

namespace idle {

// How long a lock may take to come up before it is given up.
const uint64_t kLockUpWithinMs = 10000;

class LockOnResume {
public:
    LockOnResume(const LockRequest& request, SaverGuards& guards, const sigset_t& childMask);

    // The watcher's events: the saver is about to start (the cover goes up
    // under it), and its run is over (by itself: the user came back; or
    // ended by the watcher).
    void SaverStarting();
    void SaverEnded();
    // Locks now, whatever the saver did (the machine is about to sleep).
    void LockNow(const std::string& why);

    // The loop's part: the locker's descriptor (-1: none), the wait the next
    // deadline needs (-1: none), and the handling after the poll.
    int Descriptor() const { return m_locker.Descriptor(); }
    int PrepareWait() const;
    void Dispatch();

    // The cover's own connection, a source of the loop while it stands.
    int CoverDescriptor() const { return m_cover != nullptr ? m_cover->Descriptor() : -1; }
    void FlushCover() {
        if (m_cover != nullptr) m_cover->Flush();
    }
    void PumpCover() {
        if (m_cover != nullptr) m_cover->Pump();
    }

    // A lock is asked and not up yet: no saver starts meanwhile.
    bool Pending() const { return m_askedAtMs != 0; }
    // True once when the machine goes to sleep: a running saver ends (with
    // --lock the lock is asked, the cover holding until it is up).
    bool TakeEndSaver();
    // True once after the machine woke: idle counts afresh.
    bool TakeWoke() { return m_sleep.TakeWoke(); }

private:
    void GiveUp(const std::string& why);
    void Notify(const std::string& body);

    LockRequest m_request;
    SaverGuards& m_guards;
    SessionLocker m_locker;
    std::unique_ptr<LockCover> m_cover;
    SleepWatch m_sleep;
    bool m_endSaver = false;
    uint64_t m_shownSinceMs = 0;  // 0: no run of the saver's shows
    uint64_t m_askedAtMs = 0;     // 0: no lock asked
};

}  // namespace idle

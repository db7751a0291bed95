/*
 * Runs one lock attempt at a time, started by the saver's end or a coming sleep. m_askedAtMs marks
 * it: LockNow sets it, and Dispatch clears it once a lock is seen, or through GiveUp. Both endings
 * drop the cover and release a held sleep. The loop sleeps for PrepareWait, then calls Dispatch.
 */
#include "lock/LockOnResume.h"

#include "EventLoop.h"
#include "MessageOutput.h"

namespace idle {

LockOnResume::LockOnResume(const LockRequest& request, SaverGuards& guards, const sigset_t& childMask)
    : m_request(request),
      m_guards(guards),
      m_locker(guards, request.locker, childMask),
      m_sleep(guards.SystemBus(), request.on) {}

void LockOnResume::SaverStarting() {
    m_shownSinceMs = MonotonicMs();
    if (!m_request.on || m_cover != nullptr) return;
    std::string why;
    m_cover = ShowLockCover(&why);
    if (m_cover == nullptr) common::Say("no cover under the saver (" + why + "): the desktop may show until the lock");
}

// The start time is cleared here, so a second call does nothing. With a grace of 5 s, 5000 ms
// shown does not lock and 5001 does.
void LockOnResume::SaverEnded() {
    if (m_shownSinceMs == 0) return;
    const uint64_t shownMs = MonotonicMs() - m_shownSinceMs;
    m_shownSinceMs = 0;
    // Within the grace a touch only ends the saver, as without --lock.
    if (m_request.on && shownMs > (uint64_t)m_request.graceSeconds * 1000u)
        LockNow("the user came back after " + std::to_string(shownMs / 1000) + " s of the saver");
    // LockNow may have finished already or declined; the cover stays only for an attempt still
    // open.
    if (!Pending()) m_cover.reset();
}

void LockOnResume::LockNow(const std::string& why) {
    if (!m_request.on || Pending() || !m_guards.LockedBy().empty()) return;
    // Set before Dispatch, which ignores the locker's outcome while nothing is pending.
    m_askedAtMs = MonotonicMs();
    common::Say(why + "; locking the session");
    m_locker.Lock();
    // Reports at once a failure found inside Lock, such as no bus and no command.
    Dispatch();
}

int LockOnResume::PrepareWait() const {
    const int sleep = m_sleep.PrepareWait();
    if (!Pending()) return sleep;
    int wait = MsUntil(m_askedAtMs + kLockUpWithinMs);
    const int locker = m_locker.PrepareWait();
    // -1 means no deadline and must not win the minimum: with 9500 ms left, a probe in 100 and no
    // sleep held, the wait is 100.
    if (locker >= 0 && locker < wait) wait = locker;
    if (sleep >= 0 && sleep < wait) wait = sleep;
    return wait;
}

void LockOnResume::Dispatch() {
    m_sleep.Dispatch();
    if (m_sleep.TakeGoingToSleep()) {
        m_endSaver = true;
        LockNow("the machine is about to sleep");
        // LockNow declines when the session is locked already, so nothing else would release the
        // sleep before its deadline.
        if (!Pending()) m_sleep.LetSleep();
    }
    // A locker that stays is collected when it ends, even long after its lock.
    m_locker.Dispatch();
    if (!Pending()) return;
    const std::string lockedBy = m_guards.LockedBy();
    if (!lockedBy.empty() || m_locker.LockerHolds()) {
        common::Say("the session is locked (" + (lockedBy.empty() ? m_locker.Asked() : lockedBy) + ") after " +
                    std::to_string(MonotonicMs() - m_askedAtMs) + " ms");
        m_askedAtMs = 0;
        m_cover.reset();
        m_sleep.LetSleep();
        return;
    }
    if (!m_locker.Failure().empty()) GiveUp(m_locker.Failure());
    else if (MonotonicMs() >= m_askedAtMs + kLockUpWithinMs)
        GiveUp(m_locker.Asked() + " was asked, but no lock came up within " +
               std::to_string(kLockUpWithinMs / 1000) + " s");
}

bool LockOnResume::TakeEndSaver() {
    const bool end = m_endSaver;
    m_endSaver = false;
    return end;
}

// why may refer to the locker's own failure text, so m_locker.GiveUp must leave that string
// unchanged.
void LockOnResume::GiveUp(const std::string& why) {
    m_askedAtMs = 0;
    m_locker.GiveUp();
    m_cover.reset();
    m_sleep.LetSleep();
    common::Say("the session could not be locked: " + why + "; watching on");
    Notify(why);
}

// Sent without waiting for an answer: a session with no notification
// service only loses the note.
void LockOnResume::Notify(const std::string& body) {
    sd_bus* bus = m_guards.SessionBus();
    if (bus == nullptr) return;
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                           "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                           "Notify");
    // The two bare zeros are element counts, for empty action and hint arrays.
    if (r >= 0)
        r = sd_bus_message_append(call, "susssasa{sv}i", "Velomire", (uint32_t)0, "dialog-warning",
                                  "The session was not locked", body.c_str(), 0, 0, (int32_t)-1);
    if (r >= 0) r = sd_bus_message_set_expect_reply(call, 0);
    if (r >= 0) sd_bus_send(bus, call, nullptr);
    sd_bus_message_unref(call);
}

}  // namespace idle

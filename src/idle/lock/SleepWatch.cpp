/*
 * Turns logind's sleep signal into two flags that the owner polls and, with delay set, holds sleep
 * back through an open descriptor. The bus callbacks set the flags and the release deadline.
 * LetSleep, called by the owner or by Dispatch at the deadline, closes the descriptor, and waking
 * asks for a new one.
 */
#include "lock/SleepWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include "bus/BusCalls.h"
#include "bus/LogindNames.h"
#include "EventLoop.h"

namespace idle {

namespace {

// logind's own longest delay is 5 s; the lock must be up well before.
const uint64_t kHoldSleepMs = 4000;

}  // namespace

SleepWatch::SleepWatch(sd_bus* system, bool delay) : m_system(system != nullptr ? sd_bus_ref(system) : nullptr), m_delay(delay) {
    if (m_system == nullptr) return;
    if (sd_bus_add_match_async(m_system, &m_match,
                               "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
                               "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'",
                               OnPrepareForSleep, nullptr, this) < 0)
        m_match = nullptr;
    TakeInhibitor();
}

// Dropping the slots first keeps a late signal or reply from reaching a destroyed object.
SleepWatch::~SleepWatch() {
    sd_bus_slot_unref(m_match);
    sd_bus_slot_unref(m_call);
    if (m_inhibitor >= 0) close(m_inhibitor);
    sd_bus_unref(m_system);
}

void SleepWatch::TakeInhibitor() {
    // One inhibitor or request at a time: a second reply would overwrite m_inhibitor and leak its
    // descriptor.
    if (!m_delay || m_inhibitor >= 0 || m_call != nullptr) return;
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(m_system, &call, kLogindName, kLogindPath, kLogindManager, "Inhibit");
    if (r >= 0) r = sd_bus_message_append(call, "ssss", "sleep", "Velomire", "Locks the session before sleep", "delay");
    if (r >= 0 && sd_bus_call_async(m_system, &m_call, call, OnInhibited, this, kBusCallUsec) < 0) m_call = nullptr;
    sd_bus_message_unref(call);
}

int SleepWatch::OnInhibited(sd_bus_message* reply, void* data, sd_bus_error*) {
    SleepWatch& self = *static_cast<SleepWatch*>(data);
    self.m_call = sd_bus_slot_unref(self.m_call);
    // On an error reply m_inhibitor stays -1 until a wake asks again. Close-on-exec keeps a
    // started locker from inheriting a copy, which would hold sleep back after ours is closed.
    int fd = -1;
    // The descriptor is the message's own: ours is a copy.
    if (sd_bus_message_get_error(reply) == nullptr && sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0)
        self.m_inhibitor = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return 0;
}

int SleepWatch::OnPrepareForSleep(sd_bus_message* m, void* data, sd_bus_error*) {
    SleepWatch& self = *static_cast<SleepWatch*>(data);
    int start = 0;
    if (sd_bus_message_read(m, "b", &start) < 0) return 0;
    if (start) {
        self.m_goingToSleep = true;
        if (self.m_inhibitor >= 0) self.m_releaseAtMs = MonotonicMs() + kHoldSleepMs;
    } else {
        self.m_woke = true;
        self.TakeInhibitor();
    }
    return 0;
}

bool SleepWatch::TakeGoingToSleep() {
    const bool going = m_goingToSleep;
    m_goingToSleep = false;
    return going;
}

bool SleepWatch::TakeWoke() {
    const bool woke = m_woke;
    m_woke = false;
    return woke;
}

void SleepWatch::LetSleep() {
    // A lock that ends with no sleep waiting comes here too; the inhibitor is then kept for later.
    if (m_releaseAtMs == 0) return;
    m_releaseAtMs = 0;
    if (m_inhibitor >= 0) close(m_inhibitor);
    m_inhibitor = -1;
}

int SleepWatch::PrepareWait() const {
    return m_releaseAtMs == 0 ? -1 : MsUntil(m_releaseAtMs);
}

void SleepWatch::Dispatch() {
    // These 4000 ms run out before the 10000 ms a lock may take, so sleep can go on with the
    // attempt still open.
    if (m_releaseAtMs != 0 && MonotonicMs() >= m_releaseAtMs) LetSleep();
}

}  // namespace idle

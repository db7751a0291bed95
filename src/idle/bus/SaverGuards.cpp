/*
 * Joins the watcher to the session and system buses and decides from them whether a saver may
 * start. Connect opens the buses and builds the inhibitor service and the lock watch on them;
 * Watch then hands both buses and a timed wait to the loop. Bus messages update those two parts,
 * FollowLock turns a change of their lock state into an unlock flag and a deadline, and HoldsOff
 * combines lock, deadline and inhibitor into one phrase. Connect has to come before Watch, because
 * it sets the bus pointers and the timeout that the rest uses.
 */
#include "bus/SaverGuards.h"

#include "bus/BusCalls.h"

namespace idle {

SaverGuards::~SaverGuards() {
    // Both parts keep slots and a raw pointer on the connections, so they go before the
    // connections close.
    m_lock.reset();
    m_service.reset();
    sd_bus_slot_unref(m_ownerSlot);
    // NOTE: the bus forgets the name and the caller's matches as the
    // connection closes.
    if (m_session != nullptr) sd_bus_flush_close_unref(m_session);
    if (m_system != nullptr) sd_bus_flush_close_unref(m_system);
}

std::string SaverGuards::Connect(unsigned seconds) {
    m_seconds = seconds;
    if (sd_bus_open_user(&m_session) < 0) m_session = nullptr;
    if (sd_bus_open_system(&m_system) < 0) m_system = nullptr;
    // NOTE: the system bus matters here for logind alone; without logind
    // its questions are answered with an error, and nothing follows.
    std::string line;
    if (m_session != nullptr) {
        // One match for every name's change: the callers leaving, the owners
        // of org.freedesktop.ScreenSaver and of the lockers. It is in place
        // before the name is taken, so no caller's leaving goes unseen.
        if (sd_bus_add_match(m_session, &m_ownerSlot,
                             "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                             "interface='org.freedesktop.DBus',member='NameOwnerChanged'",
                             OnOwnerChanged, this) < 0) {
            // Without this match a caller's leaving would go unseen and its inhibit would never
            // end, so the session bus is given up whole; the call returns NULL.
            m_session = sd_bus_flush_close_unref(m_session);
        } else {
            const char* name = nullptr;
            if (sd_bus_get_unique_name(m_session, &name) >= 0 && name != nullptr) m_unique = name;
            m_service = std::make_unique<ScreenSaverService>(m_session);
            std::string why;
            // A failed start costs only the service: the session bus stays open for the lock
            // watch.
            if (!m_service->Start(&why)) {
                line = why + "; applications' inhibitors are not heard";
                m_service.reset();
            } else {
                line = m_service->Owned()
                           ? "serving org.freedesktop.ScreenSaver for applications' inhibitors"
                           : "org.freedesktop.ScreenSaver is the desktop's own; the watcher takes it should that "
                             "service leave";
            }
        }
    }
    if (m_session == nullptr && m_system == nullptr) return "";
    m_lock = std::make_unique<ScreenLockWatch>(m_session, m_system, m_unique);
    m_lock->Start();
    line += std::string(line.empty() ? "" : "; ") + "no saver while the session is locked";
    m_wasLocked = !m_lock->LockedBy().empty();
    return line;
}

void SaverGuards::Watch(EventLoop& loop) {
    // The callback keeps the address of the member, not the connection, so Drop can set that
    // member to NULL.
    for (sd_bus** bus : {&m_session, &m_system}) loop.Add(BusSource(bus, [this, bus] { Drop(bus); }));
    loop.Add({nullptr,
              [this] {
                  // The shorter wait wins, with -1 for no limit: a service wait of 80 and 5000 ms
                  // left give 80, while -1 and 5000 give 5000.
                  int wait = m_service != nullptr ? m_service->PrepareWait() : -1;
                  if (m_freshUntilMs == 0) return wait;
                  const uint64_t now = MonotonicMs();
                  const int left = m_freshUntilMs > now ? (int)(m_freshUntilMs - now) : 0;
                  return wait < 0 || left < wait ? left : wait;
              },
              [this] { FollowLock(); }});
}

// A bus that closes (its daemon gone) is dropped; the watcher goes on with
// what the other still tells.
void SaverGuards::Drop(sd_bus** bus) {
    // The service and the owner match live on the session bus alone. The lock watch spans both, so
    // it is rebuilt on whichever bus remains and asks its questions again.
    if (*bus == m_session) {
        m_service.reset();
        m_ownerSlot = sd_bus_slot_unref(m_ownerSlot);
    }
    m_lock.reset();
    *bus = sd_bus_flush_close_unref(*bus);
    if (m_session != nullptr || m_system != nullptr) {
        m_lock = std::make_unique<ScreenLockWatch>(m_session, m_system, m_unique);
        m_lock->Start();
    }
}

void SaverGuards::FollowLock() {
    const bool locked = !LockedBy().empty();
    // Only the step from locked to unlocked counts. With a timeout of 300 seconds, an unlock seen
    // at 1000000 ms sets the deadline to 1300000.
    if (m_wasLocked && !locked) {
        m_unlocked = true;
        m_freshUntilMs = MonotonicMs() + (uint64_t)m_seconds * 1000u;
    }
    // The lock itself holds the saver off, and the next unlock sets a new deadline.
    if (locked) m_freshUntilMs = 0;
    m_wasLocked = locked;
}

std::string SaverGuards::LockedBy() const { return m_lock != nullptr ? m_lock->LockedBy() : ""; }

const std::string& SaverGuards::HoldsOff() {
    // Gives the returned reference something lasting to point at when there is no service.
    static const std::string kNobody;
    const std::string locker = LockedBy();
    if (!locker.empty()) return m_heldOffBy = "the session is locked (" + locker + ")";
    if (m_freshUntilMs != 0) {
        if (MonotonicMs() < m_freshUntilMs) return m_heldOffBy = "the session was unlocked less than the timeout ago";
        // Zero ends the count, so the loop's wait no longer depends on it.
        m_freshUntilMs = 0;
    }
    return m_service != nullptr ? m_service->Inhibitor() : kNobody;
}

// Leaves the unlock flag alone. The cast widens before multiplying, since 5000000 seconds in ms
// would overflow 32 bits.
void SaverGuards::CountAfresh() { m_freshUntilMs = MonotonicMs() + (uint64_t)m_seconds * 1000u; }

// Reading clears the flag, so two unlocks between calls are reported as one.
bool SaverGuards::TakeUnlocked() {
    const bool unlocked = m_unlocked;
    m_unlocked = false;
    return unlocked;
}

void SaverGuards::SaverShows(bool shows) {
    if (m_service != nullptr) m_service->SetActive(shows);
}

int SaverGuards::OnOwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    SaverGuards& self = *static_cast<SaverGuards*>(data);
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || name == nullptr) return 0;
    const std::string afterName = after != nullptr ? after : "";
    // The service needs the old owner too, to tell a caller that left from one that just arrived.
    if (self.m_service != nullptr) self.m_service->OwnerChanged(name, before != nullptr ? before : "", afterName);
    if (self.m_lock != nullptr) self.m_lock->OwnerChanged(name, afterName);
    return 0;
}

}  // namespace idle

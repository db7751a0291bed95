// src/idle/bus: the watcher on the desktop's buses: the
// org.freedesktop.ScreenSaver service and its inhibitors (ScreenSaverService.h,
// InhibitorTable.h), the desktops' screen locks (ScreenLockWatch.h), the calls
// they share (BusCalls.h), and this file, which holds them together.
//
// What on the desktop's buses holds the saver off besides the idle source:
// applications' inhibitors through org.freedesktop.ScreenSaver, and the
// session's lock. Its buses are served by the watcher's loop, which asks
// HoldsOff() before each start and LockedBy() while a saver runs. Without a
// session bus (or a system bus) it holds nothing off on that bus's account.
#pragma once
#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bus/ScreenLockWatch.h"
#include "bus/ScreenSaverService.h"
#include "EventLoop.h"

namespace idle {

class SaverGuards {
public:
    SaverGuards() = default;
    ~SaverGuards();
    SaverGuards(const SaverGuards&) = delete;
    SaverGuards& operator=(const SaverGuards&) = delete;

    // seconds: the watcher's timeout, counted afresh after an unlock.
    // Returns one line for the watcher's start ("" when neither bus answers).
    std::string Connect(unsigned seconds);

    // Both buses and the fresh count in the watcher's loop, for as long as
    // this lives.
    void Watch(EventLoop& loop);

    // Who locked the session now, "" when it is not locked.
    std::string LockedBy() const;
    // Why no saver may start now, "" when it may: the lock, an inhibitor, or
    // the idle time counted afresh since the session unlocked. Valid until
    // the next call; an inhibitor's phrase is not built anew each time.
    const std::string& HoldsOff();
    // True once after the session was unlocked: the idle period starts anew.
    bool TakeUnlocked();
    // The timeout counts afresh from now (the machine woke from sleep).
    void CountAfresh();
    // Whether a saver of the watcher's shows now.
    void SaverShows(bool shows);

    // The buses, for the lockers' calls (NULL where none answers), whether
    // org.freedesktop.ScreenSaver is the watcher's own now (it locks
    // nothing), and this session's object on logind ("" without).
    sd_bus* SessionBus() const { return m_session; }
    sd_bus* SystemBus() const { return m_system; }
    bool ServesScreenSaver() const { return m_service != nullptr && m_service->Owned(); }
    std::string LogindSessionPath() const { return m_lock != nullptr ? m_lock->LogindSessionPath() : ""; }

private:
    static int OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*);
    void FollowLock();
    void Drop(sd_bus** bus);

    unsigned m_seconds = 0;
    sd_bus* m_session = nullptr;
    sd_bus* m_system = nullptr;
    std::string m_unique;  // the watcher's name on the session bus
    sd_bus_slot* m_ownerSlot = nullptr;
    std::unique_ptr<ScreenSaverService> m_service;
    std::unique_ptr<ScreenLockWatch> m_lock;
    bool m_wasLocked = false;
    bool m_unlocked = false;
    uint64_t m_freshUntilMs = 0;  // CLOCK_MONOTONIC; 0: no fresh count runs
    std::string m_heldOffBy;      // HoldsOff()'s own phrases, kept in one place
};

}  // namespace idle

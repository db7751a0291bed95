// The machine's sleep, as logind announces it (PrepareForSleep on the system
// bus). With lock on resume the watcher holds a delay inhibitor, as xss-lock
// does, so that the session is locked before the machine sleeps; it is let
// go once the lock is up, or after a few seconds. A source of the watcher's
// loop: it reads through the guards' system bus, and has a deadline.
#pragma once
#include <systemd/sd-bus.h>

#include <cstdint>

namespace idle {

class SleepWatch {
public:
    // system: the system bus (NULL: no sleep is heard). delay: whether to
    // hold the delay inhibitor.
    SleepWatch(sd_bus* system, bool delay);
    ~SleepWatch();
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // True once after logind said the machine goes to sleep, and once after
    // it woke.
    bool TakeGoingToSleep();
    bool TakeWoke();
    // The lock is up (or given up): a sleep that waits on us may go on.
    void LetSleep();

    int PrepareWait() const;
    void Dispatch();

private:
    static int OnPrepareForSleep(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnInhibited(sd_bus_message* reply, void* self, sd_bus_error*);
    void TakeInhibitor();

    sd_bus* m_system;
    bool m_delay;
    sd_bus_slot* m_match = nullptr;
    sd_bus_slot* m_call = nullptr;
    int m_inhibitor = -1;
    bool m_goingToSleep = false;
    bool m_woke = false;
    uint64_t m_releaseAtMs = 0;  // 0: no sleep waits on us
};

}  // namespace idle

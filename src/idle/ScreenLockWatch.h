// Whether the session is locked, from whoever says so: GNOME's shell
// (org.gnome.ScreenSaver), a desktop locker that owns org.freedesktop.
// ScreenSaver (Plasma's), and logind's LockedHint for this session on the
// system bus. Each answer is asked once and then followed through its change
// signal. A locker that says nothing (swaylock) leaves the session unlocked.
#pragma once
#include <systemd/sd-bus.h>

#include <string>

namespace idle {

class ScreenLockWatch {
public:
    // session: the session bus, or NULL; system: the system bus, or NULL.
    // ownUnique: the watcher's own unique name on the session bus, whose
    // org.freedesktop.ScreenSaver locks nothing.
    ScreenLockWatch(sd_bus* session, sd_bus* system, const std::string& ownUnique);
    ~ScreenLockWatch();
    ScreenLockWatch(const ScreenLockWatch&) = delete;
    ScreenLockWatch& operator=(const ScreenLockWatch&) = delete;

    // Subscribes and asks each locker once.
    void Start();
    // Every NameOwnerChanged of the session bus.
    void OwnerChanged(const std::string& name, const std::string& after);
    // "" when unlocked, else who says the session is locked.
    std::string LockedBy() const;
    // What is followed, for the watcher's first lines ("org.gnome.ScreenSaver, logind").
    std::string Followed() const;
    // This session's object on logind, "" without logind.
    const std::string& LogindSessionPath() const { return m_logindSession; }
    // The same found afresh on a system bus (blocking: for the start).
    static std::string FindLogindSession(sd_bus* system);

private:
    struct Locker {
        const char* name;
        const char* path;
        const char* interface;
        std::string owner;  // its unique name now, "" when none
        bool active = false;
    };
    static int OnActiveChanged(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnSessionChanged(sd_bus_message* m, void* self, sd_bus_error*);
    void Ask(Locker& locker);
    void AskLogind();

    sd_bus* m_session;
    sd_bus* m_system;
    std::string m_ownUnique;
    Locker m_lockers[2];
    sd_bus_slot* m_activeSlots[2] = {nullptr, nullptr};
    sd_bus_slot* m_logindSlot = nullptr;
    std::string m_logindSession;  // its object path, "" without logind
    bool m_logindLocked = false;
};

}  // namespace idle

// Whether the session is locked, from whoever says so: GNOME's shell under
// its own name (org.gnome.Shell.ScreenShield) and the service that relays it
// (org.gnome.ScreenSaver), a desktop locker that owns org.freedesktop.
// ScreenSaver (Plasma's), and logind's LockedHint for this session on the
// system bus. Each answer is asked once, without waiting, and then followed
// through its change signal. A locker that says nothing (swaylock) leaves
// the session unlocked.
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

    // Subscribes and asks each locker once; the answers come while the
    // watcher's loop serves the buses.
    void Start();
    // Every NameOwnerChanged of the session bus.
    void OwnerChanged(const std::string& name, const std::string& after);
    // "" when unlocked (or not answered yet), else who says the session is
    // locked.
    std::string LockedBy() const;
    // This session's object on logind, "" without logind (or not answered
    // yet).
    const std::string& LogindSessionPath() const { return m_logindSession; }

private:
    struct Locker {
        const char* name;
        const char* path;
        const char* interface;
        std::string owner;  // its unique name now, "" when none
        bool active = false;
        ScreenLockWatch* watch = nullptr;
        sd_bus_slot* match = nullptr;       // its ActiveChanged
        sd_bus_slot* ownerCall = nullptr;   // the first GetNameOwner, while unanswered
        sd_bus_slot* activeCall = nullptr;  // GetActive to its owner, while unanswered
    };
    static int OnOwnerAnswer(sd_bus_message* m, void* locker, sd_bus_error*);
    static int OnActiveAnswer(sd_bus_message* m, void* locker, sd_bus_error*);
    static int OnActiveChanged(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnSessionChanged(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnLogindSession(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnLogindUser(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnLogindDisplay(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnLockedHint(sd_bus_message* m, void* self, sd_bus_error*);
    void Ask(Locker& locker);
    void AskLogindSession();
    void FollowLogindSession(const std::string& path);
    void AskLogind();

    sd_bus* m_session;
    sd_bus* m_system;
    std::string m_ownUnique;
    Locker m_lockers[3];
    sd_bus_slot* m_logindSlot = nullptr;   // the session's PropertiesChanged
    sd_bus_slot* m_logindCall = nullptr;   // the session's path, while asked
    sd_bus_slot* m_lockedCall = nullptr;   // LockedHint, while asked
    std::string m_logindSession;  // its object path, "" without logind
    bool m_logindLocked = false;
};

}  // namespace idle

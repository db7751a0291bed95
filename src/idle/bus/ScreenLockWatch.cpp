#include "bus/ScreenLockWatch.h"

#include <systemd/sd-login.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bus/BusCalls.h"
#include "bus/LogindNames.h"

namespace idle {

ScreenLockWatch::ScreenLockWatch(sd_bus* session, sd_bus* system, const std::string& ownUnique)
    : m_session(session),
      m_system(system),
      m_ownUnique(ownUnique),
      // NOTE: from GNOME 3.38 on, org.gnome.ScreenSaver is a relay started
      // only by D-Bus activation; the shell itself always answers the same
      // interface under its own name, however the lock came.
      m_lockers{{"org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
                {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
                {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"}} {}

ScreenLockWatch::~ScreenLockWatch() {
    for (Locker& locker : m_lockers) {
        locker.match = sd_bus_slot_unref(locker.match);
        locker.ownerCall = sd_bus_slot_unref(locker.ownerCall);
        locker.activeCall = sd_bus_slot_unref(locker.activeCall);
    }
    m_logindSlot = sd_bus_slot_unref(m_logindSlot);
    m_logindCall = sd_bus_slot_unref(m_logindCall);
    m_lockedCall = sd_bus_slot_unref(m_lockedCall);
}

// Every question goes out at once and is answered while the watcher's loop
// runs: a locker that never answers holds nothing up.
void ScreenLockWatch::Start() {
    if (m_session != nullptr) {
        for (Locker& locker : m_lockers) {
            locker.watch = this;
            // NOTE: matched on the interface alone (a well-known sender cannot
            // be matched locally); the handler keeps the owner's signals only.
            // Lockers sharing an interface share one match.
            const bool shared = &locker != m_lockers && strcmp((&locker - 1)->interface, locker.interface) == 0;
            const std::string rule =
                std::string("type='signal',interface='") + locker.interface + "',member='ActiveChanged'";
            if (!shared &&
                sd_bus_add_match_async(m_session, &locker.match, rule.c_str(), OnActiveChanged, nullptr, this) < 0)
                locker.match = nullptr;
            // NOTE: asked after the match of every owner's change is in place
            // (SaverGuards), so the answer is never older than a change seen.
            CallWithoutActivation(m_session, &locker.ownerCall, OnOwnerAnswer, &locker, "org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", "s", locker.name);
        }
    }
    if (m_system != nullptr) AskLogindSession();
}

// This session: the one the desktop named, else the one this process
// belongs to, else (a watcher started as a unit of the user's service
// manager belongs to none) the user's graphical session.
void ScreenLockWatch::AskLogindSession() {
    std::string id;
    if (const char* named = getenv("XDG_SESSION_ID")) id = named;
    char* own = nullptr;
    if (id.empty() && sd_pid_get_session(0, &own) >= 0 && own != nullptr) id = own;
    free(own);
    if (!id.empty())
        CallWithoutActivation(m_system, &m_logindCall, OnLogindSession, this, kLogindName, kLogindPath,
                              kLogindManager, "GetSession", "s", id.c_str());
    else
        CallWithoutActivation(m_system, &m_logindCall, OnLogindUser, this, kLogindName, kLogindPath, kLogindManager,
                              "GetUser", "u", (uint32_t)getuid());
}

int ScreenLockWatch::OnLogindSession(sd_bus_message* m, void* data, sd_bus_error*) {
    ScreenLockWatch& self = *static_cast<ScreenLockWatch*>(data);
    self.m_logindCall = sd_bus_slot_unref(self.m_logindCall);
    const char* path = nullptr;
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "o", &path) >= 0 && path != nullptr)
        self.FollowLogindSession(path);
    return 0;
}

int ScreenLockWatch::OnLogindUser(sd_bus_message* m, void* data, sd_bus_error*) {
    ScreenLockWatch& self = *static_cast<ScreenLockWatch*>(data);
    self.m_logindCall = sd_bus_slot_unref(self.m_logindCall);
    const char* user = nullptr;
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "o", &user) < 0 || user == nullptr)
        return 0;
    GetPropertyWithoutActivation(self.m_system, &self.m_logindCall, OnLogindDisplay, &self, kLogindName, user,
                                 kLogindUser, "Display");
    return 0;
}

int ScreenLockWatch::OnLogindDisplay(sd_bus_message* m, void* data, sd_bus_error*) {
    ScreenLockWatch& self = *static_cast<ScreenLockWatch*>(data);
    self.m_logindCall = sd_bus_slot_unref(self.m_logindCall);
    const char *display = nullptr, *path = nullptr;
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "v", "(so)", &display, &path) >= 0 &&
        display != nullptr && *display != '\0' && path != nullptr)
        self.FollowLogindSession(path);
    return 0;
}

void ScreenLockWatch::FollowLogindSession(const std::string& path) {
    m_logindSession = path;
    const std::string rule = "type='signal',sender='org.freedesktop.login1',path='" + m_logindSession +
                             "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'";
    if (sd_bus_add_match_async(m_system, &m_logindSlot, rule.c_str(), OnSessionChanged, nullptr, this) < 0)
        m_logindSlot = nullptr;
    AskLogind();
}

// The last answer stands until the next comes: logind's hint changes
// seldom, and a lock seen late ends the saver then.
void ScreenLockWatch::AskLogind() {
    m_lockedCall = sd_bus_slot_unref(m_lockedCall);
    GetPropertyWithoutActivation(m_system, &m_lockedCall, OnLockedHint, this, kLogindName, m_logindSession.c_str(),
                                 kLogindSession, "LockedHint");
}

int ScreenLockWatch::OnLockedHint(sd_bus_message* m, void* data, sd_bus_error*) {
    ScreenLockWatch& self = *static_cast<ScreenLockWatch*>(data);
    self.m_lockedCall = sd_bus_slot_unref(self.m_lockedCall);
    int locked = 0;
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "v", "b", &locked) < 0) locked = 0;
    self.m_logindLocked = locked != 0;
    return 0;
}

int ScreenLockWatch::OnOwnerAnswer(sd_bus_message* m, void* data, sd_bus_error*) {
    Locker& locker = *static_cast<Locker*>(data);
    locker.ownerCall = sd_bus_slot_unref(locker.ownerCall);
    const char* unique = nullptr;
    // An error (the name has no owner) leaves it to nobody.
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "s", &unique) < 0 || unique == nullptr)
        unique = "";
    locker.owner = unique;
    locker.watch->Ask(locker);
    return 0;
}

// Until a new owner answers, the session counts as not locked: a saver that
// starts meanwhile is harmless, since a lock screen stays above it, and the
// answer "locked" ends that saver at once. Taking it for locked instead
// would let any program that takes the name and stays silent hold the saver
// off for good.
void ScreenLockWatch::Ask(Locker& locker) {
    locker.active = false;
    locker.activeCall = sd_bus_slot_unref(locker.activeCall);
    // The watcher's own org.freedesktop.ScreenSaver shows its saver, no lock.
    if (locker.owner.empty() || locker.owner == m_ownUnique) return;
    CallWithoutActivation(m_session, &locker.activeCall, OnActiveAnswer, &locker, locker.owner.c_str(), locker.path,
                          locker.interface, "GetActive", "");
}

// A service that answers no GetActive (a proxy for inhibitors only) is
// taken for no locker.
int ScreenLockWatch::OnActiveAnswer(sd_bus_message* m, void* data, sd_bus_error*) {
    Locker& locker = *static_cast<Locker*>(data);
    locker.activeCall = sd_bus_slot_unref(locker.activeCall);
    int active = 0;
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "b", &active) >= 0)
        locker.active = active != 0;
    return 0;
}

void ScreenLockWatch::OwnerChanged(const std::string& name, const std::string& after) {
    for (Locker& locker : m_lockers) {
        if (name != locker.name) continue;
        // A change seen is newer than any answer still to come.
        locker.ownerCall = sd_bus_slot_unref(locker.ownerCall);
        locker.owner = after;
        Ask(locker);
    }
}

int ScreenLockWatch::OnActiveChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    ScreenLockWatch& self = *static_cast<ScreenLockWatch*>(data);
    const char* sender = sd_bus_message_get_sender(m);
    const char* interface = sd_bus_message_get_interface(m);
    int active = 0;
    if (sender == nullptr || interface == nullptr || sd_bus_message_read(m, "b", &active) < 0) return 0;
    for (Locker& locker : self.m_lockers)
        if (strcmp(interface, locker.interface) == 0 && locker.owner == sender && locker.owner != self.m_ownUnique)
            locker.active = active != 0;
    return 0;
}

// The changed properties are read again whole: LockedHint may come as a
// value or as invalidated.
int ScreenLockWatch::OnSessionChanged(sd_bus_message*, void* data, sd_bus_error*) {
    static_cast<ScreenLockWatch*>(data)->AskLogind();
    return 0;
}

std::string ScreenLockWatch::LockedBy() const {
    for (const Locker& locker : m_lockers)
        if (locker.active) return locker.name;
    return m_logindLocked ? "logind" : "";
}

}  // namespace idle

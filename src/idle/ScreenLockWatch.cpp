/*
 * Tells whether the session is locked, from two screen saver services on the session bus and
 * logind's LockedHint on the system bus. Start subscribes to their signals and asks for the
 * present state; from then on the handlers and OwnerChanged keep the flags current, and LockedBy
 * and Followed only read them. A bus that is null is left out. The handlers get a raw pointer to
 * this object, so it must not move or go while its slots live.
 */
#include "ScreenLockWatch.h"

#include <systemd/sd-login.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BusCalls.h"

namespace idle {

namespace {

const char kLogindName[] = "org.freedesktop.login1";
const char kLogindPath[] = "/org/freedesktop/login1";
const char kLogindManager[] = "org.freedesktop.login1.Manager";
const char kLogindSession[] = "org.freedesktop.login1.Session";

}  // namespace

// No reference is taken on the buses, so the caller keeps them alive. The order of m_lockers is
// the order in which LockedBy prefers them.
ScreenLockWatch::ScreenLockWatch(sd_bus* session, sd_bus* system, const std::string& ownUnique)
    : m_session(session),
      m_system(system),
      m_ownUnique(ownUnique),
      m_lockers{{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "", false},
                {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "",
                 false}} {}

ScreenLockWatch::~ScreenLockWatch() {
    // Dropping a slot ends its match, so no handler runs on a dead object. A slot that is NULL,
    // from a failed match or a missing bus, is accepted by sd_bus_slot_unref.
    for (sd_bus_slot*& slot : m_activeSlots) slot = sd_bus_slot_unref(slot);
    m_logindSlot = sd_bus_slot_unref(m_logindSlot);
}

void ScreenLockWatch::Start() {
    if (m_session != nullptr) {
        for (size_t i = 0; i < 2; ++i) {
            // NOTE: matched on the interface alone (a well-known sender cannot
            // be matched locally); the handler keeps the owner's signals only.
            const std::string rule = std::string("type='signal',interface='") + m_lockers[i].interface +
                                     "',member='ActiveChanged'";
            // The match comes before the question: a change between the two is then queued as a
            // signal instead of lost. If the match fails, the locker is still asked, here and on
            // each change of owner.
            if (sd_bus_add_match(m_session, &m_activeSlots[i], rule.c_str(), OnActiveChanged, this) < 0)
                m_activeSlots[i] = nullptr;
            m_lockers[i].owner = NameOwner(m_session, m_lockers[i].name);
            Ask(m_lockers[i]);
        }
    }
    if (m_system == nullptr) return;
    m_logindSession = FindLogindSession(m_system);
    // Without a session path logind is neither matched nor asked, and Followed leaves it out.
    if (m_logindSession.empty()) return;
    const std::string rule = "type='signal',sender='org.freedesktop.login1',path='" + m_logindSession +
                             "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'";
    if (sd_bus_add_match(m_system, &m_logindSlot, rule.c_str(), OnSessionChanged, this) < 0) m_logindSlot = nullptr;
    AskLogind();
}

// This session: the one the desktop named, else the one this process
// belongs to, else (a watcher started as a unit of the user's service
// manager belongs to none) the user's graphical session.
std::string ScreenLockWatch::FindLogindSession(sd_bus* system) {
    std::string id;
    if (const char* named = getenv("XDG_SESSION_ID")) id = named;
    char* own = nullptr;
    if (id.empty() && sd_pid_get_session(0, &own) >= 0 && own != nullptr) id = own;
    free(own);
    sd_bus_message* reply = nullptr;
    const char* path = nullptr;
    std::string session;
    // An id that logind does not know ends here with "": the user's graphical session is tried
    // only when no id was found at all.
    if (!id.empty()) {
        if (CallWithoutActivation(system, kLogindName, kLogindPath, kLogindManager, "GetSession", &reply, "s",
                                  id.c_str()) >= 0 &&
            sd_bus_message_read(reply, "o", &path) >= 0 && path != nullptr)
            session = path;
        // path points into the reply, so it has been copied to session before the reply is
        // released.
        sd_bus_message_unref(reply);
        return session;
    }
    std::string user;
    if (CallWithoutActivation(system, kLogindName, kLogindPath, kLogindManager, "GetUser", &reply, "u",
                              (uint32_t)getuid()) >= 0 &&
        sd_bus_message_read(reply, "o", &path) >= 0 && path != nullptr)
        user = path;
    reply = sd_bus_message_unref(reply);
    if (user.empty()) return "";
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const char* display = nullptr;
    // For a user without a graphical session logind answers an empty id with the path "/", so the
    // id is tested and not the path alone.
    if (sd_bus_get_property(system, kLogindName, user.c_str(), "org.freedesktop.login1.User", "Display", &error,
                            &reply, "(so)") >= 0 &&
        sd_bus_message_read(reply, "(so)", &display, &path) >= 0 && display != nullptr && *display != '\0' &&
        path != nullptr)
        session = path;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return session;
}

void ScreenLockWatch::Ask(Locker& locker) {
    // Cleared first, so that no owner, an error or a timeout all count as not locked.
    locker.active = false;
    // The watcher's own org.freedesktop.ScreenSaver shows its saver, no lock.
    if (locker.owner.empty() || locker.owner == m_ownUnique) return;
    // The call goes to the owner's unique name, so the answer comes from the same connection whose
    // signals OnActiveChanged accepts.
    sd_bus_message* reply = nullptr;
    // sd-bus stores a boolean as an int; a bool would be too small for what it writes.
    int active = 0;
    // A service that answers no GetActive (a proxy for inhibitors only) is
    // taken for no locker.
    if (CallWithoutActivation(m_session, locker.owner.c_str(), locker.path, locker.interface, "GetActive", &reply,
                              "") >= 0 &&
        sd_bus_message_read(reply, "b", &active) >= 0)
        locker.active = active != 0;
    sd_bus_message_unref(reply);
}

// A failed read counts as unlocked and replaces the earlier value.
void ScreenLockWatch::AskLogind() {
    int locked = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_get_property_trivial(m_system, kLogindName, m_logindSession.c_str(), kLogindSession, "LockedHint",
                                    &error, 'b', &locked) < 0)
        locked = 0;
    sd_bus_error_free(&error);
    m_logindLocked = locked != 0;
}

// Start adds no match for owner changes, so this has to be called for them. When after is empty,
// Ask just clears the flag: a locker that died while locked no longer counts.
void ScreenLockWatch::OwnerChanged(const std::string& name, const std::string& after) {
    for (Locker& locker : m_lockers) {
        if (name != locker.name) continue;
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
    // The sender is a unique name such as ":1.42", hence the comparison with owner and not with
    // the well-known name. One process may own both names; the interface then picks the entry to
    // change.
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

// The services go before logind: with org.gnome.ScreenSaver active and LockedHint set, the answer
// is "org.gnome.ScreenSaver". "" means nothing reports a lock.
std::string ScreenLockWatch::LockedBy() const {
    for (const Locker& locker : m_lockers)
        if (locker.active) return locker.name;
    return m_logindLocked ? "logind" : "";
}

// Lists what can report a lock, locked or not, e.g. "org.gnome.ScreenSaver, logind". The watcher's
// own service is left out, as in Ask.
std::string ScreenLockWatch::Followed() const {
    std::string names;
    for (const Locker& locker : m_lockers)
        if (!locker.owner.empty() && locker.owner != m_ownUnique) names += std::string(names.empty() ? "" : ", ") + locker.name;
    if (!m_logindSession.empty()) names += std::string(names.empty() ? "" : ", ") + "logind";
    return names;
}

}  // namespace idle

// The GNOME idle source: the compositor's idle monitor on the session bus
// (an idle watch of the timeout, then a user-active watch, which fires once,
// for the way back), through sd-bus. mutter holds its idle watches while the
// session manager publishes an idle inhibitor (InhibitedActions), but one
// taken after the watch fired, or a session manager that publishes none,
// escapes it: Inhibited() asks the session manager itself. The screen-blank
// delay is the desktop's GSettings key, read through GIO.
#include <gio/gio.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "sources/IdleSource.h"

namespace idle {
namespace {

const char kMonitorName[] = "org.gnome.Mutter.IdleMonitor";
const char kMonitorPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
const char kMonitorInterface[] = "org.gnome.Mutter.IdleMonitor";

const char kSessionName[] = "org.gnome.SessionManager";
const char kSessionPath[] = "/org/gnome/SessionManager";
const char kSessionInterface[] = "org.gnome.SessionManager";
const uint32_t kInhibitIdle = 8;
// The session manager answers at once; a call unanswered this long ends
// with an error reply.
const uint64_t kInhibitCallUsec = 2 * 1000 * 1000;
const uint64_t kAnswerGraceMs = 80;

const char kSessionSchema[] = "org.gnome.desktop.session";
const char kIdleDelayKey[] = "idle-delay";

uint64_t MonotonicUsec() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

class GnomeIdle : public IdleSource {
public:
    GnomeIdle(unsigned seconds, IdleEvents& events) : m_seconds(seconds), m_events(events) {}
    ~GnomeIdle() override {
        sd_bus_slot_unref(m_ownerSlot);
        sd_bus_slot_unref(m_firedSlot);
        sd_bus_slot_unref(m_activeCall);
        sd_bus_slot_unref(m_inhibitCall);
        // NOTE: the monitor drops a client's watches when it leaves the bus.
        sd_bus_flush_close_unref(m_bus);
    }

    bool connect(std::string* why);

    const char* Name() const override { return kMonitorName; }
    int Descriptor() override { return m_bus != nullptr ? sd_bus_get_fd(m_bus) : -1; }
    int PrepareWait() override;
    bool Dispatch() override;
    bool Inhibited() override;
    bool Asking() override { return AwaitingAnswer(MonotonicUsec() / 1000u); }
    unsigned BlankDelaySeconds() override;

private:
    static int OnWatchFired(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnActiveWatchAdded(sd_bus_message* m, void* self, sd_bus_error*);
    static int OnInhibitedAnswer(sd_bus_message* m, void* self, sd_bus_error*);
    void addActiveWatch();
    bool AwaitingAnswer(uint64_t nowMs) const;
    void AskInhibited();

    unsigned m_seconds;
    IdleEvents& m_events;
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_firedSlot = nullptr;
    sd_bus_slot* m_ownerSlot = nullptr;
    sd_bus_slot* m_activeCall = nullptr;  // the user-active watch being added
    uint32_t m_idleWatch = 0;
    uint32_t m_activeWatch = 0;
    bool m_gone = false;
    sd_bus_slot* m_inhibitCall = nullptr;  // IsInhibited, while asked
    uint64_t m_inhibitAskedMs = 0;         // MonotonicUsec / 1000
    bool m_inhibited = false;
};

bool GnomeIdle::connect(std::string* why) {
    // sd_bus_open_user takes DBUS_SESSION_BUS_ADDRESS, else the bus socket
    // in XDG_RUNTIME_DIR.
    if (sd_bus_open_user(&m_bus) < 0) {
        m_bus = nullptr;
        *why = "no session bus";
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* owner = nullptr;
    int r = sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", &error, &reply, "s", kMonitorName);
    if (r >= 0) r = sd_bus_message_read(reply, "s", &owner);
    const bool busAnswered = r >= 0 || sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    sd_bus_error_free(&error);
    if (r < 0) {
        sd_bus_message_unref(reply);
        *why = busAnswered ? std::string("nobody owns ") + kMonitorName + " on the session bus"
                           : "no session bus";
        return false;
    }
    // Signals are matched on the monitor's unique name: a well-known name
    // cannot be matched locally, and a new owner would not know our watches.
    r = sd_bus_match_signal(m_bus, &m_firedSlot, owner, kMonitorPath, kMonitorInterface, "WatchFired",
                            OnWatchFired, this);
    sd_bus_message_unref(reply);
    if (r >= 0)
        r = sd_bus_add_match(m_bus, &m_ownerSlot,
                             "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                             "member='NameOwnerChanged',arg0='org.gnome.Mutter.IdleMonitor'",
                             OnOwnerChanged, this);
    if (r < 0) {
        *why = "the session bus refused a signal match";
        return false;
    }
    reply = nullptr;
    r = sd_bus_call_method(m_bus, kMonitorName, kMonitorPath, kMonitorInterface, "AddIdleWatch", &error, &reply,
                           "t", (uint64_t)m_seconds * 1000u);
    if (r >= 0) r = sd_bus_message_read(reply, "u", &m_idleWatch);
    sd_bus_message_unref(reply);
    if (r < 0) {
        *why = std::string(kMonitorName) + " refused an idle watch" +
               (error.message != nullptr ? std::string(" (") + error.message + ")" : std::string());
        sd_bus_error_free(&error);
        return false;
    }
    return true;
}

int GnomeIdle::PrepareWait() {
    if (m_bus == nullptr) return -1;
    sd_bus_flush(m_bus);
    const uint64_t now = MonotonicUsec();
    // The grace's end changes Inhibited()'s answer with no message coming.
    if (AwaitingAnswer(now / 1000u)) return (int)(m_inhibitAskedMs + kAnswerGraceMs - now / 1000u);
    uint64_t until = 0;
    if (sd_bus_get_timeout(m_bus, &until) <= 0 || until == UINT64_MAX) return -1;
    if (until <= now) return 0;
    const uint64_t ms = (until - now + 999) / 1000;
    return ms > INT32_MAX ? INT32_MAX : (int)ms;
}

bool GnomeIdle::Dispatch() {
    if (m_bus == nullptr || m_gone) return false;
    for (;;) {
        const int r = sd_bus_process(m_bus, nullptr);
        if (r < 0) return false;  // the connection is closed
        if (m_gone) return false;
        if (r == 0) return true;
    }
}

int GnomeIdle::OnWatchFired(sd_bus_message* m, void* data, sd_bus_error*) {
    GnomeIdle& self = *static_cast<GnomeIdle*>(data);
    uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) < 0 || id == 0) return 0;
    if (id == self.m_idleWatch) {
        self.m_events.Idled();
        self.addActiveWatch();
    } else if (id == self.m_activeWatch) {
        // The monitor removes a user-active watch once it has fired.
        self.m_activeWatch = 0;
        self.m_events.Resumed();
    }
    return 0;
}

// The monitor left the bus (the compositor ended): its watches went with it.
int GnomeIdle::OnOwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    GnomeIdle& self = *static_cast<GnomeIdle*>(data);
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return 0;
    if (name != nullptr && std::string(name) == kMonitorName && (after == nullptr || after[0] == '\0'))
        self.m_gone = true;
    return 0;
}

// Asked without waiting for the answer: a touch before the reply arrives is
// reported by the watch all the same, since the monitor's signals follow its
// reply in order.
void GnomeIdle::addActiveWatch() {
    if (m_activeWatch != 0 || m_activeCall != nullptr) return;
    if (sd_bus_call_method_async(m_bus, &m_activeCall, kMonitorName, kMonitorPath, kMonitorInterface,
                                 "AddUserActiveWatch", OnActiveWatchAdded, this, "") < 0)
        m_activeCall = nullptr;
}

int GnomeIdle::OnActiveWatchAdded(sd_bus_message* m, void* data, sd_bus_error*) {
    GnomeIdle& self = *static_cast<GnomeIdle*>(data);
    self.m_activeCall = sd_bus_slot_unref(self.m_activeCall);
    uint32_t id = 0;
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "u", &id) >= 0) self.m_activeWatch = id;
    return 0;
}

// Asked without waiting, once a second at most while the watcher wants to
// know; the last answer stands meanwhile. A session manager that answers at
// once is heard within the short grace each question has (Asking()). No
// session manager on the bus, or one that does not answer, holds nothing
// off: a silent one must not keep the saver off for good.
bool GnomeIdle::Inhibited() {
    if (m_bus == nullptr) return false;
    const uint64_t now = MonotonicUsec() / 1000u;
    if (m_inhibitCall == nullptr && (m_inhibitAskedMs == 0 || now - m_inhibitAskedMs >= 1000)) {
        m_inhibitAskedMs = now;
        AskInhibited();
    }
    return m_inhibited;
}

bool GnomeIdle::AwaitingAnswer(uint64_t nowMs) const {
    return m_inhibitCall != nullptr && nowMs - m_inhibitAskedMs < kAnswerGraceMs;
}

void GnomeIdle::AskInhibited() {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(m_bus, &call, kSessionName, kSessionPath, kSessionInterface,
                                           "IsInhibited");
    // NOTE: no service activation: a session without a session manager
    // must not start one.
    if (r >= 0) r = sd_bus_message_set_auto_start(call, 0);
    if (r >= 0) r = sd_bus_message_append(call, "u", kInhibitIdle);
    if (r >= 0) r = sd_bus_call_async(m_bus, &m_inhibitCall, call, OnInhibitedAnswer, this, kInhibitCallUsec);
    if (r < 0) m_inhibitCall = nullptr;
    sd_bus_message_unref(call);
}

int GnomeIdle::OnInhibitedAnswer(sd_bus_message* m, void* data, sd_bus_error*) {
    GnomeIdle& self = *static_cast<GnomeIdle*>(data);
    self.m_inhibitCall = sd_bus_slot_unref(self.m_inhibitCall);
    int inhibited = 0;
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "b", &inhibited) < 0) inhibited = 0;
    self.m_inhibited = inhibited != 0;
    return 0;
}

// GNOME's own blank delay, read from its settings schema when it is
// installed (without one, g_settings_new would abort the program).
unsigned GnomeIdle::BlankDelaySeconds() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return 0;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSessionSchema, TRUE);
    if (schema == nullptr) return 0;
    unsigned seconds = 0;
    if (g_settings_schema_has_key(schema, kIdleDelayKey)) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kIdleDelayKey);
        const bool isUint = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_UINT32);
        g_settings_schema_key_unref(key);
        if (isUint) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            seconds = g_settings_get_uint(settings, kIdleDelayKey);
            g_object_unref(settings);
        }
    }
    g_settings_schema_unref(schema);
    return seconds;
}

}  // namespace

std::unique_ptr<IdleSource> ConnectGnomeIdle(unsigned seconds, IdleEvents& events, std::string* why) {
    auto source = std::make_unique<GnomeIdle>(seconds, events);
    if (!source->connect(why)) return nullptr;
    return source;
}

}  // namespace idle

// The Wayland source: ext-idle-notify-v1's get_idle_notification (the
// variant that respects the compositor's idle inhibitors, so a playing
// video holds the saver off), else KDE's older org_kde_kwin_idle (Debian
// 12's sway 1.7 offers only that one; the compositor pauses it while an
// inhibitor is active).
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "sources/IdleSource.h"
#include "WaylandPump.h"

namespace idle {

namespace {

// Turns the compositor's idle events into IdleEvents calls. Open() collects the globals and
// requests one notification; from then on Dispatch() reads the socket, and libwayland calls the
// static listeners, which reach the object through their data pointer. That pointer is `this`, so
// the object must stay at one address while its proxies live. It owns the display from
// construction on.
class WaylandIdle : public IdleSource {
public:
    WaylandIdle(wl_display* display, IdleEvents& events) : m_display(display), m_events(events) {}
    // Open() can fail at any step, hence the null checks. The notification goes before the
    // notifier that made it, and the connection closes last because every proxy belongs to it.
    ~WaylandIdle() override {
        if (m_notification != nullptr) ext_idle_notification_v1_destroy(m_notification);
        if (m_notifier != nullptr) ext_idle_notifier_v1_destroy(m_notifier);
        if (m_kdeTimeout != nullptr) org_kde_kwin_idle_timeout_release(m_kdeTimeout);
        if (m_kdeIdle != nullptr) org_kde_kwin_idle_destroy(m_kdeIdle);
        if (m_seat != nullptr) wl_seat_destroy(m_seat);
        if (m_registry != nullptr) wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }

    // Binds the globals and asks for the notification; false with why.
    bool Open(unsigned seconds, std::string* why) {
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &kRegistryListener, this);
        // The registry announces its globals as events, so nothing is bound until this round trip
        // has run Global() for each of them. The checks below rely on that.
        if (wl_display_roundtrip(m_display) < 0) {
            *why = "the compositor closed the connection";
            return false;
        }
        if (m_seat == nullptr) {
            *why = "the compositor offers no seat";
            return false;
        }
        // Both protocols take milliseconds: a timeout of 300 seconds is sent as 300000.
        const uint32_t ms = seconds * 1000u;
        // When the compositor offers both protocols, the KDE one stays bound but unused, so only
        // one notification reports and no change arrives twice.
        if (m_notifier != nullptr) {
            m_notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, ms, m_seat);
            ext_idle_notification_v1_add_listener(m_notification, &kNotificationListener, this);
        } else if (m_kdeIdle != nullptr) {
            m_kdeTimeout = org_kde_kwin_idle_get_idle_timeout(m_kdeIdle, m_seat, ms);
            org_kde_kwin_idle_timeout_add_listener(m_kdeTimeout, &kKdeTimeoutListener, this);
        } else {
            *why = "the compositor offers neither ext-idle-notify-v1 nor org_kde_kwin_idle";
            return false;
        }
        // Sends the request and waits until the compositor has handled it, so a protocol error
        // shows up here, where the caller can still try another source, and not in the first
        // Dispatch().
        if (wl_display_roundtrip(m_display) < 0) {
            *why = "the compositor refused the idle notification";
            return false;
        }
        return true;
    }

    // Tests the same pointer as the choice in Open(), so the answer is meaningful only after
    // Open() has succeeded.
    const char* Name() const override { return m_notifier != nullptr ? "ext-idle-notify-v1" : "org_kde_kwin_idle"; }
    int Descriptor() override { return wl_display_get_fd(m_display); }

    int PrepareWait() override {
        // A full socket is flushed on the next round; the events still come.
        wl_display_flush(m_display);
        // The compositor measures the idle time and sends an event on each change, so no timer is
        // needed here.
        return -1;
    }

    // NOTE: every event read is dispatched here, so none waits unseen in
    // the queue while the watcher polls the socket.
    bool Dispatch() override {
        // A display error is permanent in libwayland: once set, the connection cannot be used
        // again, which is what a false result tells the watcher.
        return common::ReadAndDispatch(m_display) && wl_display_get_error(m_display) == 0;
    }

private:
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<WaylandIdle*>(data);
        // Only the first seat announced is kept, so input on a further seat is not watched. A
        // second seat falls through to the other comparisons and matches none.
        if (strcmp(interface, wl_seat_interface.name) == 0 && self->m_seat == nullptr)
            self->m_seat = common::Bind<wl_seat>(registry, name, &wl_seat_interface, version, 1);
        else if (strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
            self->m_notifier =
                common::Bind<ext_idle_notifier_v1>(registry, name, &ext_idle_notifier_v1_interface, version, 1);
        else if (strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
            self->m_kdeIdle = common::Bind<org_kde_kwin_idle>(registry, name, &org_kde_kwin_idle_interface, version, 1);
    }
    // Has nothing to do but must exist: libwayland aborts when an event arrives for a null
    // listener entry.
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    // libwayland keeps the pointer to a listener table, not a copy, so the tables are static and
    // outlive the proxies.
    static constexpr wl_registry_listener kRegistryListener = {.global = Global, .global_remove = GlobalRemove};

    static void Idled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdle*>(data)->m_events.Idled(); }
    static void Resumed(void* data, ext_idle_notification_v1*) {
        static_cast<WaylandIdle*>(data)->m_events.Resumed();
    }
    static constexpr ext_idle_notification_v1_listener kNotificationListener = {.idled = Idled, .resumed = Resumed};

    // The KDE events end in the same two calls as the ext ones, so the watcher cannot tell which
    // protocol is in use.
    static void KdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdle*>(data)->m_events.Idled(); }
    static void KdeResumed(void* data, org_kde_kwin_idle_timeout*) {
        static_cast<WaylandIdle*>(data)->m_events.Resumed();
    }
    static constexpr org_kde_kwin_idle_timeout_listener kKdeTimeoutListener = {.idle = KdeIdle, .resumed = KdeResumed};

    wl_display* m_display;
    // Not owned: it must outlive this object, since any dispatch may call it.
    IdleEvents& m_events;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
    org_kde_kwin_idle* m_kdeIdle = nullptr;
    org_kde_kwin_idle_timeout* m_kdeTimeout = nullptr;
};

}  // namespace

std::unique_ptr<IdleSource> ConnectWaylandIdle(unsigned seconds, IdleEvents& events, std::string* why) {
    const char* name = getenv("WAYLAND_DISPLAY");
    // Checked first because wl_display_connect(nullptr) would otherwise fall back to the default
    // socket name, wayland-0.
    if (name == nullptr || *name == '\0') {
        *why = "WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        *why = std::string("cannot connect to ") + name + ": " + strerror(errno);
        return nullptr;
    }
    // The source owns the display from here, so a failed Open() disconnects it when the pointer
    // goes out of scope.
    auto source = std::make_unique<WaylandIdle>(display, events);
    if (!source->Open(seconds, why)) return nullptr;
    return source;
}

}  // namespace idle

// A stand-in for the desktop's session manager on a test's session bus: it
// owns org.gnome.SessionManager and keeps what a real one keeps of
// inhibitors (Inhibit, Uninhibit, IsInhibited), nothing else. The real one
// cannot run headless beside the compositor. Unlike the real one, it keeps an
// inhibitor after its caller leaves the bus, so a test can register one with
// a short-lived call. Prints one line once it owns the name, and runs until
// it is killed. With --inhibited-actions it also publishes the inhibitors'
// union (InhibitedActions, with change signals) as the real one does: the
// compositor's idle monitor follows it; without, only a client that asks
// IsInhibited learns of an inhibitor. With --silent it never answers
// IsInhibited, as a session manager that hangs.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

std::map<uint32_t, uint32_t> g_inhibitors;  // cookie -> flags
uint32_t g_nextCookie = 1;
const char kPath[] = "/org/gnome/SessionManager";
const char kInterface[] = "org.gnome.SessionManager";

uint32_t InhibitedActions() {
    uint32_t actions = 0;
    for (const auto& cookieFlags : g_inhibitors) actions |= cookieFlags.second;
    return actions;
}

void ActionsChanged(sd_bus_message* m) {
    sd_bus_emit_properties_changed(sd_bus_message_get_bus(m), kPath, kInterface, "InhibitedActions", nullptr);
}

int Inhibit(sd_bus_message* m, void*, sd_bus_error*) {
    const char *app = nullptr, *reason = nullptr;
    uint32_t xid = 0, flags = 0;
    const int r = sd_bus_message_read(m, "susu", &app, &xid, &reason, &flags);
    if (r < 0) return r;
    const uint32_t cookie = g_nextCookie++;
    g_inhibitors[cookie] = flags;
    ActionsChanged(m);
    return sd_bus_reply_method_return(m, "u", cookie);
}

int Uninhibit(sd_bus_message* m, void*, sd_bus_error* error) {
    uint32_t cookie = 0;
    const int r = sd_bus_message_read(m, "u", &cookie);
    if (r < 0) return r;
    if (g_inhibitors.erase(cookie) == 0)
        return sd_bus_error_set(error, "org.gnome.SessionManager.NotFound", "no such inhibitor");
    ActionsChanged(m);
    return sd_bus_reply_method_return(m, "");
}

bool g_silent = false;

int IsInhibited(sd_bus_message* m, void*, sd_bus_error*) {
    if (g_silent) return 1;  // taken, never answered
    uint32_t flags = 0;
    const int r = sd_bus_message_read(m, "u", &flags);
    if (r < 0) return r;
    return sd_bus_reply_method_return(m, "b", (InhibitedActions() & flags) != 0 ? 1 : 0);
}

int GetInhibitedActions(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                        sd_bus_error*) {
    return sd_bus_message_append(reply, "u", InhibitedActions());
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "susu", "u", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Uninhibit", "u", "", Uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("IsInhibited", "u", "b", IsInhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kActionsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("InhibitedActions", "u", GetInhibitedActions, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
    bool publishActions = false;
    for (int i = 1; i < argc; ++i) {
        publishActions = publishActions || strcmp(argv[i], "--inhibited-actions") == 0;
        g_silent = g_silent || strcmp(argv[i], "--silent") == 0;
    }
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r >= 0) r = sd_bus_add_object_vtable(bus, nullptr, kPath, kInterface, kVtable, nullptr);
    // NOTE: sd-bus joins the two tables of one interface into one.
    if (r >= 0 && publishActions)
        r = sd_bus_add_object_vtable(bus, nullptr, kPath, kInterface, kActionsVtable, nullptr);
    if (r >= 0) r = sd_bus_request_name(bus, kInterface, 0);
    if (r < 0) {
        fprintf(stderr, "session_manager_standin: cannot serve org.gnome.SessionManager (error %d)\n", -r);
        return 1;
    }
    printf("owns org.gnome.SessionManager\n");
    fflush(stdout);
    for (;;) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return 0;  // the bus is gone
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 0;
    }
}

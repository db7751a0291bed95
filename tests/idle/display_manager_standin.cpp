// A stand-in for GNOME's display manager on a test's system bus: it owns
// org.gnome.DisplayManager with the Manager object the shell asks before it
// offers its lock screen (its Version) and the call with which the shell
// registers its session. Prints "ready" once it owns the name, and runs
// until it is killed.
#include <systemd/sd-bus.h>

#include <cstdio>

namespace {

const char kName[] = "org.gnome.DisplayManager";
const char kPath[] = "/org/gnome/DisplayManager/Manager";
const char kInterface[] = "org.gnome.DisplayManager.Manager";

int GetVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // The shell locks only under a display manager of 3.5.91 or later.
    return sd_bus_message_append(reply, "s", "43.0");
}

int RegisterSession(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "s", GetVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("RegisterSession", "a{sv}", "", RegisterSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

int main() {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r >= 0) r = sd_bus_add_object_vtable(bus, nullptr, kPath, kInterface, kVtable, nullptr);
    if (r >= 0) r = sd_bus_request_name(bus, kName, 0);
    if (r < 0) {
        fprintf(stderr, "display_manager_standin: cannot serve %s (error %d)\n", kName, -r);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return 0;  // the bus is gone
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 0;
    }
}

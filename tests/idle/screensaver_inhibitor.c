/* An application that keeps the screen on the way video players do: one
 * org.freedesktop.ScreenSaver.Inhibit on the session bus, then it runs until
 * it is killed, never calling UnInhibit. Prints "inhibited COOKIE" once the
 * call was answered. With --policy-agent it asks Plasma's power management
 * directly (AddInhibition of "change screen settings"), as Plasma's own
 * org.freedesktop.ScreenSaver and its portal do for an application. */
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <systemd/sd-bus.h>

int main(int argc, char** argv) {
    const int policyAgent = argc > 1 && strcmp(argv[1], "--policy-agent") == 0;
    sd_bus* bus = NULL;
    sd_bus_message* reply = NULL;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t cookie = 0;
    int r = sd_bus_open_user(&bus);
    if (r >= 0 && policyAgent)
        r = sd_bus_call_method(bus, "org.kde.Solid.PowerManagement.PolicyAgent",
                               "/org/kde/Solid/PowerManagement/PolicyAgent",
                               "org.kde.Solid.PowerManagement.PolicyAgent", "AddInhibition", &error, &reply, "uss",
                               (uint32_t)4, "velomire-test", "playing a video");
    else if (r >= 0)
        r = sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss", "velomire-test",
                               "playing a video");
    if (r >= 0) r = sd_bus_message_read(reply, "u", &cookie);
    if (r < 0) {
        fprintf(stderr, "screensaver_inhibitor: the inhibit failed: %s\n", error.message ? error.message : "no bus");
        return 1;
    }
    printf("inhibited %u\n", cookie);
    fflush(stdout);
    for (;;) {
        r = sd_bus_process(bus, NULL);
        if (r < 0) return 0; /* the bus is gone */
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 0;
    }
}

/* An application that keeps the screen on the way video players do: one
 * org.freedesktop.ScreenSaver.Inhibit on the session bus, then it runs until
 * it is killed, never calling UnInhibit. Prints "inhibited COOKIE" once the
 * call was answered. */
#include <stdio.h>
#include <stdint.h>
#include <systemd/sd-bus.h>

int main(void) {
    sd_bus* bus = NULL;
    sd_bus_message* reply = NULL;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t cookie = 0;
    int r = sd_bus_open_user(&bus);
    if (r >= 0)
        r = sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss", "velomire-test",
                               "playing a video");
    if (r >= 0) r = sd_bus_message_read(reply, "u", &cookie);
    if (r < 0) {
        fprintf(stderr, "screensaver_inhibitor: Inhibit failed: %s\n", error.message ? error.message : "no bus");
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

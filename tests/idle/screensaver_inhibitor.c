/* An application that keeps the screen on the way video players do: one
 * org.freedesktop.ScreenSaver.Inhibit on the session bus, then it runs until
 * it is killed, never calling UnInhibit. Prints "inhibited COOKIE" once the
 * call was answered. With --policy-agent it asks Plasma's power management
 * directly (AddInhibition of "change screen settings"), as Plasma's own
 * org.freedesktop.ScreenSaver and its portal do for an application.
 * --flood BIG SMALL BYTES: BIG inhibits whose application and reason are
 * BYTES long each, then SMALL short ones; prints "granted G refused R" once
 * all were answered, and holds them until it is killed. */
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>

static int Inhibit(sd_bus* bus, const char* application, const char* reason, sd_bus_error* error, uint32_t* cookie) {
    sd_bus_message* reply = NULL;
    int r = sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "Inhibit", error, &reply, "ss", application, reason);
    if (r >= 0) r = sd_bus_message_read(reply, "u", cookie);
    sd_bus_message_unref(reply);
    return r;
}

/* Every answer counted: a cookie, or the refusal a cap gives. */
static int Flood(sd_bus* bus, long big, long small, long bytes) {
    char* huge = malloc((size_t)bytes + 1);
    long granted = 0, refused = 0;
    if (huge == NULL) return 1;
    memset(huge, 'v', (size_t)bytes);
    huge[bytes] = '\0';
    for (long i = 0; i < big + small; ++i) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        uint32_t cookie = 0;
        const char* text = i < big ? huge : "short";
        if (Inhibit(bus, text, text, &error, &cookie) >= 0)
            ++granted;
        else if (sd_bus_error_has_name(&error, SD_BUS_ERROR_LIMITS_EXCEEDED))
            ++refused;
        else {
            fprintf(stderr, "screensaver_inhibitor: inhibit %ld failed: %s\n", i, error.message ? error.message : "");
            return 1;
        }
        sd_bus_error_free(&error);
    }
    free(huge);
    printf("granted %ld refused %ld\n", granted, refused);
    return 0;
}

int main(int argc, char** argv) {
    const int policyAgent = argc > 1 && strcmp(argv[1], "--policy-agent") == 0;
    const int flood = argc == 5 && strcmp(argv[1], "--flood") == 0;
    sd_bus* bus = NULL;
    sd_bus_message* reply = NULL;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t cookie = 0;
    int r = sd_bus_open_user(&bus);
    if (r >= 0 && flood) {
        if (Flood(bus, atol(argv[2]), atol(argv[3]), atol(argv[4])) != 0) return 1;
    } else if (r >= 0 && policyAgent) {
        r = sd_bus_call_method(bus, "org.kde.Solid.PowerManagement.PolicyAgent",
                               "/org/kde/Solid/PowerManagement/PolicyAgent",
                               "org.kde.Solid.PowerManagement.PolicyAgent", "AddInhibition", &error, &reply, "uss",
                               (uint32_t)4, "velomire-test", "playing a video");
        if (r >= 0) r = sd_bus_message_read(reply, "u", &cookie);
    } else if (r >= 0) {
        r = Inhibit(bus, "velomire-test", "playing a video", &error, &cookie);
    }
    if (r < 0) {
        fprintf(stderr, "screensaver_inhibitor: the inhibit failed: %s\n", error.message ? error.message : "no bus");
        return 1;
    }
    if (!flood) printf("inhibited %u\n", cookie);
    fflush(stdout);
    for (;;) {
        r = sd_bus_process(bus, NULL);
        if (r < 0) return 0; /* the bus is gone */
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 0;
    }
}

// Pictures of GNOME Shell's screen for a test to look at: PREFIX-N.png from
// N = 1 on, one after the other as fast as the shell makes them (each of its
// next frame), COUNT of them or until killed, with "took N at T ms" (from
// the start) printed once each is written. The shell's Screenshot call
// answers only callers that own one of the names it trusts, so this owns
// org.gnome.Screenshot on the session bus first.
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Fail(const char* step, int r, const sd_bus_error& error) {
    fprintf(stderr, "shell_pictures: %s failed: %s\n", step, error.message != nullptr ? error.message : strerror(-r));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: shell_pictures PREFIX [COUNT]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const long count = argc > 2 ? atol(argv[2]) : 0;
    sd_bus* bus = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_open_user(&bus);
    if (r < 0) return Fail("connecting to the session bus", r, error);
    r = sd_bus_request_name(bus, "org.gnome.Screenshot", 0);
    if (r < 0) return Fail("owning org.gnome.Screenshot", r, error);
    const auto start = std::chrono::steady_clock::now();
    for (long taken = 1; count == 0 || taken <= count; ++taken) {
        const std::string file = prefix + "-" + std::to_string(taken) + ".png";
        sd_bus_message* reply = nullptr;
        r = sd_bus_call_method(bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                               "org.gnome.Shell.Screenshot", "Screenshot", &error, &reply, "bbs", 0, 0,
                               file.c_str());
        int success = 0;
        if (r >= 0) r = sd_bus_message_read(reply, "b", &success);
        sd_bus_message_unref(reply);
        if (r < 0) return Fail("Screenshot", r, error);
        if (!success) {
            fprintf(stderr, "shell_pictures: the shell did not write %s\n", file.c_str());
            return 1;
        }
        const auto ms = std::chrono::steady_clock::now() - start;
        printf("took %ld at %lld ms\n", taken,
               (long long)std::chrono::duration_cast<std::chrono::milliseconds>(ms).count());
        fflush(stdout);
    }
    return 0;
}

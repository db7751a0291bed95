// A keyboard and a pointer on headless mutter's seat, through its
// remote-desktop API on the session bus: the session (and so the devices)
// lasts while this runs, as a real keyboard stays plugged in; each SIGUSR1
// presses and releases one key (evdev code 30, "a"), which the compositor's
// idle monitor and the focused window both see, and each SIGUSR2 queued with
// a value moves the pointer: its low 16 bits, signed, are the pixels right,
// its high 16 bits the pixels down. Prints "ready" once the
// keyboard exists, "pressed N" after each key and "moved N" after each move.
// The session's calls must come from the connection that made it.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

const char kName[] = "org.gnome.Mutter.RemoteDesktop";
const char kSessionInterface[] = "org.gnome.Mutter.RemoteDesktop.Session";
const unsigned kKeycode = 30;

int Fail(const char* step, int r, const sd_bus_error& error) {
    fprintf(stderr, "mutter_keyboard: %s failed: %s\n", step,
            error.message != nullptr ? error.message : strerror(-r));
    return 1;
}

}  // namespace

int main() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int press = signalfd(-1, &signals, SFD_CLOEXEC);

    sd_bus* bus = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* session = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) return Fail("connecting to the session bus", r, error);
    r = sd_bus_call_method(bus, kName, "/org/gnome/Mutter/RemoteDesktop", kName, "CreateSession", &error, &reply,
                           "");
    if (r >= 0) r = sd_bus_message_read(reply, "o", &session);
    if (r < 0) return Fail("CreateSession", r, error);
    r = sd_bus_call_method(bus, kName, session, kSessionInterface, "Start", &error, nullptr, "");
    if (r < 0) return Fail("Start", r, error);
    printf("ready\n");
    fflush(stdout);

    for (int pressed = 1, moved = 1;;) {
        for (;;) {
            while ((r = sd_bus_process(bus, nullptr)) > 0) {}
            if (r < 0) return 0;  // the bus is gone
            sd_bus_flush(bus);
            pollfd fds[2] = {{press, POLLIN, 0}, {sd_bus_get_fd(bus), POLLIN, 0}};
            poll(fds, 2, -1);
            if (fds[0].revents & POLLIN) break;
        }
        signalfd_siginfo info;
        if (read(press, &info, sizeof info) != (ssize_t)sizeof info) continue;
        if (info.ssi_signo == SIGUSR2) {
            r = sd_bus_call_method(bus, kName, session, kSessionInterface, "NotifyPointerMotionRelative", &error,
                                   nullptr, "dd", (double)(int16_t)(info.ssi_int & 0xFFFF),
                                   (double)(int16_t)((uint32_t)info.ssi_int >> 16));
            if (r < 0) return Fail("NotifyPointerMotionRelative", r, error);
            printf("moved %d\n", moved++);
            fflush(stdout);
            continue;
        }
        for (int down : {1, 0}) {
            r = sd_bus_call_method(bus, kName, session, kSessionInterface, "NotifyKeyboardKeycode", &error,
                                   nullptr, "ub", kKeycode, down);
            if (r < 0) return Fail("NotifyKeyboardKeycode", r, error);
        }
        printf("pressed %d\n", pressed++);
        fflush(stdout);
    }
}

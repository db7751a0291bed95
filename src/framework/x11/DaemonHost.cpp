// Running inside a screen-saver daemon's window: the daemon owns the screen
// and the input, ends the run with a signal, and resizes its window when the
// screen changes. This file watches that window and those signals for the
// queue (Queue.cpp), which turns them into the quit message or a fresh start.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "X11Internal.h"

namespace x11 {

namespace {

// The daemon's window must have kept its new size this long before the run
// starts afresh: a settings dialog being dragged resizes it many times a second.
const auto kResizeSettle = std::chrono::milliseconds(150);

volatile sig_atomic_t g_stopRequested = 0;
bool g_stopPosted = false;
int g_wakePipe[2] = {-1, -1};  // the signal handler wakes the queue's wait through it

Window g_host = 0;
int g_hostWidth = 0, g_hostHeight = 0;  // the size the drawing was set up for
bool g_restartPending = false;
Clock::time_point g_restartDue;
char** g_argv = nullptr;

void OnStopSignal(int) {
    const int savedErrno = errno;
    g_stopRequested = 1;
    if (g_wakePipe[1] >= 0) {
        const char byte = 0;
        ssize_t written = write(g_wakePipe[1], &byte, 1);
        (void)written;  // a full pipe already wakes the wait
    }
    errno = savedErrno;
}

void DrainWakePipe() {
    char bytes[64];
    while (g_wakePipe[0] >= 0 && read(g_wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// NOTE: the drawing's viewport and projection are fixed when its first frame
// is set up (the program draws that way on every platform), so a new size is
// met by starting the same program afresh, with the same arguments and
// environment, in the same process: the daemon keeps the process id it
// signals, and the new image creates its window at the new size. The server
// destroys the old window when the old connection closes at exec.
void StartAfresh() {
    fflush(stdout);
    fflush(stderr);
    State& s = S();
    if (s.dpy != nullptr) fcntl(ConnectionNumber(s.dpy), F_SETFD, FD_CLOEXEC);
    // The program's own path, not /proc/self/exe: the process's name (ps,
    // pkill) comes from the file name it was started from.
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        // An upgrade replaced the file: its new version is the one to start.
        const char kDeleted[] = " (deleted)";
        const size_t len = strlen(path), tail = sizeof kDeleted - 1;
        if (len > tail && strcmp(path + len - tail, kDeleted) == 0) path[len - tail] = '\0';
        execv(path, g_argv);
    }
    fprintf(stderr, "cannot start afresh at the new size: %s\n", strerror(errno));
    g_hostWidth = 0;  // keep drawing at the old size; a later resize tries again
    g_hostHeight = 0;
}

}  // namespace

void InstallStopSignals() {
    if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wakePipe[0] = g_wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool EnterDaemonWindow(Window host, char** argv) {
    State& s = S();
    if (EnsureDisplay() == nullptr) return false;
    s.inDaemonWindow = true;
    g_argv = argv;
    ErrorTrap trap;
    // Other clients' selections on the window are their own; this adds ours.
    // NOTE: selected before the size is read: a daemon may resize its window
    // just after starting the module, and a change between the two requests
    // would otherwise leave the drawing at the old size with no event to say so.
    XSelectInput(s.dpy, host, StructureNotifyMask);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(s.dpy, host, &attrs) == 0 || trap.failed()) return true;  // creation will fail
    g_host = host;
    g_hostWidth = attrs.width;
    g_hostHeight = attrs.height;
    return true;
}

bool HandleDaemonHostEvent(const XEvent& ev) {
    if (g_host == 0 || ev.type != ConfigureNotify || ev.xconfigure.window != g_host) return false;
    const bool changed = ev.xconfigure.width != g_hostWidth || ev.xconfigure.height != g_hostHeight;
    g_restartPending = changed;  // back to the old size before it settled: nothing to do
    if (changed) g_restartDue = Clock::now() + kResizeSettle;
    return true;
}

int DaemonWakeFd() { return S().inDaemonWindow ? g_wakePipe[0] : -1; }

bool DaemonDeadline(Clock::time_point* due) {
    if (!g_restartPending) return false;
    *due = g_restartDue;
    return true;
}

void ServiceDaemonHost() {
    if (g_stopRequested && !g_stopPosted) {
        g_stopPosted = true;
        DrainWakePipe();
        PostQuitMessage(0);
    }
    if (g_restartPending && !g_stopRequested && Clock::now() >= g_restartDue) {
        g_restartPending = false;
        StartAfresh();
    }
}

}  // namespace x11

// Running inside a screen-saver daemon's window: the daemon owns the screen
// and the input, ends the run with a signal (the layer's stop signals), and
// resizes its window when the screen changes. This file watches that window
// as one of the queue's wait sources, and starts afresh at a new size.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DaemonEntry.h"
#include "StopSignals.h"
#include "X11Internal.h"

namespace x11 {

namespace {

// The daemon's window must have kept its new size this long before the run
// starts afresh: a settings dialog being dragged resizes it many times a second.
const auto kResizeSettle = std::chrono::milliseconds(150);

// The descriptors above 2 open now (those of /proc/self/fd, less the one
// that reads it).
std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    while (dirent* entry = readdir(dir)) {
        const int fd = atoi(entry->d_name);
        if (fd > 2 && fd != dirfd(dir)) fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

// NOTE: libraries may open descriptors without close-on-exec (a GL driver
// need not set it), and each fresh start would leak another set of them.
// Every descriptor the program did not start with is closed by the exec;
// marking them rather than closing them keeps the run intact if the exec fails.
void CloseOwnDescriptorsOnExec() {
    const std::vector<int>& inherited = X().daemon.descriptorsAtStart;
    for (int fd : OpenDescriptors())
        if (std::find(inherited.begin(), inherited.end(), fd) == inherited.end())
            fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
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
    X11State& s = X();
    CloseOwnDescriptorsOnExec();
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
        execv(path, s.daemon.argv);
    }
    fprintf(stderr, "cannot start afresh at the new size: %s\n", strerror(errno));
    s.daemon.hostWidth = 0;  // keep drawing at the old size; a later resize tries again
    s.daemon.hostHeight = 0;
}

bool DaemonDeadline(Clock::time_point* due) {
    const DaemonHostState& d = X().daemon;
    if (!d.restartPending) return false;
    *due = d.restartDue;
    return true;
}

// Starts afresh once a new size settled, unless the run is ending.
void ServiceDaemonHost() {
    DaemonHostState& d = X().daemon;
    // NOTE: a stop signal that comes after this check stays pending (the stop
    // signals are blocked in every thread), survives the exec, and is the
    // first thing the new image reads.
    if (d.restartPending && !StopRequested() && Clock::now() >= d.restartDue) {
        d.restartPending = false;
        StartAfresh();
    }
}

}  // namespace

bool EnterDaemonWindow(Window host, char** argv) {
    X11State& s = X();
    if (EnsureDisplay() == nullptr) return false;
    s.inDaemonWindow = true;
    s.daemon.argv = argv;
    WaitSource source;
    source.deadline = DaemonDeadline;
    source.service = ServiceDaemonHost;
    AddWaitSource(source);
    ErrorTrap trap;
    // Other clients' selections on the window are their own; this adds ours.
    // NOTE: selected before the size is read: a daemon may resize its window
    // just after starting the module, and a change between the two requests
    // would otherwise leave the drawing at the old size with no event to say so.
    XSelectInput(s.dpy, host, StructureNotifyMask);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(s.dpy, host, &attrs) == 0 || trap.failed()) return true;  // creation will fail
    s.daemon.host = host;
    s.daemon.hostWidth = attrs.width;
    s.daemon.hostHeight = attrs.height;
    HoldWindowTimers(kHoldHostHidden, attrs.map_state == IsUnmapped);
    return true;
}

bool HandleDaemonHostEvent(const XEvent& ev) {
    DaemonHostState& d = X().daemon;
    if (d.host == 0) return false;
    // Nobody sees a frame while the daemon's window is unmapped (a settings
    // dialog showing another page): none is drawn until it is mapped again.
    if (ev.type == UnmapNotify && ev.xunmap.window == d.host) {
        HoldWindowTimers(kHoldHostHidden, true);
        return true;
    }
    if (ev.type == MapNotify && ev.xmap.window == d.host) {
        HoldWindowTimers(kHoldHostHidden, false);
        return true;
    }
    if (ev.type != ConfigureNotify || ev.xconfigure.window != d.host) return false;
    const bool changed = ev.xconfigure.width != d.hostWidth || ev.xconfigure.height != d.hostHeight;
    d.restartPending = changed;  // back to the old size before it settled: nothing to do
    if (changed) d.restartDue = Clock::now() + kResizeSettle;
    return true;
}

bool RunMayEndByItself() { return !X().inDaemonWindow; }

bool DrawsOnTheDesktop() { return X().inDaemonWindow && X().daemon.host == X().root; }

bool StartInDaemonWindow(unsigned long window, char** argv, unsigned long* host) {
    X().daemon.descriptorsAtStart = OpenDescriptors();  // before the display's own
    Display* dpy = EnsureDisplay();
    if (dpy == nullptr) return false;
    const Window target = window != 0 ? (Window)window : DefaultRootWindow(dpy);
    EnterDaemonWindow(target, argv);
    *host = target;
    return true;
}

}  // namespace x11

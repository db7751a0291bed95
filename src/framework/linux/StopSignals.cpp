// SIGTERM, SIGINT and SIGHUP end a full-screen run the way input does: the
// quit message, then the normal exit with code 0. The handler only sets a
// flag and writes to a pipe; the pipe is one of the queue's wait sources,
// whose service posts the quit message.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "LayerInternal.h"
#include "StopSignals.h"

namespace layer {

namespace {

// What the handler touches: plain flags and a descriptor, nothing that may
// be mid-construction.
volatile sig_atomic_t g_stopRequested = 0;
volatile sig_atomic_t g_wakeWriteFd = -1;

void OnStopSignal(int) {
    const int savedErrno = errno;
    g_stopRequested = 1;
    if (g_wakeWriteFd >= 0) {
        const char byte = 0;
        ssize_t written = write(g_wakeWriteFd, &byte, 1);
        (void)written;  // a full pipe already wakes the wait
    }
    errno = savedErrno;
}

int WakeFd() { return S().stopPosted ? -1 : S().stopPipe[0]; }

void PostQuitOnStop() {
    State& s = S();
    if (!g_stopRequested || s.stopPosted) return;
    s.stopPosted = true;
    char bytes[64];
    while (read(s.stopPipe[0], bytes, sizeof bytes) > 0) {
    }
    PostQuitMessage(0);
}

}  // namespace

void QuitOnStopSignals() {
    State& s = S();
    if (s.stopPipe[0] >= 0) return;
    if (pipe2(s.stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_wakeWriteFd = s.stopPipe[1];
    WaitSource source;
    source.descriptor = WakeFd;
    source.service = PostQuitOnStop;
    AddWaitSource(source);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace layer

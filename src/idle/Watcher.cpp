#include "Watcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Programs.h"
#include "EveryOutput.h"

namespace idle {

namespace {

sigset_t WatcherSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    return set;
}

sigset_t g_originalMask;

}  // namespace

void BlockWatcherSignals() {
    const sigset_t set = WatcherSignals();
    sigprocmask(SIG_BLOCK, &set, &g_originalMask);
}

int RunWatcher(IdleSource& source, WatcherEvents& events) {
    const sigset_t set = WatcherSignals();
    const int signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        fprintf(stderr, "velomire: cannot read signals: %s\n", strerror(errno));
        return 1;
    }
    EveryOutput saver(g_originalMask);
    const std::string program = SaverProgram();
    for (;;) {
        // An inhibitor the source's own events do not cover (GNOME's session)
        // is asked again each second while the session stays idle.
        const bool heldOff = events.idle && !events.startedThisPeriod && !saver.Running();
        int wait = source.PrepareWait();
        if (heldOff && (wait < 0 || wait > 1000)) wait = 1000;
        std::vector<pollfd> fds = {{signals, POLLIN, 0}, {source.Descriptor(), POLLIN, 0}};
        saver.AddDescriptors(&fds);
        const int n = poll(fds.data(), fds.size(), wait);
        if (n < 0 && errno != EINTR) {
            fprintf(stderr, "velomire: poll failed: %s\n", strerror(errno));
            close(signals);
            return 1;
        }
        if (n > 0 && (fds[0].revents & POLLIN)) {
            signalfd_siginfo info;
            bool stop = false, child = false;
            while (read(signals, &info, sizeof info) == (ssize_t)sizeof info) {
                if (info.ssi_signo == SIGCHLD) child = true;
                else stop = true;
            }
            if (stop) {
                saver.Stop();
                close(signals);
                return 0;
            }
            std::string unusual;
            if (child && saver.Collect(&unusual) && !unusual.empty())
                fprintf(stderr, "velomire: the saver (%s) %s; watching on\n", program.c_str(), unusual.c_str());
        }
        saver.Service();
        if (!source.Dispatch()) {
            fprintf(stderr, "velomire: the idle source (%s) is gone; the watcher ends\n", source.Name());
            saver.Stop();
            close(signals);
            return 1;
        }
        if (events.idle && !events.startedThisPeriod && !saver.Running() && !source.Inhibited()) {
            events.startedThisPeriod = true;
            std::string why;
            if (!saver.Start(program, &why)) fprintf(stderr, "velomire: %s; watching on\n", why.c_str());
        }
    }
}

}  // namespace idle

#include "Watcher.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "EveryOutput.h"
#include "LockOnResume.h"
#include "MessageOutput.h"
#include "Programs.h"
#include "SignalReader.h"

namespace idle {

namespace {

sigset_t WatcherSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    common::AddStopSignals(&set);
    return set;
}

sigset_t g_originalMask;

}  // namespace

void BlockWatcherSignals() {
    const sigset_t set = WatcherSignals();
    sigprocmask(SIG_BLOCK, &set, &g_originalMask);
}

int RunWatcher(IdleSource& source, WatcherEvents& events, SaverGuards& guards, const LockRequest& lockRequest) {
    const sigset_t set = WatcherSignals();
    const int signals = common::OpenSignalDescriptor(set);
    if (signals < 0) {
        common::Say(std::string("cannot read signals: ") + strerror(errno));
        return 1;
    }
    EveryOutput saver(g_originalMask);
    LockOnResume lock(lockRequest, guards, g_originalMask);
    const std::string program = SaverProgram();
    for (;;) {
        // An inhibitor the source's own events do not cover (GNOME's session)
        // is asked again each second while the session stays idle.
        const bool heldOff = events.idle && !events.startedThisPeriod && !saver.Running();
        int wait = source.PrepareWait();
        if (heldOff && (wait < 0 || wait > 1000)) wait = 1000;
        const int guardWait = guards.PrepareWait();
        if (guardWait >= 0 && (wait < 0 || guardWait < wait)) wait = guardWait;
        const int lockWait = lock.PrepareWait();
        if (lockWait >= 0 && (wait < 0 || lockWait < wait)) wait = lockWait;
        // NOTE: poll passes over an entry whose descriptor is -1.
        std::vector<pollfd> fds = {{signals, POLLIN, 0}, {source.Descriptor(), POLLIN, 0},
                                   {guards.Descriptor(), POLLIN, 0}, {lock.Descriptor(), POLLIN, 0}};
        saver.AddDescriptors(&fds);
        const int n = poll(fds.data(), fds.size(), wait);
        if (n < 0 && errno != EINTR) {
            common::Say(std::string("poll failed: ") + strerror(errno));
            close(signals);
            return 1;
        }
        if (n > 0 && (fds[0].revents & POLLIN)) {
            const common::SignalsRead read = common::ReadSignals(signals);
            if (read.stop) {
                saver.Stop();
                close(signals);
                return 0;
            }
            std::string unusual;
            if (read.childEnded && saver.Collect(&unusual)) {
                if (!unusual.empty()) common::Say("the saver (" + program + ") " + unusual + "; watching on");
                lock.SaverEnded();
            }
        }
        saver.Service();
        if (!source.Dispatch()) {
            common::Say(std::string("the idle source (") + source.Name() + ") is gone; the watcher ends");
            saver.Stop();
            close(signals);
            return 1;
        }
        guards.Dispatch();
        lock.Dispatch();
        if (lock.TakeEndSaver() && saver.Running()) {
            common::Say("the machine goes to sleep; the saver ends");
            saver.Stop();
            lock.SaverEnded();
        }
        if (lock.TakeWoke()) {
            guards.CountAfresh();
            events.startedThisPeriod = false;
        }
        // The lock screen replaces the saver; once unlocked, the idle period
        // starts anew (the guards count the timeout from the unlock).
        if (saver.Running() && !guards.LockedBy().empty()) {
            common::Say("the session locked (" + guards.LockedBy() + "); the saver ends");
            saver.Stop();
            lock.SaverEnded();
        }
        if (guards.TakeUnlocked()) events.startedThisPeriod = false;
        if (events.idle && !events.startedThisPeriod && !saver.Running() && !source.Inhibited() &&
            !lock.Pending() && guards.HoldsOff().empty()) {
            events.startedThisPeriod = true;
            std::string why;
            lock.SaverStarting();
            if (!saver.Start(program, &why)) {
                common::Say(why + "; watching on");
                lock.SaverEnded();
            }
        }
        guards.SaverShows(saver.Running());
    }
}

}  // namespace idle

#include "Watcher.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "EventLoop.h"
#include "lock/LockOnResume.h"
#include "MessageOutput.h"
#include "Programs.h"
#include "savers/EveryOutput.h"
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

// What the watcher's decisions act on.
struct Parts {
    IdleSource& source;
    WatcherEvents& events;
    SaverGuards& guards;
    EveryOutput& saver;
    LockOnResume& lock;
    const std::string& program;
};

// The saver ended by the watcher (the lock screen, sleep): its run is over.
void EndSaver(Parts& p, const std::string& why) {
    common::Say(why);
    p.saver.Stop();
    p.lock.SaverEnded();
}

// After each turn: sleep and the lock end the saver; an idle period with
// nothing holding it off starts one.
void Decide(Parts& p) {
    if (p.lock.TakeEndSaver() && p.saver.Running()) EndSaver(p, "the machine goes to sleep; the saver ends");
    if (p.lock.TakeWoke()) {
        p.guards.CountAfresh();
        p.events.startedThisPeriod = false;
    }
    // The lock screen replaces the saver; once unlocked, the idle period
    // starts anew (the guards count the timeout from the unlock).
    if (p.saver.Running() && !p.guards.LockedBy().empty())
        EndSaver(p, "the session locked (" + p.guards.LockedBy() + "); the saver ends");
    if (p.guards.TakeUnlocked()) p.events.startedThisPeriod = false;
    // NOTE: Inhibited() first: it sends the question Asking() waits for.
    if (p.events.idle && !p.events.startedThisPeriod && !p.saver.Running() && !p.source.Inhibited() &&
        !p.source.Asking() && !p.lock.Pending() && p.guards.HoldsOff().empty()) {
        p.events.startedThisPeriod = true;
        std::string why;
        p.lock.SaverStarting();
        if (!p.saver.Start(p.program, &why)) {
            common::Say(why + "; watching on");
            p.lock.SaverEnded();
        }
    }
    p.guards.SaverShows(p.saver.Running());
}

}  // namespace

void BlockWatcherSignals() {
    const sigset_t set = WatcherSignals();
    sigprocmask(SIG_BLOCK, &set, &g_originalMask);
}

// The watcher's parts in the order they are serviced after each poll: the
// signals, the savers, the idle source, the buses, the lock and its cover;
// then the decision.
int RunWatcher(IdleSource& source, WatcherEvents& events, SaverGuards& guards, const LockRequest& lockRequest) {
    const sigset_t set = WatcherSignals();
    const int signals = common::OpenSignalDescriptor(set);
    if (signals < 0) {
        common::Say(std::string("cannot read signals: ") + strerror(errno));
        return 1;
    }
    EventLoop loop;
    EveryOutput saver(g_originalMask);
    LockOnResume lock(lockRequest, guards, g_originalMask);
    const std::string program = SaverProgram();
    Parts parts = {source, events, guards, saver, lock, program};
    loop.Add({[signals] { return signals; }, nullptr, [&] {
                  const common::SignalsRead read = common::ReadSignals(signals);
                  if (read.stop) {
                      saver.Stop();
                      loop.Quit(0);
                      return;
                  }
                  std::string unusual;
                  if (read.childEnded && saver.Collect(&unusual)) {
                      if (!unusual.empty()) common::Say("the saver (" + program + ") " + unusual + "; watching on");
                      lock.SaverEnded();
                  }
              }});
    saver.Watch(loop);
    loop.Add({[&source] { return source.Descriptor(); }, [&source] { return source.PrepareWait(); }, [&] {
                  if (source.Dispatch()) return;
                  common::Say(std::string("the idle source (") + source.Name() + ") is gone; the watcher ends");
                  saver.Stop();
                  loop.Quit(1);
              }});
    guards.Watch(loop);
    loop.Add({[&lock] { return lock.Descriptor(); }, [&lock] { return lock.PrepareWait(); },
              [&lock] { lock.Dispatch(); }});
    loop.Add({[&lock] { return lock.CoverDescriptor(); },
              [&lock] {
                  lock.FlushCover();
                  return -1;
              },
              [&lock] { lock.PumpCover(); }});
    loop.Add({nullptr,
              [&] {
                  // An inhibitor the source's own events do not cover (GNOME's
                  // session) is asked again each second while the session
                  // stays idle.
                  const bool heldOff = events.idle && !events.startedThisPeriod && !saver.Running();
                  return heldOff ? 1000 : -1;
              },
              [&] { Decide(parts); }});
    const int code = loop.Run();
    close(signals);
    return code;
}

}  // namespace idle

#include "Watcher.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "EventLoop.h"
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

// After each turn: the lock ends the saver; an idle period with nothing
// holding it off starts one.
void Decide(IdleSource& source, WatcherEvents& events, SaverGuards& guards, EveryOutput& saver,
            const std::string& program) {
    // The lock screen replaces the saver; once unlocked, the idle period
    // starts anew (the guards count the timeout from the unlock).
    if (saver.Running() && !guards.LockedBy().empty()) {
        common::Say("the session locked (" + guards.LockedBy() + "); the saver ends");
        saver.Stop();
    }
    if (guards.TakeUnlocked()) events.startedThisPeriod = false;
    // NOTE: Inhibited() first: it sends the question Asking() waits for.
    if (events.idle && !events.startedThisPeriod && !saver.Running() && !source.Inhibited() && !source.Asking() &&
        guards.HoldsOff().empty()) {
        events.startedThisPeriod = true;
        std::string why;
        if (!saver.Start(program, &why)) common::Say(why + "; watching on");
    }
    guards.SaverShows(saver.Running());
}

}  // namespace

void BlockWatcherSignals() {
    const sigset_t set = WatcherSignals();
    sigprocmask(SIG_BLOCK, &set, &g_originalMask);
}

// The watcher's parts in the order they are serviced after each poll: the
// signals, the savers, the idle source, the buses; then the decision.
int RunWatcher(IdleSource& source, WatcherEvents& events, SaverGuards& guards) {
    const sigset_t set = WatcherSignals();
    const int signals = common::OpenSignalDescriptor(set);
    if (signals < 0) {
        common::Say(std::string("cannot read signals: ") + strerror(errno));
        return 1;
    }
    EventLoop loop;
    EveryOutput saver(g_originalMask);
    const std::string program = SaverProgram();
    loop.Add({[signals] { return signals; }, nullptr, [&] {
                  const common::SignalsRead read = common::ReadSignals(signals);
                  if (read.stop) {
                      saver.Stop();
                      loop.Quit(0);
                      return;
                  }
                  std::string unusual;
                  if (read.childEnded && saver.Collect(&unusual) && !unusual.empty())
                      common::Say("the saver (" + program + ") " + unusual + "; watching on");
              }});
    saver.Watch(loop);
    loop.Add({[&source] { return source.Descriptor(); }, [&source] { return source.PrepareWait(); }, [&] {
                  if (source.Dispatch()) return;
                  common::Say(std::string("the idle source (") + source.Name() + ") is gone; the watcher ends");
                  saver.Stop();
                  loop.Quit(1);
              }});
    guards.Watch(loop);
    loop.Add({nullptr,
              [&] {
                  // An inhibitor the source's own events do not cover (GNOME's
                  // session) is asked again each second while the session
                  // stays idle.
                  const bool heldOff = events.idle && !events.startedThisPeriod && !saver.Running();
                  return heldOff ? 1000 : -1;
              },
              [&] { Decide(source, events, guards, saver, program); }});
    const int code = loop.Run();
    close(signals);
    return code;
}

}  // namespace idle

// `velomire --every-output`: the savers on every output, their stop signals
// and their ends read through one signalfd, in the watcher's event loop
// without an idle source.
#include "savers/EveryOutputOnce.h"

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

// Blocks the stop signals and SIGCHLD, starts the savers, then lets the event loop run until a
// signal settles the exit code. The loop's callback reads the descriptor and either stops the
// savers or collects them. A stop signal wins when one read brings both kinds, so the result is
// then 0 whatever a saver's end was.
int CoverEveryOutputOnce() {
    sigset_t set, original;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    common::AddStopSignals(&set);
    // Blocked before any saver starts, so the SIGCHLD of one that ends at once stays pending until
    // the loop reads it.
    sigprocmask(SIG_BLOCK, &set, &original);
    const int signals = common::OpenSignalDescriptor(set);
    if (signals < 0) {
        common::Say(std::string("cannot read signals: ") + strerror(errno));
        return 1;
    }
    EventLoop loop;
    EveryOutput savers(original);
    const std::string program = SaverProgram();
    std::string why;
    if (!savers.Start(program, &why)) {
        common::Say(why);
        close(signals);
        return 1;
    }
    loop.Add({[signals] { return signals; }, nullptr, [&] {
                  const common::SignalsRead read = common::ReadSignals(signals);
                  std::string unusual;
                  if (read.stop) {
                      savers.Stop();
                      loop.Quit(0);
                  } else if (read.childEnded && savers.Collect(&unusual)) {
                      if (!unusual.empty()) common::Say("the saver (" + program + ") " + unusual);
                      loop.Quit(unusual.empty() ? 0 : 1);
                  }
              }});
    savers.Watch(loop);
    const int code = loop.Run();
    // Runs however the loop ended; after a stop signal it is the second call.
    savers.Stop();
    close(signals);
    return code;
}

}  // namespace idle

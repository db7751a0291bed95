// `velomire --every-output`: the savers on every output, their stop signals
// and their ends read through one signalfd, without an idle source.
#include "CoverOnce.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EveryOutput.h"
#include "MessageOutput.h"
#include "Programs.h"
#include "SignalReader.h"

namespace idle {

// Blocks until the savers have ended or a stop signal comes. Returns 1 when the signals or the
// savers cannot be set up, or when a saver's end was unusual.
int CoverEveryOutputOnce() {
    sigset_t set, original;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    common::AddStopSignals(&set);
    // Blocked before any saver starts: a signalfd reads only pending signals, and a saver that
    // ends at once must leave its SIGCHLD waiting for it. The mask from before goes to
    // EveryOutput.
    sigprocmask(SIG_BLOCK, &set, &original);
    const int signals = common::OpenSignalDescriptor(set);
    if (signals < 0) {
        common::Say(std::string("cannot read signals: ") + strerror(errno));
        return 1;
    }
    EveryOutput savers(original);
    const std::string program = SaverProgram();
    std::string why;
    if (!savers.Start(program, &why)) {
        common::Say(why);
        close(signals);
        return 1;
    }
    for (;;) {
        // Built anew each turn, as savers may have other descriptors by then.
        std::vector<pollfd> fds = {{signals, POLLIN, 0}};
        savers.AddDescriptors(&fds);
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            common::Say(std::string("poll failed: ") + strerror(errno));
            break;
        }
        const common::SignalsRead read = common::ReadSignals(signals);
        // Tested before the children: when a stop and a child's end are read together, the stop
        // decides.
        if (read.stop) break;
        std::string unusual;
        if (read.childEnded && savers.Collect(&unusual)) {
            close(signals);
            if (unusual.empty()) return 0;
            common::Say("the saver (" + program + ") " + unusual);
            return 1;
        }
        savers.Service();
    }
    savers.Stop();
    close(signals);
    return 0;
}

}  // namespace idle

// `velomire --every-output`: the savers on every output, their stop signals
// and their ends read through one signalfd, without an idle source.
#include "CoverOnce.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EveryOutput.h"
#include "MessageOutput.h"
#include "Programs.h"

namespace idle {

int CoverEveryOutputOnce() {
    sigset_t set, original;
    sigemptyset(&set);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &original);
    const int signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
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
        std::vector<pollfd> fds = {{signals, POLLIN, 0}};
        savers.AddDescriptors(&fds);
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            common::Say(std::string("poll failed: ") + strerror(errno));
            break;
        }
        signalfd_siginfo info;
        bool stop = false, child = false;
        while (read(signals, &info, sizeof info) == (ssize_t)sizeof info) {
            if (info.ssi_signo == SIGCHLD) child = true;
            else stop = true;
        }
        if (stop) break;
        std::string unusual;
        if (child && savers.Collect(&unusual)) {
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

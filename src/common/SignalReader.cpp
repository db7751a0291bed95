// The signals' descriptor and its reader (see SignalReader.h).
#include "SignalReader.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>

namespace common {

void AddStopSignals(sigset_t* set) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(set, sig);
}

int OpenSignalDescriptor(const sigset_t& set) { return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC); }

SignalsRead ReadSignals(int fd) {
    SignalsRead read;
    signalfd_siginfo info;
    // The descriptor does not block, so the read fails once no signal is left and the loop ends; a
    // negative fd reports nothing.
    while (fd >= 0 && ::read(fd, &info, sizeof info) == (ssize_t)sizeof info) {
        // Pending SIGCHLDs merge into one, so this may stand for several ended children.
        if (info.ssi_signo == SIGCHLD) read.childEnded = true;
        else read.stop = true;
    }
    return read;
}

}  // namespace common

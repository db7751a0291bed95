// The fresh start (FreshStart.h): the exec of the program's own file, with
// what the run opened itself kept from the new image.
#include "FreshStart.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LayerInternal.h"
#include "MessageOutput.h"
#include "NewSize.h"
#include "ProgramPath.h"
#include "StopSignals.h"

namespace launcher {

namespace {

using layer::Clock;

// A new size must have been kept this long before the run starts afresh.
const auto kSettle = std::chrono::milliseconds(150);

struct FreshStartState {
    char** argv = nullptr;                // the program's arguments, for the exec
    std::vector<int> descriptorsAtStart;  // those above 2
    bool watched = false;                 // its wait source was added
    bool pending = false;                 // a new size is waiting to settle
    Clock::time_point due;                // when it has settled
};

FreshStartState& F() {
    static FreshStartState state;
    return state;
}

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
    const std::vector<int>& atStart = F().descriptorsAtStart;
    for (int fd : OpenDescriptors())
        if (std::find(atStart.begin(), atStart.end(), fd) == atStart.end())
            fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// NOTE: the display system takes the old windows away when the old
// connection closes at the exec; the new image creates its own at the new size.
void StartAfresh() {
    fflush(stdout);
    char** const argv = F().argv;
    if (argv == nullptr) {
        common::Say("cannot start afresh at the new size: the program's arguments are unknown");
        return;
    }
    CloseOwnDescriptorsOnExec();
    // The program's own path, not /proc/self/exe: the process's name (ps,
    // pkill) comes from the file name it was started from. An upgrade that
    // replaced the file leaves its new version at that path, the one to start.
    const std::string path = common::ProgramPath();
    if (!path.empty()) execv(path.c_str(), argv);
    common::Say(std::string("cannot start afresh at the new size: ") + strerror(errno));
}

bool FreshStartDeadline(Clock::time_point* due) {
    const FreshStartState& f = F();
    if (!f.pending) return false;
    *due = f.due;
    return true;
}

void ServiceFreshStart() {
    // NOTE: a stop signal that comes after this check stays pending (the stop
    // signals are blocked in every thread), survives the exec, and is the
    // first thing the new image reads.
    FreshStartState& f = F();
    if (f.pending && !StopRequested() && Clock::now() >= f.due) {
        f.pending = false;
        StartAfresh();
    }
}

void StartAfreshWhenSettled(bool changed) {
    FreshStartState& f = F();
    if (!f.watched) {
        f.watched = true;
        layer::WaitSource source;
        source.deadline = FreshStartDeadline;
        source.service = ServiceFreshStart;
        layer::AddWaitSource(source);
    }
    f.pending = changed;  // back to the old size before it settled: nothing to do
    if (changed) f.due = Clock::now() + kSettle;
}

}  // namespace

void RememberStart(char** argv) {
    FreshStartState& f = F();
    f.argv = argv;
    f.descriptorsAtStart = OpenDescriptors();
    layer::ListenForNewSize(StartAfreshWhenSettled);
}

}  // namespace launcher

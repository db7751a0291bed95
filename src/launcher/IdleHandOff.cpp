// Hands `velomire --idle …`, `--idle-enable …`, `--idle-disable` and
// `--every-output` (the savers on every output, started by the watcher's
// code once) to the idle watcher, a program of its own (velomire-idle), so
// the saver itself loads none of the watcher's libraries.
#include "IdleHandOff.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MessageOutput.h"
#include "ProgramPath.h"
#include "SaverContract.h"

namespace {

// Beside this program first (the build tree), then where the install rules
// put it.
std::string WatcherPath() {
    const std::string path = common::BesideElseInstalled("velomire-idle", VELOMIRE_WATCHER_FROM_SAVER, X_OK);
    return path.empty() ? "velomire-idle" : path;
}

}  // namespace

void HandIdleCommandsToTheWatcher(int argc, char** argv) {
    if (argc < 2 || !common::IsWatcherOption(argv[1])) return;
    const std::string watcher = WatcherPath();
    argv[0] = const_cast<char*>("velomire-idle");
    execv(watcher.c_str(), argv);
    common::Say("cannot start the idle watcher " + watcher + ": " + strerror(errno));
    exit(1);
}

// velomire-idle: the watcher that starts the saver when the session has been
// idle (`velomire --idle SECONDS`), and the per-user switch that starts it at
// login (`--idle-enable SECONDS`, `--idle-disable`), and every output covered
// once, now (`--every-output`, for idle daemons). The saver hands these
// command lines over unchanged, so messages name it as `velomire`.
// src/idle holds its commands (this file, CommandLine.h, Programs.h), its
// one event loop (EventLoop.h) and the watcher's run (Watcher.h); the rooms
// below it hold the idle sources (sources/), the outputs (outputs/), the
// desktop's buses (bus/), the savers it starts (savers/), its place in the
// session (session/) and the lock on resume (lock/).
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus/SaverGuards.h"
#include "CommandLine.h"
#include "lock/Lockers.h"
#include "MessageOutput.h"
#include "Programs.h"
#include "savers/EveryOutputOnce.h"
#include "session/Autostart.h"
#include "session/OneWatcherLock.h"
#include "session/SessionOwner.h"
#include "sources/BlankDelay.h"
#include "sources/Sources.h"
#include "Watcher.h"

namespace idle {

namespace {

using common::Say;

// A source's events when only its answer matters (enabling).
class NoEvents : public IdleEvents {
    void Idled() override {}
    void Resumed() override {}
};

int Watch(unsigned seconds, const LockRequest& lockRequest) {
    // A bus call is read whole into one buffer, and an inhibit may carry
    // megabytes: such buffers get pages of their own, given back when the
    // call is answered, instead of a heap that keeps its highest size.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    BlockWatcherSignals();
    OneWatcherLock lock;
    pid_t holder = -1;
    std::string why;
    if (!lock.Acquire(&holder, &why)) {
        if (holder < 0) Say(why);
        else if (holder == 0) Say("an idle watcher already runs in this session");
        else Say("an idle watcher already runs in this session (pid " + std::to_string(holder) + ")");
        return 1;
    }
    const std::string daemon = SessionSaverDaemon();
    if (!daemon.empty()) {
        Say(daemon + "; no watcher started");
        return 1;
    }
    const std::string noLock = NoWayToLock(lockRequest);
    if (!noLock.empty()) {
        Say(noLock);
        return 1;
    }
    WatcherEvents events;
    std::string tried;
    std::unique_ptr<IdleSource> source = ConnectFirstSource(seconds, events, &tried);
    if (source == nullptr) {
        Say("no idle source answers in this session (" + tried + ")");
        return 1;
    }
    // The guards first: an application that asks once the watcher says it
    // watches finds org.freedesktop.ScreenSaver served.
    SaverGuards guards;
    const std::string guarded = guards.Connect(seconds);
    Say(std::string("watching for ") + std::to_string(seconds) + " s of idle through " + source->Name());
    const std::string warning = BlankDelayWarning(seconds, source->BlankDelaySeconds());
    if (!warning.empty()) Say(warning);
    if (!guarded.empty()) Say(guarded);
    if (lockRequest.on)
        Say("the session locks when the user comes back after " + std::to_string(lockRequest.graceSeconds) +
            " s of the saver, and before sleep");
    return RunWatcher(*source, events, guards, lockRequest);
}

// Starts `velomire-idle --idle SECONDS [lock options]` detached from this
// terminal and session; its pid once it holds the session's lock, or -1
// with *status.
pid_t StartDetachedWatcher(unsigned seconds, const LockRequest& lock, int* status) {
    const std::string program = WatcherProgram();
    std::vector<std::string> args = {"velomire-idle", "--idle", std::to_string(seconds)};
    for (const std::string& arg : LockArguments(lock)) args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
        if (null > 2) close(null);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    for (int i = 0; i < 1000; ++i) {
        if (RunningWatcher() == pid) return pid;
        if (waitpid(pid, status, WNOHANG) == pid) return -1;
        usleep(10000);
    }
    *status = -1;
    return -1;
}

int Enable(unsigned seconds, const LockRequest& lock) {
    const std::string daemon = SessionSaverDaemon();
    if (!daemon.empty()) {
        Say(daemon + "; nothing enabled");
        return 1;
    }
    const std::string noLock = NoWayToLock(lock);
    if (!noLock.empty()) {
        Say(noLock + "; nothing enabled");
        return 1;
    }
    std::string why;
    if (!WriteAutostartEntry(SaverCommand(), seconds, &why, LockArguments(lock))) {
        Say(why);
        return 1;
    }
    const std::string entry = AutostartEntryPath();
    std::string warning;
    std::string tried;
    {
        NoEvents none;
        std::unique_ptr<IdleSource> probe = ConnectFirstSource(seconds, none, &tried);
        if (probe == nullptr) {
            Say("wrote " + entry + "; no watcher started now: no idle source answers in this session (" + tried + ")");
            return 1;
        }
        warning = BlankDelayWarning(seconds, probe->BlankDelaySeconds());
    }
    const pid_t replaced = StopRunningWatcher();
    int status = 0;
    const pid_t started = StartDetachedWatcher(seconds, lock, &status);
    if (started < 0) {
        Say("wrote " + entry + ", but the watcher ended at once" +
            (status >= 0 && WIFEXITED(status) ? " (status " + std::to_string(WEXITSTATUS(status)) + ")" : "") +
            ": run velomire --idle " + std::to_string(seconds) + " to see why");
        return 1;
    }
    Say("enabled the idle watcher at " + std::to_string(seconds) + " s: wrote " + entry +
        " and started the watcher (pid " + std::to_string(started) + ")" +
        (replaced > 0 ? ", replacing pid " + std::to_string(replaced) : ""));
    if (!warning.empty()) Say(warning);
    return 0;
}

int Disable() {
    bool existed = false;
    std::string why;
    if (!RemoveAutostartEntry(&existed, &why)) {
        Say(why);
        return 1;
    }
    const pid_t stopped = StopRunningWatcher();
    const std::string entry = AutostartEntryPath();
    Say(std::string("disabled the idle watcher: ") +
        (existed ? "removed " + entry : "there was no " + entry) + ", " +
        (stopped > 0 ? "stopped the watcher (pid " + std::to_string(stopped) + ")"
                     : "no watcher was running in this session"));
    return 0;
}

}  // namespace

}  // namespace idle

int main(int argc, char** argv) {
    using namespace idle;
    common::SetMessagePrefix("velomire");  // the saver hands its command lines over
    const IdleCommand command = ParseIdleCommand(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.mode) {
    case IdleCommand::Watch: return Watch(command.seconds, command.lock);
    case IdleCommand::Enable: return Enable(command.seconds, command.lock);
    case IdleCommand::Disable: return Disable();
    case IdleCommand::EveryOutput: return CoverEveryOutputOnce();
    case IdleCommand::Help: fputs(kIdleUsage.c_str(), stdout); return 0;
    case IdleCommand::Version: printf("velomire-idle %s\n", VELOMIRE_VERSION); return 0;
    case IdleCommand::Refused: break;
    }
    Say(command.refusal);
    return 1;
}

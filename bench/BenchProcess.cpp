/*
 * Starts child programs with fork and execv, ends them, and runs short ones to completion under a
 * time limit. Spawn hands back a Child whose descriptors the caller owns until Reap closes them.
 * RunToEnd builds on both and cleans up after itself.
 */
#include "BenchProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& errLog, bool captureStdout) {
    int out[2] = {-1, -1};
    if (captureStdout && pipe2(out, O_CLOEXEC) != 0) out[0] = out[1] = -1;
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        // Set before execv, which passes on the current environment; the parent's own is
        // untouched.
        for (const auto& [k, v] : env) v.empty() ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        const int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        // The copy dup2 makes lacks close-on-exec, so it survives execv while the pipe's original
        // ends close.
        dup2(out[1] >= 0 ? out[1] : null, 1);
        dup2(err >= 0 ? err : null, 2);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing outlives a bench that is killed
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached when execv fails; _exit skips the exit handlers and stdio buffers inherited from
        // the parent.
        _exit(127);
    }
    // With the parent's write end open, a reader of stdoutFd would never see end of file.
    if (out[1] >= 0) close(out[1]);
    c.stdoutFd = out[0];
    c.pidfd = (int)syscall(SYS_pidfd_open, c.pid, 0);
    return c;
}

void Reap(Child& c) {
    if (c.pid <= 0) return;
    // Zero means still running; a child that has already ended is reaped by this very call.
    if (waitpid(c.pid, nullptr, WNOHANG) == 0) {
        kill(c.pid, SIGTERM);
        const Ns deadline = Now() + 3 * kSec;
        while (waitpid(c.pid, nullptr, WNOHANG) == 0) {
            if (Now() > deadline) {
                kill(c.pid, SIGKILL);
                waitpid(c.pid, nullptr, 0);
                break;
            }
            usleep(10000);
        }
    }
    if (c.pidfd >= 0) close(c.pidfd);
    if (c.stdoutFd >= 0) close(c.stdoutFd);
    // With pid back at 0, a second Reap returns at once.
    c = Child();
}

int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             Ns timeout) {
    Child c = Spawn(argv, env, "/dev/null", false);
    const Ns deadline = Now() + timeout;
    int status = 0;
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
        if (Now() > deadline) {
            Reap(c);
            return -1;
        }
        usleep(20000);
    }
    if (c.pidfd >= 0) close(c.pidfd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench

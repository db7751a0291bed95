/*
 * Starts one child process, learns whether its exec worked, and later reaps it. Start leaves the
 * pid in m_pid, and Collect and Stop both act on that pid and set it to -1 once the child is gone.
 * A pid above 0 therefore means a child still to be waited for, and the other two do nothing
 * without one. Collect never blocks, while Stop, which the destructor also calls, may wait for
 * seconds.
 */
#include "savers/SaverChild.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SaverContract.h"

namespace idle {

SaverChild::~SaverChild() { Stop(); }

bool SaverChild::Start(const std::string& program, const std::vector<std::string>& args, int reportFd,
                       std::string* why) {
    // Everything the child needs is made before the fork.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string reportPrefix = std::string(common::kOutputReportVariable) + "=";
    const std::string reportVariable = reportPrefix + std::to_string(reportFd);
    std::vector<char*> envp;
    // An inherited report variable is dropped even when reportFd is -1, so the child never sees a
    // stale number. The prefix ends in "=", so a variable whose name is merely longer stays.
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, reportPrefix.c_str(), reportPrefix.size()) != 0) envp.push_back(*e);
    if (reportFd >= 0) envp.push_back(const_cast<char*>(reportVariable.c_str()));
    envp.push_back(nullptr);
    // A close-on-exec pipe tells a failed exec from a started saver: it
    // closes empty on success and carries errno on failure.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *why = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *why = std::string("cannot fork: ") + strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        // A signal mask survives exec, so it has to be set here, before the program is replaced.
        sigprocmask(SIG_SETMASK, &m_childMask, nullptr);
        if (reportFd >= 0) fcntl(reportFd, F_SETFD, 0);  // kept across the exec
        execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    // Without this close the read below would never see the end of the pipe, since the parent
    // itself would still hold a write end.
    close(report[1]);
    int error = 0;
    ssize_t n;
    do n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == (ssize_t)sizeof error) {
        // The child exits by itself after a failed exec; waiting here leaves no zombie, and m_pid
        // was never set.
        waitpid(pid, nullptr, 0);
        *why = "cannot start " + program + ": " + strerror(error);
        return false;
    }
    m_pid = pid;
    return true;
}

bool SaverChild::Collect(std::string* unusual) {
    unusual->clear();
    if (m_pid <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    // Still running, or interrupted: the pid is kept for a later call.
    if (done == 0 || (done < 0 && errno == EINTR)) return false;
    m_pid = -1;
    // No status could be read, so the child counts as ended with nothing unusual to tell.
    if (done < 0) return true;
    if (WIFSIGNALED(status))
        *unusual = std::string("was killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                   strsignal(WTERMSIG(status)) + ")" + (WCOREDUMP(status) ? ", core dumped" : "");
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        *unusual = "ended with status " + std::to_string(WEXITSTATUS(status));
    return true;
}

void SaverChild::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // Up to 5 s for a clean end, then at once.
    for (int i = 0; i < 500; ++i) {
        const pid_t done = waitpid(m_pid, nullptr, WNOHANG);
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            m_pid = -1;
            return;
        }
        // 500 rounds of 10 ms make the 5 s.
        const timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}  // namespace idle

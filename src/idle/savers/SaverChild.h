// A saver the watcher starts: the same program, with no arguments (or a
// companion's), one at a time. Its end is learnt from SIGCHLD (through the watcher's signalfd) and
// then collected here.
#pragma once
#include <signal.h>
#include <string>
#include <vector>
#include <sys/types.h>

namespace idle {

class SaverChild {
public:
    // childMask: the signal mask the saver starts with (the watcher blocks
    // the signals it reads through its signalfd; the saver must not inherit that).
    explicit SaverChild(const sigset_t& childMask) : m_childMask(childMask) {}
    ~SaverChild();

    // Starts program; false when it could not be started (*why says so).
    bool Start(const std::string& program, std::string* why) { return Start(program, {}, -1, why); }
    // With arguments, and with reportFd (unless -1) left open in the saver,
    // its number in VELOMIRE_OUTPUT_REPORT_FD.
    bool Start(const std::string& program, const std::vector<std::string>& args, int reportFd, std::string* why);
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // After a SIGCHLD: collects the saver if it ended. True when it did, with
    // a phrase for an unusual end in *unusual ("" for a plain exit 0).
    bool Collect(std::string* unusual);
    // Ends the saver (SIGTERM, then SIGKILL if it lingers) and waits for it.
    void Stop();

private:
    sigset_t m_childMask;
    pid_t m_pid = -1;
};

}  // namespace idle

// Starts and stops the private X server of PrivateXvfb.h.
#include "PrivateXvfb.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

PrivateXvfb::PrivateXvfb(const std::string& screen, const std::string& extraArgs)
    : m_owner(getpid()) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args = {"Xvfb",  "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     screen,  "-nolisten",  "tcp",  "-noreset", "+extension",
                                     "GLX",   "+extension", "RANDR"};
    std::istringstream extra(extraArgs);
    for (std::string word; extra >> word;) args.push_back(word);

    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        // Nothing outlives a test or bench that is killed (a time limit).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != m_owner) _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd pfd = {fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill();
        return;
    }
    m_display = ":" + number;
}

void PrivateXvfb::kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        // Makes a second kill() and the destructor do nothing; the display name stays, so ok()
        // remains true.
        m_pid = -1;
    }
}

PrivateXvfb::~PrivateXvfb() {
    // A forked child of the test (a death test) that leaves through exit()
    // runs this destructor too; the server is its parent's.
    if (m_pid > 0 && getpid() == m_owner) {
        ::kill(m_pid, SIGTERM);
        // Up to 100 checks 20 ms apart give the server about two seconds before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            usleep(20000);
        }
        kill();
    }
}

// A private X server of the given size for one part of the bench
// (-displayfd finds a free display number).
#pragma once
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// Forks the server and blocks until it reports its display number through a pipe; the destructor
// stops and reaps it. A failed start leaves display_ empty, so check ok() first.
class Xvfb {
public:
    Xvfb(int width, int height) : width_(width), height_(height) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // Ends the server even if the bench dies before the destructor runs.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", "+extension", "GLX", (char*)nullptr);
            _exit(127);
        }
        // With the parent's write end closed, a child that exits early gives end of file at once,
        // not a 20 s wait.
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        // The timeout restarts for each byte; 9, 9, newline gives :99.
        while (poll(&p, 1, 20000) > 0) {
            char ch;
            if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
            number += ch;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        // pid_ is 0 if pipe() failed and -1 if fork() failed; kill() would take these as the
        // bench's own process group or every process.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    pid_t pid_ = 0;
    std::string display_;
};


}  // namespace bench

// A private X server for one test program or bench row: Xvfb on a free
// display number (found with -displayfd), with GLX and RandR, stopped when
// the object goes or the process that started it dies. The one C++ way to
// start it; shell scripts have scripts/lib/private-xvfb.sh (which says why).
#pragma once
#include <string>
#include <sys/types.h>

class PrivateXvfb {
public:
    // screen: e.g. "1024x768x24". extraArgs are appended to Xvfb's arguments.
    explicit PrivateXvfb(const std::string& screen = "1024x768x24",
                         const std::string& extraArgs = "");
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    bool ok() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }  // ":N"
    pid_t pid() const { return m_pid; }
    // Kills the server at once (for tests of a server that goes away).
    void kill();

private:
    std::string m_display;
    pid_t m_pid = -1;
    pid_t m_owner = -1;  // the process that started it; only it stops the server
};

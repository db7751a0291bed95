// Starts a program with its own environment and waits for it with a time
// limit; kills it if the test ends first.
#pragma once
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is looked up in PATH when it has no slash. Output goes to
    // outputFile when given, else is discarded.
    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& outputFile = "");
    // Waits up to timeoutMs; true with the exit code when it ended by itself.
    bool wait(int timeoutMs, int* exitCode);
    bool running();
    void kill();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
};

// The live (not yet ended) children of a process, lowest pid first.
std::vector<pid_t> LiveChildrenOf(pid_t parent);

// Runs a command to its end (with a limit) and returns its exit code, or -1.
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             int timeoutMs, std::string* output = nullptr);

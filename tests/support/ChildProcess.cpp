/*
 * Forks and execs programs in process groups of their own, reaps them by polling, and reads /proc
 * for a process's children. start() sets the pid the other methods work from; running() reaps a
 * child that ended by itself and stores the status that wait() decodes. A child that outlasts
 * wait()'s limit stays alive until kill() or the destructor ends it. RunToEnd() strings these
 * together around a temporary output file.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::string& outputFile) {
    m_reaped = false;
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
        setpgid(0, 0);  // own group, so kill() takes helpers (wineserver aside) too
        // Added to the environment inherited from the parent; a name already set there is
        // overwritten.
        for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        int in = open("/dev/null", O_RDONLY);
        int out = outputFile.empty() ? open("/dev/null", O_WRONLY)
                                     : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0) dup2(in, 0);
        if (out >= 0) {
            // Both streams share one open file, hence one write position, so neither overwrites
            // the other's text.
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when the exec fails. start() has already returned true in the parent, which
        // learns of it as exit code 127; _exit keeps the parent's exit handlers from running in
        // this copy.
        _exit(127);
    }
    return true;
}

bool ChildProcess::running() {
    if (m_pid <= 0 || m_reaped) return false;
    pid_t r = waitpid(m_pid, &m_status, WNOHANG);
    if (r == m_pid) {
        m_reaped = true;
        return false;
    }
    return true;
}

bool ChildProcess::wait(int timeoutMs, int* exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_pid <= 0) return false;
    // A child ended by a signal gets the shell's form of code: SIGKILL, 9, gives 137.
    if (exitCode != nullptr)
        *exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    return true;
}

void ChildProcess::kill() {
    // A reaped pid may by now belong to another process, so signals go out just while the child is
    // unreaped.
    if (running()) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_reaped = true;
    }
}

int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             int timeoutMs, std::string* output) {
    char path[] = "/tmp/velomire-run-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    ChildProcess child;
    int code = -1;
    // On a timeout the child still runs here; its destructor kills it on return, and the output so
    // far is handed over all the same.
    if (!child.start(argv, env, path) || !child.wait(timeoutMs, &code)) code = -1;
    if (output != nullptr) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        *output = ss.str();
    }
    unlink(path);
    return code;
}

std::vector<pid_t> LiveChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* entry = readdir(proc)) {
        // Names that are no number, such as "self", give 0 and are skipped.
        const pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0) continue;
        // NOTE: a plain read: a process that ends between the open and the
        // read fails it with ESRCH, which libstdc++ 14's file streams throw.
        char stat[1024];
        const int fd = open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = read(fd, stat, sizeof stat - 1);
        close(fd);
        if (n <= 0) continue;
        stat[n] = '\0';
        // "pid (comm) state ppid ...": comm may hold spaces, so read after
        // its closing parenthesis.
        const char* paren = strrchr(stat, ')');
        char state = 0;
        int ppid = 0;
        // From "12 (a b) S 7" this takes state S and parent 7.
        if (paren == nullptr || sscanf(paren + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == parent && state != 'Z') children.push_back(pid);
    }
    closedir(proc);
    std::sort(children.begin(), children.end());
    return children;
}

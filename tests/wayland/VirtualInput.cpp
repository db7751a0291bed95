/*
 * Runs a helper program as a child process and talks to it over two pipes, one line out and one
 * line back. The constructor forks and connects the pipes; command() then writes a request and
 * blocks until a full answer line, a timeout or end of file. The destructor closes the pipes and
 * reaps the child.
 */
#include "VirtualInput.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "Patience.h"

VirtualInput::VirtualInput(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        dup2(in[0], 0);
        dup2(out[1], 1);
        // If the child kept this write end, its own standard input would never reach end of file.
        close(in[1]);
        close(out[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // With the parent's copy of out[1] closed, read() returns 0 once the helper is gone.
    close(in[0]);
    close(out[1]);
    m_toHelper = in[1];
    m_fromHelper = out[0];
    signal(SIGPIPE, SIG_IGN);  // a helper gone with its compositor is an answer, not a crash
}

VirtualInput::~VirtualInput() {
    if (m_toHelper >= 0) close(m_toHelper);  // end of input ends the helper
    if (m_fromHelper >= 0) close(m_fromHelper);
    if (m_pid > 0) {
        for (int i = 0; i < 100 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
        // Zero means still running after about a second (100 waits of 10 ms); a child already
        // reaped above gives -1 and is not signalled.
        if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
}

bool VirtualInput::command(const std::string& line) {
    m_answer = "no helper";
    if (m_toHelper < 0) return false;
    const std::string text = line + "\n";
    if (write(m_toHelper, text.data(), text.size()) != (ssize_t)text.size()) return false;
    const int timeoutMs = Patient(10000);
    for (;;) {
        // Reads may split or join lines: from "ok\ner" the answer is "ok" and "er" stays buffered.
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            m_answer = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return m_answer == "ok";
        }
        pollfd p = {m_fromHelper, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            m_answer = "no answer";
            return false;
        }
        char chunk[256];
        const ssize_t n = read(m_fromHelper, chunk, sizeof chunk);
        if (n <= 0) {
            m_answer = "the helper ended";
            return false;
        }
        m_buffer.append(chunk, (size_t)n);
    }
}

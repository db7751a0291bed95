// How a message reaches standard error without waiting: through a file
// description of its own (the same pipe or terminal opened again, without
// blocking), as a socket send that does not wait, or as a plain write where
// a write cannot wait (a file, /dev/null). Descriptor 2 itself keeps its
// flags: its description is shared with the parent and its other children.
#include "MessageOutput.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

// NOTE: a plain array, not a std::string: a message may come from an exit
// handler, after the static objects are gone.
char g_prefix[64];

const char* Prefix() { return g_prefix[0] != '\0' ? g_prefix : program_invocation_short_name; }

// One line: a newline in the text (a path may hold one) written as \n, and
// a line longer than the longest cut at a character's start, marked.
std::string Fitted(const std::string& text) {
    std::string line;
    line.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '\n') line += "\\n";
        else line += c;
    }
    static const char kCut[] = " [...]";
    if (line.size() + 1 > kLongestMessageLine) {
        size_t keep = kLongestMessageLine - 1 - (sizeof kCut - 1);
        while (keep > 0 && ((unsigned char)line[keep] & 0xC0) == 0x80) --keep;  // a UTF-8 continuation byte
        line.resize(keep);
        line += kCut;
    }
    return line + '\n';
}

// A write whose reader has gone drops the message instead of ending the run
// with SIGPIPE: the signal is blocked around it and taken back if it came.
void WriteQuietly(int fd, const std::string& data) {
    sigset_t brokenPipe, old, pending;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &old);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    if (write(fd, data.data(), data.size()) < 0 && errno == EPIPE && !alreadyPending) {
        const timespec now = {0, 0};
        sigtimedwait(&brokenPipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// NOTE: only where the pipe cannot be opened again (it belongs to another
// user, as when a test runs the program as another user than the one reading
// it): the kernel counts a pipe's room in pages, not bytes, and a page
// holds more than one write only while it is the last one written. A line
// (at most one page) goes in while three pages of the pipe are free by the
// bytes queued: one it may need, one a partly read page may hold, one for
// another writer between this look and the write.
bool PipeHasRoom(int fd) {
    const long page = sysconf(_SC_PAGESIZE);
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    int queued = 0;
    if (page <= 0 || capacity <= 0 || ioctl(fd, FIONREAD, &queued) != 0) return false;
    return capacity / page - (queued + page - 1) / page >= 3;
}

void WriteWithoutWaiting(const std::string& data) {
    struct stat st;
    if (fstat(STDERR_FILENO, &st) != 0) return;
    if (S_ISSOCK(st.st_mode)) {
        send(STDERR_FILENO, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        return;
    }
    const bool pipe = S_ISFIFO(st.st_mode);
    if (pipe || isatty(STDERR_FILENO)) {
        const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) {
            WriteQuietly(own, data);  // all of a line or none: a pipe takes a page in one piece
            close(own);
            return;
        }
        if (errno == ENXIO) return;  // a pipe nobody reads any more
        if (pipe && !PipeHasRoom(STDERR_FILENO)) return;
    }
    WriteQuietly(STDERR_FILENO, data);
}

}  // namespace

void SetMessagePrefix(const std::string& prefix) { snprintf(g_prefix, sizeof g_prefix, "%s", prefix.c_str()); }

void WriteMessageLine(const std::string& line) {
    const int saved = errno;  // a caller may still be reading it
    WriteWithoutWaiting(Fitted(line));
    errno = saved;
}

void Say(const std::string& text) { WriteMessageLine(std::string(Prefix()) + ": " + text); }

void SayFormatted(const char* format, ...) {
    const int saved = errno;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? (size_t)size : 0, '\0');
    if (size > 0) vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    errno = saved;
    Say(text);
}

}  // namespace common

#include "SessionLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace idle {

namespace {

std::string Getenv(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// The folder for the lock: the user's runtime folder, or one of the user's
// own under /tmp (made 0700 and checked to be ours, not a planted link).
std::string LockFolder() {
    const std::string runtime = Getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (!runtime.empty() && runtime[0] == '/' && stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return runtime;
    const std::string folder = "/tmp/velomire-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "";
    return folder;
}

// "wayland-1" -> "wayland-1", ":0" -> "x11-0", "/run/x/wl" -> "wayland-_run_x_wl"
std::string SessionName() {
    std::string name;
    const std::string wayland = Getenv("WAYLAND_DISPLAY");
    if (!wayland.empty())
        name = wayland.compare(0, 8, "wayland-") == 0 ? wayland : "wayland-" + wayland;
    else
        name = "x11-" + Getenv("DISPLAY");
    for (char& c : name)
        if (c == '/' || c == ':') c = '_';
    return name;
}

pid_t ReadPid(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const long pid = strtol(text, nullptr, 10);
    return pid > 0 ? (pid_t)pid : 0;
}

}  // namespace

std::string SessionLockPath() {
    const std::string folder = LockFolder();
    if (folder.empty()) return "";
    return folder + "/velomire-idle-" + SessionName() + ".lock";
}

SessionLock::~SessionLock() {
    if (m_fd >= 0) close(m_fd);  // the lock goes with the descriptor; the file stays
}

bool SessionLock::Acquire(pid_t* holder, std::string* why) {
    *holder = -1;
    const std::string path = SessionLockPath();
    if (path.empty()) {
        *why = "no private folder for the session's lock (XDG_RUNTIME_DIR unset and /tmp refused)";
        return false;
    }
    // NOTE: close-on-exec, so that a saver we start never holds the lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *holder = ReadPid(fd);
        *why = path;
        close(fd);
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != (ssize_t)pid.size()) {
        *why = "cannot write " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

pid_t RunningWatcher() {
    const std::string path = SessionLockPath();
    if (path.empty()) return 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    pid_t pid = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        // Held: the watcher may be between taking the lock and writing its pid.
        for (int i = 0; i < 50 && (pid = ReadPid(fd)) == 0; ++i) usleep(10000);
    }
    close(fd);
    return pid;
}

}  // namespace idle

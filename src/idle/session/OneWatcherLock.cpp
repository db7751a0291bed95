#include "session/OneWatcherLock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "ProcessHandle.h"
#include "ProgramPath.h"

namespace idle {

namespace {

std::string Getenv(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// The folder of the lock, held open: the file is opened inside the very
// folder that was checked, whatever its path names meanwhile.
struct LockFolder {
    Descriptor fd;
    std::string path;
};

// The XDG rule for a runtime folder: the user's own, and nobody else's to
// read or write (mode 0700).
bool PrivateFolder(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// Each missing folder on the way to path, made 0700 (the XDG rule for the
// folders of a user's state); ones that exist are left as they are.
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

// The folder at path, made when missing and then used only when it is the
// user's private one and no link (another user may have made it first).
bool OpenPrivateFolder(const std::string& path, LockFolder* folder) {
    MakeFolders(path);
    folder->fd = Descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (folder->fd.get() < 0 || !PrivateFolder(folder->fd.get())) return false;
    folder->path = path;
    return true;
}

// $XDG_STATE_HOME/velomire, else ~/.local/state/velomire: under the user's
// home, where no other user can make a folder first. "" without a home.
std::string StateFolder() {
    std::string state = Getenv("XDG_STATE_HOME");
    if (state.empty() || state[0] != '/') {
        const std::string home = Getenv("HOME");
        if (home.empty() || home[0] != '/') return "";
        state = home + "/.local/state";
    }
    return state + "/velomire";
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

std::string LockName() { return "velomire-idle-" + SessionName() + ".lock"; }

// The session's lock file, opened without following a link and without
// waiting (a FIFO would hold the open for ever), and then used only if it
// is a regular file of this user's with one link: a hard link to another
// file would be truncated. -1 with why.
int OpenLockFile(const LockFolder& folder, int flags, std::string* why) {
    const std::string path = folder.path + "/" + LockName();
    Descriptor fd(openat(folder.fd.get(), LockName().c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd.get() < 0) {
        *why = "cannot open " + path + ": " + strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) {
        *why = path + " is not the watcher's lock (a regular file of this user's with one link): remove it";
        return -1;
    }
    return fd.release();
}

struct flock WholeFile(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
    return lock;
}

// The process the kernel names as the holder of the file's lock, 0 if none.
pid_t LockHolder(int fd) {
    struct flock probe = WholeFile(F_WRLCK);
    if (fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    return probe.l_pid > 0 ? probe.l_pid : 0;
}

// Whether the private folder at path holds the session's lock, held now:
// nothing is made.
bool HeldLockIn(const std::string& path, LockFolder* folder) {
    folder->fd = Descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (folder->fd.get() < 0 || !PrivateFolder(folder->fd.get())) return false;
    const Descriptor fd(openat(folder->fd.get(), LockName().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0 || LockHolder(fd.get()) <= 0) return false;
    folder->path = path;
    return true;
}

// The user's runtime folder when it is private, else one of the user's own
// under /tmp, else (another user made that one first) one in the home.
// NOTE: a watcher sent home keeps its lock there after the /tmp folder is
// gone; a lock held in the home comes before /tmp, so that the next watcher
// finds it there instead of starting a second one in a new /tmp folder.
bool OpenLockFolder(LockFolder* folder) {
    const std::string runtime = Getenv("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime[0] == '/') {
        folder->fd = Descriptor(open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder->fd.get() >= 0 && PrivateFolder(folder->fd.get())) {
            folder->path = runtime;
            return true;
        }
    }
    const std::string state = StateFolder();
    if (!state.empty() && HeldLockIn(state, folder)) return true;
    if (OpenPrivateFolder("/tmp/velomire-" + std::to_string(getuid()), folder)) return true;
    return !state.empty() && OpenPrivateFolder(state, folder);
}

// A process of this user (real and effective) running velomire-idle: by
// name, or the very file this process runs. Another user's process keeps
// its program to itself (readlink is refused).
bool IsOurWatcher(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    std::string line;
    bool ours = false;
    while (std::getline(status, line)) {
        unsigned long real = 0, effective = 0;
        if (sscanf(line.c_str(), "Uid: %lu %lu", &real, &effective) == 2) {
            ours = real == getuid() && effective == geteuid();
            break;
        }
    }
    if (!ours) return false;
    const std::string program = common::ProgramPath(proc + "/exe");
    if (program.empty()) return false;
    if (program.substr(program.rfind('/') + 1) == "velomire-idle") return true;
    struct stat theirs, own;
    return stat((proc + "/exe").c_str(), &theirs) == 0 && stat("/proc/self/exe", &own) == 0 &&
           theirs.st_dev == own.st_dev && theirs.st_ino == own.st_ino;
}

// The session's watcher, proven, with a pidfd of it (-1 where the kernel has
// none): the lock's holder, checked after the pidfd pins it and found still
// holding the lock, so the checks were of that process and no other that
// took its pid.
pid_t ProvenWatcher(Descriptor* pidfd) {
    LockFolder folder;
    std::string why;
    if (!OpenLockFolder(&folder)) return 0;
    const Descriptor fd(OpenLockFile(folder, O_RDONLY, &why));
    if (fd.get() < 0) return 0;
    const pid_t holder = LockHolder(fd.get());
    if (holder <= 0) return 0;
    *pidfd = Descriptor(common::OpenProcessHandle(holder));
    if (!IsOurWatcher(holder) || LockHolder(fd.get()) != holder) return 0;
    return holder;
}

}  // namespace

OneWatcherLock::~OneWatcherLock() {
    if (m_fd >= 0) close(m_fd);  // the lock goes with the descriptor; the file stays
}

bool OneWatcherLock::Acquire(pid_t* holder, std::string* why) {
    *holder = -1;
    LockFolder folder;
    if (!OpenLockFolder(&folder)) {
        *why = "no private folder for the session's lock (XDG_RUNTIME_DIR not the user's own with mode 0700, "
               "/tmp/velomire-" + std::to_string(getuid()) + " and " +
               (StateFolder().empty() ? std::string("a folder in HOME") : StateFolder()) + " refused)";
        return false;
    }
    // NOTE: close-on-exec (OpenLockFile), so that a saver we start never
    // holds the lock; a record lock is not inherited across fork either.
    Descriptor fd(OpenLockFile(folder, O_RDWR | O_CREAT, why));
    if (fd.get() < 0) return false;
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(fd.get(), F_SETLK, &lock) != 0) {
        *holder = LockHolder(fd.get());
        *why = folder.path + "/" + LockName();
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd.get(), 0) != 0 || pwrite(fd.get(), pid.data(), pid.size(), 0) != (ssize_t)pid.size()) {
        *why = "cannot write " + folder.path + "/" + LockName() + ": " + strerror(errno);
        return false;
    }
    m_fd = fd.release();
    return true;
}

pid_t RunningWatcher() {
    Descriptor pidfd;
    return ProvenWatcher(&pidfd);
}

pid_t StopRunningWatcher() {
    Descriptor pidfd;
    const pid_t pid = ProvenWatcher(&pidfd);
    if (pid <= 0) return 0;
    if (pidfd.get() >= 0) {
        if (common::SignalProcessHandle(pidfd.get(), SIGTERM) != 0) return 0;  // it ended just now
        pollfd ended = {pidfd.get(), POLLIN, 0};  // readable once the process has ended
        poll(&ended, 1, 5000);
        return pid;
    }
    // A kernel without pidfds: the pid, as checked a moment ago.
    if (kill(pid, SIGTERM) != 0) return 0;
    for (int i = 0; i < 500 && RunningWatcher() == pid; ++i) usleep(10000);
    return pid;
}

}  // namespace idle

// The saver's benchmark: frame rate, CPU per frame, start and end latency and
// memory of the native build and of Velomire.scr under Wine, side by side
// with two floor programs, each on a private Xvfb. Prints one markdown table;
// it judges nothing (the targets stand beside the figures) and exits 0 unless
// it could not measure at all.
//
//   saver_bench --shim libswap_counter.so --scene-floor P --clear-floor P
//               [--native P] [--wine-loader P --wine-server P --wine-scr P]
//               [--planet res/planet.bmp] [--long [--long-for SECONDS]] [--quick]
//
// Frames are counted by the preloaded swap counter (bench/swap_counter.c),
// which also names the process that swaps: under Wine that is the process
// whose CPU and memory are read. CPU figures are utime + stime of
// /proc/PID/stat over a window that starts 2 s after the first swap and lasts
// 5 s, in three rounds of the four programs in turn (see Representative).
// Latency comes from runs of its own: start to the end of the first swap
// call; a synthetic key press to the saver's window going (UnmapNotify or
// DestroyNotify on the root) and to the process's end (its pidfd).
// Wine's environment (WINEPREFIX and friends) comes from the caller.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include "swap_counter.h"
}

namespace {

using Ns = int64_t;
constexpr Ns kMs = 1000000;
constexpr Ns kSec = 1000 * kMs;

Ns Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (Ns)ts.tv_sec * kSec + ts.tv_nsec;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------- /proc

// utime + stime of a whole process (all its threads, live and ended), in ns.
std::optional<Ns> ProcessCpu(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // Field 3 (state) is the first after the name; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    const long hz = sysconf(_SC_CLK_TCK);
    return (Ns)((utime + stime) * (kSec / hz));
}

// A field of /proc/PID/status in kB (VmRSS, VmHWM).
std::optional<long> StatusKb(pid_t pid, const char* field) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
    return std::nullopt;
}

// CPU busy time of the whole machine (all cores), in ns.
Ns MachineBusy() {
    std::istringstream stat(ReadFile("/proc/stat"));
    std::string cpu;
    unsigned long long v[8] = {};
    stat >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7];
    // user nice system idle iowait irq softirq steal: everything but idle and iowait.
    const unsigned long long busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
    return (Ns)(busy * (kSec / sysconf(_SC_CLK_TCK)));
}

// The running wineserver of the prefix named by WINEPREFIX, if any: the one
// whose environment carries the same prefix.
pid_t FindWineServer() {
    const char* prefix = getenv("WINEPREFIX");
    if (prefix == nullptr) return 0;
    const std::string want = std::string("WINEPREFIX=") + prefix;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = (pid_t)atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        if (ReadFile(dir + "/comm").rfind("wineserver", 0) != 0) continue;
        std::string env = ReadFile(dir + "/environ");
        for (size_t at = 0; at < env.size();) {
            const size_t end = env.find('\0', at);
            if (env.compare(at, end - at, want) == 0) found = pid;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    closedir(proc);
    return found;
}

// ---------------------------------------------------------------- processes

struct Child {
    pid_t pid = 0;
    int pidfd = -1;
    int stdoutFd = -1;
};

Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& errLog, bool captureStdout) {
    int out[2] = {-1, -1};
    if (captureStdout && pipe2(out, O_CLOEXEC) != 0) out[0] = out[1] = -1;
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        const int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        dup2(out[1] >= 0 ? out[1] : null, 1);
        dup2(err >= 0 ? err : null, 2);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing outlives a bench that is killed
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (out[1] >= 0) close(out[1]);
    c.stdoutFd = out[0];
    c.pidfd = (int)syscall(SYS_pidfd_open, c.pid, 0);
    return c;
}

// Ends a child that is still there (TERM, then KILL) and reaps it.
void Reap(Child& c) {
    if (c.pid <= 0) return;
    if (waitpid(c.pid, nullptr, WNOHANG) == 0) {
        kill(c.pid, SIGTERM);
        const Ns deadline = Now() + 3 * kSec;
        while (waitpid(c.pid, nullptr, WNOHANG) == 0) {
            if (Now() > deadline) {
                kill(c.pid, SIGKILL);
                waitpid(c.pid, nullptr, 0);
                break;
            }
            usleep(10000);
        }
    }
    if (c.pidfd >= 0) close(c.pidfd);
    if (c.stdoutFd >= 0) close(c.stdoutFd);
    c = Child();
}

int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             Ns timeout) {
    Child c = Spawn(argv, env, "/dev/null", false);
    const Ns deadline = Now() + timeout;
    int status = 0;
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
        if (Now() > deadline) {
            Reap(c);
            return -1;
        }
        usleep(20000);
    }
    if (c.pidfd >= 0) close(c.pidfd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------- Xvfb

class Xvfb {
public:
    Xvfb(int width, int height) : width_(width), height_(height) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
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
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0) {
            char ch;
            if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
            number += ch;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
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

// Windows come and go under the bench's feet (one may be gone before its
// attributes are asked for): X errors are expected and ignored.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// What the bench sees of the display: top-level windows mapped, unmapped and
// destroyed (SubstructureNotify on the root), and synthetic key presses.
class Watcher {
public:
    explicit Watcher(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr) return;
        root_ = DefaultRootWindow(dpy_);
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    ~Watcher() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }
    int fd() const { return ConnectionNumber(dpy_); }

    // Forgets what was seen so far (a new program is about to start).
    void reset() {
        drain();
        saver_ = 0;
        goneAt_ = 0;
        armed_ = false;
    }
    // Reads every queued event, stamping each with the time it was read.
    void drain() {
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            const Ns t = Now();
            if (e.type == MapNotify && e.xmap.event == root_) {
                XWindowAttributes a;
                // The saver's window is the full-screen one mapped last.
                if (XGetWindowAttributes(dpy_, e.xmap.window, &a) &&
                    a.width == WidthOfScreen(DefaultScreenOfDisplay(dpy_)) &&
                    a.height == HeightOfScreen(DefaultScreenOfDisplay(dpy_)))
                    saver_ = e.xmap.window;
            } else if (e.type == UnmapNotify && e.xunmap.event == root_ && e.xunmap.window == saver_) {
                if (armed_ && goneAt_ == 0) goneAt_ = t;
            } else if (e.type == DestroyNotify && e.xdestroywindow.event == root_ &&
                       e.xdestroywindow.window == saver_) {
                if (armed_ && goneAt_ == 0) goneAt_ = t;
            }
        }
    }
    bool saverMapped() const { return saver_ != 0; }
    Ns goneAt() const { return goneAt_; }

    // Presses and releases a letter key; returns the time the press left.
    // From then on the saver's window going is watched for.
    Ns pressKey() {
        drain();
        armed_ = true;
        const KeyCode code = XKeysymToKeycode(dpy_, XK_a);
        const Ns t = Now();
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XFlush(dpy_);
        XTestFakeKeyEvent(dpy_, code, False, 1);
        XFlush(dpy_);
        return t;
    }

private:
    Display* dpy_ = nullptr;
    Window root_ = 0;
    Window saver_ = 0;
    Ns goneAt_ = 0;
    bool armed_ = false;
};

// ---------------------------------------------------------------- the swap log

class SwapLogFile {
public:
    explicit SwapLogFile(const std::string& path) : path_(path) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        if (ftruncate(fd, VELOMIRE_SWAP_LOG_SIZE) == 0) {
            void* p = mmap(nullptr, VELOMIRE_SWAP_LOG_SIZE, PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) log_ = static_cast<const SwapLog*>(p);
        }
        close(fd);
    }
    ~SwapLogFile() {
        if (log_ != nullptr) munmap(const_cast<SwapLog*>(log_), VELOMIRE_SWAP_LOG_SIZE);
        unlink(path_.c_str());
    }
    bool ok() const { return log_ != nullptr; }
    const std::string& path() const { return path_; }
    uint64_t swaps() const { return __atomic_load_n(&log_->swaps, __ATOMIC_ACQUIRE); }
    Ns firstSwapDone() const { return __atomic_load_n(&log_->firstSwapDoneNs, __ATOMIC_ACQUIRE); }
    pid_t swapPid() const { return __atomic_load_n(&log_->swapPid, __ATOMIC_ACQUIRE); }
    uint64_t foreignSwaps() const { return __atomic_load_n(&log_->foreignSwaps, __ATOMIC_ACQUIRE); }
    using Histogram = std::vector<uint32_t>;
    Histogram intervals() const { return Read(log_->intervals); }
    Histogram swapDurations() const { return Read(log_->swapDurations); }

private:
    static Histogram Read(const uint32_t (&buckets)[VELOMIRE_SWAP_BUCKETS]) {
        Histogram h(VELOMIRE_SWAP_BUCKETS);
        for (int i = 0; i < VELOMIRE_SWAP_BUCKETS; ++i) h[i] = __atomic_load_n(&buckets[i], __ATOMIC_RELAXED);
        return h;
    }
    std::string path_;
    const SwapLog* log_ = nullptr;
};

// ---------------------------------------------------------------- programs and runs

struct Program {
    std::string key;    // native, wine, scene, clear
    std::string label;  // as printed
    std::vector<std::string> argv;
    bool isWine = false;
    std::string missing;  // why it cannot run, empty when it can
};

struct Options {
    std::string shim, work;
    bool longRun = false, quick = false;
    std::string wineServer;
    Ns warmup = 2 * kSec, window = 5 * kSec;
    int latencyRuns = 5;
    int rounds = 3;
    Ns longFor = 600 * kSec;  // --long: how long the memory runs last
};
Options g_opt;
std::string g_renderer;

// Median, 99th percentile and longest of a histogram of the swap counter, in
// ms: each figure is the upper edge of its bucket, infinite for the last
// bucket (which takes every longer time).
struct Spread {
    double median = NAN, p99 = NAN, longest = NAN;
};

Spread SpreadOf(const std::vector<uint32_t>& after, const std::vector<uint32_t>& before) {
    Spread out;
    std::vector<uint64_t> h(after.size());
    uint64_t n = 0;
    for (size_t i = 0; i < h.size(); ++i) n += h[i] = after[i] - before[i];
    const uint64_t half = (n + 1) / 2, p99 = (n * 99 + 99) / 100;
    uint64_t seen = 0;
    for (size_t i = 0; i < h.size() && n > 0; ++i) {
        if (h[i] == 0) continue;
        const double edge = i + 1 == h.size() ? INFINITY : (double)(i + 1) * VELOMIRE_SWAP_BUCKET_US / 1000.0;
        if (seen < half && seen + h[i] >= half) out.median = edge;
        if (seen < p99 && seen + h[i] >= p99) out.p99 = edge;
        seen += h[i];
        out.longest = edge;
    }
    return out;
}

std::string SpreadText(const Spread& s) {
    if (std::isnan(s.median)) return "–";
    auto one = [](double v) {
        char b[24];
        if (std::isinf(v))
            snprintf(b, sizeof b, "> %.2f", (VELOMIRE_SWAP_BUCKETS - 1) * VELOMIRE_SWAP_BUCKET_US / 1000.0);
        else
            snprintf(b, sizeof b, "%.2f", v);
        return std::string(b);
    };
    return one(s.median) + " / " + one(s.p99) + " / " + one(s.longest);
}

// What one run of a program measured; NaN / 0 where not measured.
struct RunResult {
    std::string error;
    double startToFirstFrameMs = NAN;
    double fps = NAN, cpuMsPerFrame = NAN, xMsPerFrame = NAN, wineServerMsPerFrame = NAN;
    double otherCpuPercent = NAN;  // other processes' CPU during the window, % of one core
    Spread intervals, swapCalls;  // between swaps, and inside each swap call, in the window
    double keyToGoneMs = NAN, keyToEndMs = NAN;
    int exitCode = -1;
    long rssAt10sKb = 0, hwmKb = 0;
    uint64_t foreignSwaps = 0;
    double fpsLow = NAN, fpsHigh = NAN;  // range over the quiet rounds
    int quietRounds = 0;
};

struct RunPlan {
    bool steady = false;     // measure frame rate and CPU over the window
    Ns holdAfterFirst = 0;   // how long to run after the first frame (latency runs)
    Ns runFor = 0;           // memory runs: total time from the start
    std::vector<Ns> rssAt;   // also read VmRSS at these times from the start
    std::vector<long>* rssOut = nullptr;  // VmRSS and RssAnon of each of those readings
};

std::string Ms(double v, int decimals = 1) {
    if (std::isnan(v)) return "–";
    char b[32];
    snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

void ReadRendererLine(Child& c) {
    if (c.stdoutFd < 0 || !g_renderer.empty()) return;
    pollfd p = {c.stdoutFd, POLLIN, 0};
    std::string line;
    while (poll(&p, 1, 0) > 0) {
        char ch;
        if (read(c.stdoutFd, &ch, 1) != 1 || ch == '\n') break;
        line += ch;
    }
    if (line.rfind("renderer: ", 0) == 0) g_renderer = line.substr(10);
}

// Waits on the X connection and the child's pidfd until the deadline or
// until the child ends; returns true when it ended.
bool PumpUntil(Watcher& w, Child& c, Ns deadline, int* status) {
    for (;;) {
        w.drain();
        if (waitpid(c.pid, status, WNOHANG) == c.pid) return true;
        const Ns now = Now();
        if (now >= deadline) return false;
        pollfd p[2] = {{w.fd(), POLLIN, 0}, {c.pidfd, POLLIN, 0}};
        const int ms = (int)std::min<Ns>((deadline - now + kMs - 1) / kMs, 50);
        poll(p, c.pidfd >= 0 ? 2 : 1, ms);
    }
}

RunResult Run(const Program& prog, Xvfb& x, const RunPlan& plan) {
    RunResult r;
    Watcher w(x.display());
    if (!w.ok()) {
        r.error = "cannot open " + x.display();
        return r;
    }
    w.reset();
    static int serial = 0;
    SwapLogFile log(g_opt.work + "/swaps-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    if (!log.ok()) {
        r.error = "cannot make the swap log";
        return r;
    }
    std::map<std::string, std::string> env = {
        {"DISPLAY", x.display()}, {"LD_PRELOAD", g_opt.shim}, {"VELOMIRE_SWAP_LOG", log.path()}};
    const std::string errLog = g_opt.work + "/" + prog.key + ".stderr";

    const Ns start = Now();
    Child c = Spawn(prog.argv, env, errLog, prog.key == "scene");
    int status = 0;
    bool ended = false;

    // The first frame.
    const Ns firstDeadline = start + (prog.isWine ? 60 : 20) * kSec;
    while (log.firstSwapDone() == 0 && !ended && Now() < firstDeadline)
        ended = PumpUntil(w, c, std::min(Now() + 5 * kMs, firstDeadline), &status);
    if (log.firstSwapDone() == 0) {
        r.error = ended ? "ended before its first frame (see " + errLog + ")" : "no frame within the time allowed";
        Reap(c);
        return r;
    }
    const Ns first = log.firstSwapDone();
    r.startToFirstFrameMs = (double)(first - start) / kMs;
    ReadRendererLine(c);
    const pid_t renderer = log.swapPid();

    // Timed readings, in order.
    struct Reading {
        Ns at;
        int kind;  // 0 window start, 1 window end, 2 RSS sample
        size_t index;
    };
    std::vector<Reading> readings;
    if (plan.steady) {
        readings.push_back({first + g_opt.warmup, 0, 0});
        readings.push_back({first + g_opt.warmup + g_opt.window, 1, 0});
    }
    for (size_t i = 0; i < plan.rssAt.size(); ++i) readings.push_back({start + plan.rssAt[i], 2, i});
    std::sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) { return a.at < b.at; });

    uint64_t swaps0 = 0;
    std::vector<uint32_t> intervals0, swapCalls0;
    Ns t0 = 0, cpu0 = 0, x0 = 0, ws0 = 0, busy0 = 0;
    const pid_t wineServer = prog.isWine ? FindWineServer() : 0;
    for (const Reading& rd : readings) {
        if (PumpUntil(w, c, rd.at, &status)) {
            ended = true;
            break;
        }
        if (rd.kind == 2) {
            const long kb = StatusKb(renderer, "VmRSS").value_or(0);
            if (plan.rssOut != nullptr)
                plan.rssOut->insert(plan.rssOut->end(), {kb, StatusKb(renderer, "RssAnon").value_or(0)});
            if (plan.rssAt[rd.index] == 10 * kSec) r.rssAt10sKb = kb;
            continue;
        }
        const uint64_t swaps = log.swaps();
        const Ns t = Now();
        const Ns cpu = ProcessCpu(renderer).value_or(0), xc = ProcessCpu(x.pid()).value_or(0);
        const Ns ws = wineServer != 0 ? ProcessCpu(wineServer).value_or(0) : 0;
        const Ns busy = MachineBusy();
        if (rd.kind == 0) {
            swaps0 = swaps, t0 = t, cpu0 = cpu, x0 = xc, ws0 = ws, busy0 = busy;
            intervals0 = log.intervals(), swapCalls0 = log.swapDurations();
        } else {
            r.intervals = SpreadOf(log.intervals(), intervals0);
            r.swapCalls = SpreadOf(log.swapDurations(), swapCalls0);
            const double frames = (double)(swaps - swaps0);
            r.fps = frames / ((double)(t - t0) / kSec);
            if (frames > 0) {
                r.cpuMsPerFrame = (double)(cpu - cpu0) / kMs / frames;
                r.xMsPerFrame = (double)(xc - x0) / kMs / frames;
                if (wineServer != 0) r.wineServerMsPerFrame = (double)(ws - ws0) / kMs / frames;
            }
            const Ns ours = (cpu - cpu0) + (xc - x0) + (ws - ws0);
            r.otherCpuPercent = 100.0 * (double)std::max<Ns>(0, (busy - busy0) - ours) / (double)(t - t0);
        }
    }
    if (!ended && plan.runFor > 0) ended = PumpUntil(w, c, start + plan.runFor, &status);
    if (!ended && plan.holdAfterFirst > 0) ended = PumpUntil(w, c, first + plan.holdAfterFirst, &status);
    if (ended) {
        r.error = "ended by itself (see " + errLog + ")";
        Reap(c);
        return r;
    }
    r.hwmKb = StatusKb(renderer, "VmHWM").value_or(0);
    r.foreignSwaps = log.foreignSwaps();

    // The end: a key press, then the window's going and the process's end.
    w.drain();
    if (!w.saverMapped()) {
        r.error = "no full-screen window seen";
        Reap(c);
        return r;
    }
    const Ns key = w.pressKey();
    const Ns endDeadline = key + 10 * kSec;
    ended = false;
    while (!ended && Now() < endDeadline) ended = PumpUntil(w, c, endDeadline, &status);
    const Ns endAt = Now();
    w.drain();
    if (w.goneAt() != 0) r.keyToGoneMs = (double)(w.goneAt() - key) / kMs;
    if (ended) {
        r.keyToEndMs = (double)(endAt - key) / kMs;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (c.pidfd >= 0) close(c.pidfd);
        if (c.stdoutFd >= 0) close(c.stdoutFd);
    } else {
        Reap(c);
    }
    return r;
}

// A persistent wineserver for the bench's prefix, so that each start of the
// saver finds it running. Wine's desktop process stays with the display it
// first served, so each display gets a fresh server (and any left over from
// an interrupted run goes first).
void StartWineServer(const std::string& display) {
    if (g_opt.wineServer.empty()) return;
    RunToEnd({g_opt.wineServer, "-k"}, {{"DISPLAY", display}}, 20 * kSec);
    RunToEnd({g_opt.wineServer, "-p"}, {{"DISPLAY", display}}, 20 * kSec);
}

void StopWineServer() {
    if (!g_opt.wineServer.empty()) RunToEnd({g_opt.wineServer, "-k"}, {}, 20 * kSec);
}

double Median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }), v.end());
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double Max(const std::vector<double>& v) {
    double m = NAN;
    for (double d : v)
        if (!std::isnan(d)) m = std::isnan(m) ? d : std::max(m, d);
    return m;
}

constexpr double kQuietPercent = 25;  // other processes' CPU, % of a core, below which a round is quiet

RunResult Representative(const std::vector<RunResult>& runs) {
    std::vector<const RunResult*> quiet, measured;
    for (const RunResult& r : runs) {
        if (!r.error.empty()) continue;
        measured.push_back(&r);
        if (r.otherCpuPercent < kQuietPercent) quiet.push_back(&r);
    }
    if (measured.empty()) return runs.empty() ? RunResult() : runs.back();
    RunResult out;
    if (!quiet.empty()) {
        std::sort(quiet.begin(), quiet.end(), [](const RunResult* a, const RunResult* b) { return a->fps < b->fps; });
        out = *quiet[(quiet.size() - 1) / 2];
        out.fpsLow = quiet.front()->fps, out.fpsHigh = quiet.back()->fps;
        out.quietRounds = (int)quiet.size();
        // CPU per frame is the median over the quiet rounds on its own: it
        // moves with the frame rate (waiting rasteriser threads cost CPU).
        auto median = [&](double RunResult::*field) {
            std::vector<double> v;
            for (const RunResult* r : quiet) v.push_back(r->*field);
            return Median(v);
        };
        out.cpuMsPerFrame = median(&RunResult::cpuMsPerFrame);
        out.xMsPerFrame = median(&RunResult::xMsPerFrame);
        out.wineServerMsPerFrame = median(&RunResult::wineServerMsPerFrame);
    } else {
        out = **std::min_element(measured.begin(), measured.end(), [](const RunResult* a, const RunResult* b) {
            return a->otherCpuPercent < b->otherCpuPercent;
        });
    }
    return out;
}

// Native's CPU per frame over the scene floor's: the median of the ratios of
// the rounds in which both were measured (quiet ones when there are any).
// The two run one after the other in each round, so they share the state of
// the machine better than medians taken apart would.
double CpuRatio(const std::vector<RunResult>& native, const std::vector<RunResult>& floor) {
    std::vector<double> quiet, all;
    for (size_t i = 0; i < native.size() && i < floor.size(); ++i) {
        const RunResult &n = native[i], &f = floor[i];
        if (!n.error.empty() || !f.error.empty() || !(f.cpuMsPerFrame > 0)) continue;
        all.push_back(n.cpuMsPerFrame / f.cpuMsPerFrame);
        if (n.otherCpuPercent < kQuietPercent && f.otherCpuPercent < kQuietPercent) quiet.push_back(all.back());
    }
    return Median(quiet.empty() ? all : quiet);
}

// ---------------------------------------------------------------- the table

std::string Mib(long kb) {
    if (kb <= 0) return "–";
    char b[32];
    snprintf(b, sizeof b, "%.1f", kb / 1024.0);
    return b;
}

std::string Verdict(bool known, bool met) { return !known ? "–" : met ? "met" : "**missed**"; }

struct Row {
    std::string figure;
    std::map<std::string, std::string> cells;  // by program key
    std::string target, verdict;
};

std::string MachineLine() {
    std::string cpu;
    std::istringstream info(ReadFile("/proc/cpuinfo"));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    utsname u;
    uname(&u);
    return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, Linux " + u.release;
}

}  // namespace

int main(int argc, char** argv) {
    std::string native, wineLoader, wineScr, sceneFloor, clearFloor, planet;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--shim") g_opt.shim = next();
        else if (a == "--native") native = next();
        else if (a == "--wine-loader") wineLoader = next();
        else if (a == "--wine-server") g_opt.wineServer = next();
        else if (a == "--wine-scr") wineScr = next();
        else if (a == "--scene-floor") sceneFloor = next();
        else if (a == "--clear-floor") clearFloor = next();
        else if (a == "--planet") planet = next();
        else if (a == "--long") g_opt.longRun = true;
        else if (a == "--quick") g_opt.quick = true;
        else if (a == "--long-for") g_opt.longFor = (Ns)atoi(next().c_str()) * kSec;
        else {
            fprintf(stderr, "saver_bench: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (g_opt.shim.empty() || sceneFloor.empty() || clearFloor.empty()) {
        fprintf(stderr, "usage: saver_bench --shim LIB --scene-floor P --clear-floor P [--native P]\n"
                        "       [--wine-loader P --wine-server P --wine-scr P] [--planet BMP] [--long] [--quick]\n");
        return 2;
    }
    if (g_opt.quick) g_opt.window = 3 * kSec, g_opt.warmup = 1 * kSec, g_opt.latencyRuns = 2, g_opt.rounds = 1;
    char work[] = "/tmp/velomire-bench-XXXXXX";
    if (mkdtemp(work) == nullptr) return 1;
    g_opt.work = work;
    signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(IgnoreXError);

    auto exists = [](const std::string& p) { return !p.empty() && access(p.c_str(), X_OK) == 0; };
    auto readable = [](const std::string& p) { return !p.empty() && access(p.c_str(), R_OK) == 0; };
    std::vector<Program> programs = {
        {"native", "native", {native, "/s"}, false, exists(native) ? "" : "not built"},
        {"wine", "Wine", {wineLoader, wineScr, "/s"}, true,
         exists(wineLoader) && readable(wineScr) ? "" : "no Wine or no Windows build"},
        {"scene", "scene floor", {sceneFloor, "--key-ends"}, false, exists(sceneFloor) ? "" : "not built"},
        {"clear", "clear floor", {clearFloor, "--key-ends"}, false, exists(clearFloor) ? "" : "not built"},
    };
    if (!planet.empty()) programs[2].argv.push_back(planet);
    auto byKey = [&](const std::string& k) -> const Program& {
        for (const Program& p : programs)
            if (p.key == k) return p;
        return programs[0];
    };

    const std::vector<std::pair<int, int>> sizes = {{1024, 768}, {1920, 1080}};
    std::map<std::string, std::vector<RunResult>> rounds[2];  // by size, by program
    std::map<std::string, RunResult> steady[2];                // the round that stands for each
    std::map<std::string, std::vector<RunResult>> latency;     // at 1024 x 768
    std::map<std::string, std::vector<long>> longRss;  // --long: VmRSS, RssAnon at 10 s and at the end; VmHWM
    std::map<std::string, RunResult> longRuns;
    std::map<std::string, RunResult> memory;                   // first round at 1024 x 768

    for (size_t s = 0; s < sizes.size(); ++s) {
        Xvfb x(sizes[s].first, sizes[s].second);
        if (!x.ok()) {
            fprintf(stderr, "saver_bench: Xvfb did not start\n");
            return 1;
        }
        fprintf(stderr, "== %dx%d on %s\n", x.width(), x.height(), x.display().c_str());
        bool wineStarted = false;
        // Rounds of the four programs in turn. With a software renderer a
        // frame takes most of a tick, so the frame rate varies from run to
        // run even on a quiet machine: the round that stands for a program
        // is its median by frame rate among the quiet rounds (other processes
        // below a quarter of a core), else the quietest. Memory is read in the
        // first round at 1024 x 768, 10 s after start.
        for (int round = 0; round < g_opt.rounds; ++round) {
            for (const char* key : {"clear", "scene", "native", "wine"}) {
                const Program& p = byKey(key);
                if (!p.missing.empty()) continue;
                if (p.isWine && !wineStarted) {
                    StartWineServer(x.display());
                    wineStarted = true;
                }
                RunPlan plan;
                plan.steady = true;
                if (s == 0 && round == 0) plan.rssAt = {10 * kSec};
                fprintf(stderr, "   round %d  %-12s frame rate, CPU%s ...", round + 1, p.label.c_str(),
                        plan.rssAt.empty() ? "" : ", memory");
                const RunResult r = Run(p, x, plan);
                fprintf(stderr, " %s, %s ms CPU per frame (gaps %s ms; others %s %%)\n",
                        r.error.empty() ? (Ms(r.fps) + " fps").c_str() : r.error.c_str(),
                        Ms(r.cpuMsPerFrame, 2).c_str(), SpreadText(r.intervals).c_str(),
                        Ms(r.otherCpuPercent, 0).c_str());
                if (!plan.rssAt.empty()) memory[key] = r;
                rounds[s][key].push_back(r);
            }
        }
        for (auto& [key, runs] : rounds[s]) steady[s][key] = Representative(runs);
        if (s == 0) {
            // Start and end latency, on the smaller screen, in runs of their
            // own: under Wine the first steady run was the first start of a
            // fresh server, which also starts Wine's own services.
            for (const char* key : {"native", "wine", "scene", "clear"}) {
                const Program& p = byKey(key);
                if (!p.missing.empty()) continue;
                fprintf(stderr, "   %-12s start and end latency ...", p.label.c_str());
                for (int i = 0; i < g_opt.latencyRuns; ++i) {
                    RunPlan plan;
                    plan.holdAfterFirst = 1 * kSec;
                    latency[key].push_back(Run(p, x, plan));
                    fprintf(stderr, " %s", latency[key].back().error.empty() ? "." : "x");
                }
                fprintf(stderr, "\n");
            }
        }
        // Wine's desktop process stays with the display it first served.
        if (wineStarted) StopWineServer();
    }
    if (g_opt.longRun) {
        // Ten minutes of the native build, then of the scene floor, each
        // alone: a second program on the two cores would change how far
        // each has come by its 10 s reading.
        for (const char* key : {"native", "scene"}) {
            const Program& p = byKey(key);
            if (!p.missing.empty()) continue;
            fprintf(stderr, "== %s for %.0f s (memory) ...\n", p.label.c_str(), (double)g_opt.longFor / kSec);
            Xvfb x(1024, 768);
            RunPlan plan;
            std::vector<long> rss;
            plan.rssAt = {10 * kSec, g_opt.longFor};
            plan.rssOut = &rss;
            plan.runFor = g_opt.longFor + kSec;
            longRuns[key] = Run(p, x, plan);
            rss.resize(4);
            longRss[key] = {rss[0], rss[1], rss[2], rss[3], longRuns[key].hwmKb};
        }
    }

    // ------------------------------------------------------------ one table
    const std::vector<std::string> cols = {"native", "wine", "scene", "clear"};
    std::vector<Row> rows;
    auto cell = [&](const std::string& key, const std::string& value, const std::string& error) {
        if (!byKey(key).missing.empty()) return std::string("(") + byKey(key).missing + ")";
        if (!error.empty()) return "(" + error + ")";
        return value;
    };
    const char* sizeNames[2] = {"1024×768", "1920×1080"};
    bool anyBusy = false;
    for (int s = 0; s < 2; ++s) {
        Row fps{std::string("frames per second, ") + sizeNames[s] + " (tick allows 100): median (range) of quiet rounds",
                {}, "", ""};
        Row cpu{std::string("CPU ms per frame, ") + sizeNames[s], {}, "native within 5 % of scene floor", ""};
        Row xs{std::string("X server CPU ms per frame, ") + sizeNames[s], {}, "", ""};
        Row gaps{std::string("time between swaps, ms (to 0.25): median / 99th pct / longest, ") + sizeNames[s], {}, "",
                 ""};
        Row inSwap{std::string("time inside glXSwapBuffers (rasteriser finishing, copy), ms: median / 99th pct / "
                               "longest, ") +
                       sizeNames[s],
                   {}, "(for reading the others)", ""};
        Row other{std::string("other processes' CPU during the window, % of a core, ") + sizeNames[s], {}, "", ""};
        for (const auto& k : cols) {
            const RunResult& r = steady[s][k];
            // A mark where other processes took more than a quarter of a core.
            const std::string busy = r.otherCpuPercent >= kQuietPercent ? " †" : "";
            if (!busy.empty()) anyBusy = true;
            const std::string range =
                r.quietRounds > 1 ? " (" + Ms(r.fpsLow) + "–" + Ms(r.fpsHigh) + ")" : "";
            fps.cells[k] = cell(k, Ms(r.fps) + range + busy, r.error);
            cpu.cells[k] = cell(k, Ms(r.cpuMsPerFrame, 2) + busy, r.error);
            xs.cells[k] = cell(k, Ms(r.xMsPerFrame, 2), r.error);
            other.cells[k] = cell(k, Ms(r.otherCpuPercent, 0), r.error);
            gaps.cells[k] = cell(k, SpreadText(r.intervals), r.error);
            inSwap.cells[k] = cell(k, SpreadText(r.swapCalls), r.error);
        }
        const RunResult& n = steady[s]["native"];
        const RunResult& w = steady[s]["wine"];
        if (s == 0) {
            fps.target = "native ≥ 99.5; Wine ≥ 99";
            fps.verdict = "native " + Verdict(!std::isnan(n.fps), n.fps >= 99.5) + ", Wine " +
                          Verdict(!std::isnan(w.fps), w.fps >= 99.0);
        } else {
            fps.target = "native ≥ 97";
            fps.verdict = "native " + Verdict(!std::isnan(n.fps), n.fps >= 97.0);
        }
        const double ratio = CpuRatio(rounds[s]["native"], rounds[s]["scene"]);
        if (!std::isnan(ratio))
            cpu.cells["native"] += " (" + std::string(ratio >= 1 ? "+" : "") + Ms((ratio - 1) * 100) + " %)";
        cpu.verdict = Verdict(!std::isnan(ratio), ratio <= 1.05);
        xs.target = other.target = "(for reading the others)";
        Row ws{std::string("wineserver CPU ms per frame, ") + sizeNames[s], {}, "(Wine's extra)", ""};
        ws.cells["wine"] = cell("wine", Ms(w.wineServerMsPerFrame, 2), w.error);
        gaps.target = "(10 ms at every tick)";
        rows.insert(rows.end(), {fps, gaps, inSwap, cpu, xs, ws, other});
    }
    {
        Row start{"start → first frame, ms (median / max of runs)", {}, "≤ 150", ""};
        Row gone{"key → window gone, ms (median / max)", {}, "≤ 20", ""};
        Row end{"key → process ended, ms (median / max; exit codes)", {}, "", ""};
        std::string vStart, vGone;
        for (const auto& k : cols) {
            if (latency.count(k) == 0) {
                const std::string na = byKey(k).missing.empty() ? "–" : "(" + byKey(k).missing + ")";
                start.cells[k] = gone.cells[k] = end.cells[k] = na;
                continue;
            }
            std::vector<double> a, b, c;
            std::string codes, errors;
            for (const RunResult& r : latency[k]) {
                a.push_back(r.startToFirstFrameMs);
                b.push_back(r.keyToGoneMs);
                c.push_back(r.keyToEndMs);
                codes += (codes.empty() ? "" : ",") + (r.error.empty() ? std::to_string(r.exitCode) : "x");
                if (!r.error.empty()) errors = r.error;
            }
            const std::string note = errors.empty() ? "" : " (" + errors + ")";
            start.cells[k] = Ms(Median(a), 0) + " / " + Ms(Max(a), 0) + note;
            gone.cells[k] = Ms(Median(b)) + " / " + Ms(Max(b)) + note;
            end.cells[k] = Ms(Median(c)) + " / " + Ms(Max(c)) + " (" + codes + ")";
            if (k == "native" || k == "wine") {
                const std::string who = k == "native" ? "native " : "Wine ";
                vStart += (vStart.empty() ? "" : ", ") + who + Verdict(!std::isnan(Median(a)), Median(a) <= 150);
                vGone += (vGone.empty() ? "" : ", ") + who + Verdict(!std::isnan(Median(b)), Median(b) <= 20);
            }
        }
        start.verdict = vStart;
        gone.verdict = vGone;
        rows.insert(rows.end(), {start, gone, end});
    }
    {
        const RunResult& n = memory["native"];
        const RunResult& f = memory["scene"];
        Row rss{"VmRSS at 10 s, MiB (1024×768)", {}, "", ""};
        Row hwm{"VmHWM (peak) by the end of the run, MiB (1024×768)", {}, "native ≤ scene floor + 4", ""};
        for (const auto& k : cols) {
            rss.cells[k] = cell(k, Mib(memory[k].rssAt10sKb), memory[k].error);
            hwm.cells[k] = cell(k, Mib(memory[k].hwmKb), memory[k].error);
        }
        hwm.verdict = Verdict(n.hwmKb > 0 && f.hwmKb > 0, n.hwmKb <= f.hwmKb + 4096);
        rows.insert(rows.end(), {rss, hwm});
        if (g_opt.longRun) {
            const std::string span = g_opt.longFor == 600 * kSec ? "10 min" : Ms((double)g_opt.longFor / kSec, 0) + " s";
            Row r10{"--long: VmRSS at 10 s → " + span + ", MiB", {}, "native: " + span + " ≤ 10 s + 1", ""};
            Row a10{"--long: of which anonymous (RssAnon) at 10 s → " + span + ", MiB", {}, "(heap, buffers)", ""};
            Row h10{"--long: VmHWM after " + span + ", MiB", {}, "", ""};
            for (const auto& k : cols) {
                if (longRss.count(k) == 0) continue;
                const auto& v = longRss[k];
                r10.cells[k] = cell(k, Mib(v[0]) + " → " + Mib(v[2]), longRuns[k].error);
                a10.cells[k] = cell(k, Mib(v[1]) + " → " + Mib(v[3]), longRuns[k].error);
                h10.cells[k] = cell(k, Mib(v[4]), longRuns[k].error);
            }
            if (longRss.count("native"))
                r10.verdict = Verdict(longRss["native"][2] > 0, longRss["native"][2] <= longRss["native"][0] + 1024);
            rows.insert(rows.end(), {r10, a10, h10});
        }
    }

    printf("\n## Velomire benchmark\n\n");
    printf("Machine: %s  \n", MachineLine().c_str());
    printf("Renderer: %s (private Xvfb, GLX)  \n", g_renderer.empty() ? "unknown" : g_renderer.c_str());
    printf("Frame rate and CPU: %.0f s after %.0f s of warm-up from the first frame, in %d rounds; each program's "
           "figures come from its median round by frame rate among the quiet ones (CPU: median over them; "
           "native against the scene floor: median of the rounds' ratios); "
           "latency: %d runs each at "
           "1024×768\n\n",
           (double)g_opt.window / kSec, (double)g_opt.warmup / kSec, g_opt.rounds, g_opt.latencyRuns);
    printf("| figure | native | Wine | scene floor | clear floor | target | |\n");
    printf("|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        printf("| %s |", r.figure.c_str());
        for (const auto& k : cols) {
            auto it = r.cells.find(k);
            printf(" %s |", it == r.cells.end() ? "" : it->second.c_str());
        }
        printf(" %s | %s |\n", r.target.c_str(), r.verdict.c_str());
    }
    uint64_t foreign = 0;
    for (auto& m : steady)
        for (auto& [k, r] : m) foreign += r.foreignSwaps;
    if (foreign != 0)
        printf("\nNote: %llu swaps came from other processes than the one measured (not counted).\n",
               (unsigned long long)foreign);
    if (anyBusy)
        printf("\n† measured while other processes on the machine used more than a quarter of a core: "
               "those figures are not to be trusted; run again on a quiet machine.\n");
    printf("\nCPU is utime + stime of the process that swaps (all its threads, llvmpipe's included); the X "
           "server's and wineserver's are extra. Percentages beside native's CPU compare it with the scene "
           "floor.\n");
    RunToEnd({"/bin/rm", "-rf", g_opt.work}, {}, 10 * kSec);
    return 0;
}

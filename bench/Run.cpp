/*
 * Takes one program through one measured run on an X display that is already up, and gathers the
 * figures in a RunResult. Run opens the watcher and the swap log, spawns the program with the swap
 * counter preloaded, and passes one Live through the stages: first frame, timed readings, an
 * optional hold, then the key press. The waits in these stages go through PumpUntil, which also
 * collects X events and the child's exit status. A failed stage leaves its reason in
 * RunResult::error, which Representative and CpuRatio use to skip the run.
 */
#include "Run.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchProcess.h"
#include "ProcStats.h"
#include "SwapLogFile.h"
#include "Watcher.h"
#include "RendererThreads.h"

namespace bench {

Options g_opt;
std::string g_renderer;

namespace {

// Takes what the child has already written, byte by byte up to the first newline. The zero poll
// timeout keeps a silent program from blocking the run, and at end of file read returns 0, which
// ends the loop.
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
        // This collects the child, so its status can be had just once: a caller that gets true has
        // to remember it and not wait for the child again.
        if (waitpid(c.pid, status, WNOHANG) == c.pid) return true;
        const Ns now = Now();
        if (now >= deadline) return false;
        pollfd p[2] = {{w.fd(), POLLIN, 0}, {c.pidfd, POLLIN, 0}};
        // Rounded up, so that 0.3 ms left sleeps 1 ms instead of spinning with a timeout of 0. The
        // cap of 50 ms bounds how late the child's end is noticed when there is no pidfd to wake
        // the poll.
        const int ms = (int)std::min<Ns>((deadline - now + kMs - 1) / kMs, 50);
        poll(p, c.pidfd >= 0 ? 2 : 1, ms);
    }
}

// How a process ended, for an error message.
std::string EndText(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Starts the run's part of the program's standard-error file; returns what
// an error message says to point there.
std::string OpenRunLog(const Program& prog, const Xvfb& x, const RunPlan& plan, std::string* path) {
    static std::map<std::string, int> runs;
    const int n = ++runs[prog.key];
    *path = g_opt.logs + "/" + prog.key + ".stderr";
    if (FILE* f = fopen(path->c_str(), "a")) {
        fprintf(f, "== run %d of %s: %dx%d, %s\n", n, prog.label.c_str(), x.width(), x.height(),
                plan.steady ? "frame rate" : plan.runFor > 0 ? "memory" : "latency");
        // Closed before Run spawns the program, so the heading is in the file ahead of the run's
        // own output.
        fclose(f);
    }
    return "see " + *path + ", run " + std::to_string(n);
}

}  // namespace

// Subtracts two readings of a running histogram, then walks the buckets to the ranks wanted.
// Counts of {0, 3, 2, 0} give n = 5, half = 3 and p99 = 5: the median is the edge of the second
// bucket, p99 and longest that of the third. With no counts all three stay NaN. `before` must be
// at least as long as `after`.
Spread SpreadOf(const std::vector<uint32_t>& after, const std::vector<uint32_t>& before) {
    Spread out;
    std::vector<uint64_t> h(after.size());
    uint64_t n = 0;
    // The difference is taken in 32 bits, so a counter that wrapped between the readings still
    // gives the right count.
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


namespace {

// One run under way: the program, its swap log, and how far it has come.
struct Live {
    Watcher& w;
    SwapLogFile& log;
    Child c;
    std::string seeLog;  // where its standard error is, for an error message
    int status = 0;
    // Set once PumpUntil has reported the child's end; Run checks it before each further wait.
    bool ended = false;
    Ns start = 0, first = 0;
    pid_t renderer = 0;  // the process that swaps

    // Ends the run with an error: the program goes.
    RunResult& Fail(RunResult& r, const std::string& error) {
        r.error = error + " (" + seeLog + ")";
        Reap(c);
        return r;
    }
};

// The thread count the run's program is given: the program's own rule, or
// Mesa's default (the variable unset).
std::string RendererThreadsFor(const Program& prog, const Xvfb& x) {
    if (!prog.threadsAsShipped) return "";
    return std::to_string(layer::RendererThreadsFor(layer::UsableCores(), (long)x.width() * x.height()));
}

// Waits for the first frame; false when none came.
bool WaitForFirstFrame(Live& run, bool isWine, RunResult& r) {
    const Ns deadline = run.start + (isWine ? 60 : 20) * kSec;
    // Short steps of 5 ms, because a swap recorded in the log does not wake the poll. The latency
    // does not suffer from the step: it is worked out from the time the log holds.
    while (run.log.firstSwapDone() == 0 && !run.ended && Now() < deadline)
        run.ended = PumpUntil(run.w, run.c, std::min(Now() + 5 * kMs, deadline), &run.status);
    if (run.log.firstSwapDone() != 0) {
        run.first = run.log.firstSwapDone();
        r.startToFirstFrameMs = (double)(run.first - run.start) / kMs;
        ReadRendererLine(run.c);
        run.renderer = run.log.swapPid();
        return true;
    }
    run.Fail(r, run.ended ? "ended before its first frame, " + EndText(run.status)
                          : "no frame within " + std::to_string((deadline - run.start) / kSec) + " s");
    return false;
}

// The frame-rate window's figures from its readings at the start and end.
struct WindowReading {
    uint64_t swaps = 0;
    Ns t = 0, cpu = 0, x = 0, wineServer = 0, busy = 0;
    std::vector<uint32_t> intervals, swapCalls;
};

// Reads running totals, which mean something only as the difference of two readings. The swap
// count and the clock are read next to each other because the frame rate is their quotient. A CPU
// time that cannot be read counts as 0.
WindowReading ReadWindow(const Live& run, pid_t xServer, pid_t wineServer) {
    WindowReading m;
    m.swaps = run.log.swaps();
    m.t = Now();
    m.cpu = ProcessCpu(run.renderer).value_or(0);
    m.x = ProcessCpu(xServer).value_or(0);
    m.wineServer = wineServer != 0 ? ProcessCpu(wineServer).value_or(0) : 0;
    m.busy = MachineBusy();
    m.intervals = run.log.intervals();
    m.swapCalls = run.log.swapDurations();
    return m;
}

void FillWindowFigures(const WindowReading& a, const WindowReading& b, bool hasWineServer, RunResult& r) {
    r.intervals = SpreadOf(b.intervals, a.intervals);
    r.swapCalls = SpreadOf(b.swapCalls, a.swapCalls);
    const double frames = (double)(b.swaps - a.swaps);
    r.fps = frames / ((double)(b.t - a.t) / kSec);
    // Without a frame the per-frame figures stay NaN. For 150 swaps in 5 s the rate is 30 fps, and
    // 3 s of CPU then make 20 ms per frame.
    if (frames > 0) {
        r.cpuMsPerFrame = (double)(b.cpu - a.cpu) / kMs / frames;
        r.xMsPerFrame = (double)(b.x - a.x) / kMs / frames;
        if (hasWineServer) r.wineServerMsPerFrame = (double)(b.wineServer - a.wineServer) / kMs / frames;
    }
    // What remains of the machine's busy time after the swapping process, the X server and the
    // wineserver belongs to others. In a 5 s window, 9 s busy less 8 s of ours is 20 %, which is
    // below kQuietPercent. The floor at 0 absorbs readings that do not quite line up.
    const Ns ours = (b.cpu - a.cpu) + (b.x - a.x) + (b.wineServer - a.wineServer);
    r.otherCpuPercent = 100.0 * (double)std::max<Ns>(0, (b.busy - a.busy) - ours) / (double)(b.t - a.t);
}

// The timed readings, in order: the frame-rate window and the memory
// samples. False when the program ended meanwhile.
bool TakeReadings(Live& run, const Xvfb& x, const RunPlan& plan, bool isWine, RunResult& r) {
    struct Reading {
        Ns at;
        int kind;  // 0 window start, 1 window end, 2 RSS sample
        size_t index;
    };
    std::vector<Reading> readings;
    if (plan.steady) {
        readings.push_back({run.first + g_opt.warmup, 0, 0});
        readings.push_back({run.first + g_opt.warmup + g_opt.window, 1, 0});
    }
    for (size_t i = 0; i < plan.rssAt.size(); ++i) readings.push_back({run.start + plan.rssAt[i], 2, i});
    // Window times count from the first frame, sample times from the start, so a slow start can
    // put a sample inside the window. With the first frame at 4 s, the default window runs from 6
    // to 11 s, around the 10 s sample. The window's length must not be zero, since std::sort may
    // swap equal times.
    std::sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) { return a.at < b.at; });

    WindowReading windowStart;
    const pid_t wineServer = isWine ? FindWineServer() : 0;
    for (const Reading& rd : readings) {
        // The assignment is meant: it records the end and makes the result false. A reading whose
        // time has already passed is taken at once, not skipped.
        if (PumpUntil(run.w, run.c, rd.at, &run.status)) return !(run.ended = true);
        if (rd.kind == 2) {
            const long kb = StatusKb(run.renderer, "VmRSS").value_or(0);
            // Two values per reading, in time order; MeasureLongRuns picks them out by position.
            if (plan.rssOut != nullptr)
                plan.rssOut->insert(plan.rssOut->end(), {kb, StatusKb(run.renderer, "RssAnon").value_or(0)});
            if (plan.rssAt[rd.index] == 10 * kSec) r.rssAt10sKb = kb;
        } else if (rd.kind == 0) {
            windowStart = ReadWindow(run, x.pid(), wineServer);
        } else {
            FillWindowFigures(windowStart, ReadWindow(run, x.pid(), wineServer), wineServer != 0, r);
        }
    }
    return true;
}

// The end: a key press, then the window's going and the process's end.
void EndByKey(Live& run, RunResult& r) {
    run.w.drain();
    if (!run.w.saverMapped()) {
        run.Fail(r, "no full-screen window seen");
        return;
    }
    const Ns key = run.w.pressKey();
    const Ns endDeadline = key + 10 * kSec;
    bool ended = false;
    while (!ended && Now() < endDeadline) ended = PumpUntil(run.w, run.c, endDeadline, &run.status);
    const Ns endAt = Now();
    // The window's going may reach the X connection after PumpUntil's last drain, just as the
    // process ends, so the events are collected once more.
    run.w.drain();
    if (run.w.goneAt() != 0) r.keyToGoneMs = (double)(run.w.goneAt() - key) / kMs;
    // A program that outlives the 10 s is reaped without an error: keyToEndMs stays NaN and
    // exitCode -1, while the earlier figures stand.
    if (!ended) {
        Reap(run.c);
        return;
    }
    r.keyToEndMs = (double)(endAt - key) / kMs;
    // A death by signal is given as shells do, 128 plus its number: signal 11 becomes 139.
    r.exitCode = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
    if (run.c.pidfd >= 0) close(run.c.pidfd);
    if (run.c.stdoutFd >= 0) close(run.c.stdoutFd);
}

}  // namespace

RunResult Run(const Program& prog, Xvfb& x, const RunPlan& plan) {
    RunResult r;
    Watcher w(x.display());
    if (!w.ok()) {
        r.error = "cannot open " + x.display();
        return r;
    }
    w.reset();
    static int serial = 0;
    // The process id and the serial number give each run a log file of its own.
    SwapLogFile log(g_opt.work + "/swaps-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    if (!log.ok()) {
        r.error = "cannot make the swap log";
        return r;
    }
    // An empty LP_NUM_THREADS is unset: Mesa's own default.
    const std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                                    {"LD_PRELOAD", prog.preload},
                                                    {"VELOMIRE_SWAP_LOG", log.path()},
                                                    {"LP_NUM_THREADS", RendererThreadsFor(prog, x)}};
    std::string errLog;
    const std::string seeLog = OpenRunLog(prog, x, plan, &errLog);
    // Taken before Spawn, so that the start latency includes creating the process.
    const Ns start = Now();
    Live run{w, log, Spawn(prog.argv, env, errLog, prog.key == "scene"), seeLog};
    run.start = start;

    if (!WaitForFirstFrame(run, prog.isWine, r)) return r;
    if (!TakeReadings(run, x, plan, prog.isWine, r)) return run.Fail(r, "ended by itself, " + EndText(run.status));
    if (!run.ended && plan.runFor > 0) run.ended = PumpUntil(w, run.c, start + plan.runFor, &run.status);
    if (!run.ended && plan.holdAfterFirst > 0)
        run.ended = PumpUntil(w, run.c, run.first + plan.holdAfterFirst, &run.status);
    if (run.ended) return run.Fail(r, "ended by itself, " + EndText(run.status));
    // Read before the key press, because the process's /proc entry goes with it.
    r.hwmKb = StatusKb(run.renderer, "VmHWM").value_or(0);
    r.foreignSwaps = log.foreignSwaps();
    EndByKey(run, r);
    return r;
}

void StartWineServer(const std::string& display) {
    if (g_opt.wineServer.empty()) return;
    RunToEnd({g_opt.wineServer, "-k"}, {{"DISPLAY", display}}, 20 * kSec);
    RunToEnd({g_opt.wineServer, "-p"}, {{"DISPLAY", display}}, 20 * kSec);
}

void StopWineServer() {
    if (!g_opt.wineServer.empty()) RunToEnd({g_opt.wineServer, "-k"}, {}, 20 * kSec);
}


}  // namespace bench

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

namespace bench {

Options g_opt;
std::string g_renderer;

namespace {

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
        fclose(f);
    }
    return "see " + *path + ", run " + std::to_string(n);
}

}  // namespace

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
        {"DISPLAY", x.display()}, {"LD_PRELOAD", prog.preload}, {"VELOMIRE_SWAP_LOG", log.path()}};
    std::string errLog;
    const std::string seeLog = OpenRunLog(prog, x, plan, &errLog);

    const Ns start = Now();
    Child c = Spawn(prog.argv, env, errLog, prog.key == "scene");
    int status = 0;
    bool ended = false;

    // The first frame.
    const Ns firstDeadline = start + (prog.isWine ? 60 : 20) * kSec;
    while (log.firstSwapDone() == 0 && !ended && Now() < firstDeadline)
        ended = PumpUntil(w, c, std::min(Now() + 5 * kMs, firstDeadline), &status);
    if (log.firstSwapDone() == 0) {
        r.error = ended ? "ended before its first frame, " + EndText(status) + " (" + seeLog + ")"
                        : "no frame within " + std::to_string((firstDeadline - start) / kSec) + " s (" + seeLog + ")";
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
        r.error = "ended by itself, " + EndText(status) + " (" + seeLog + ")";
        Reap(c);
        return r;
    }
    r.hwmKb = StatusKb(renderer, "VmHWM").value_or(0);
    r.foreignSwaps = log.foreignSwaps();

    // The end: a key press, then the window's going and the process's end.
    w.drain();
    if (!w.saverMapped()) {
        r.error = "no full-screen window seen (" + seeLog + ")";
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

void StartWineServer(const std::string& display) {
    if (g_opt.wineServer.empty()) return;
    RunToEnd({g_opt.wineServer, "-k"}, {{"DISPLAY", display}}, 20 * kSec);
    RunToEnd({g_opt.wineServer, "-p"}, {{"DISPLAY", display}}, 20 * kSec);
}

void StopWineServer() {
    if (!g_opt.wineServer.empty()) RunToEnd({g_opt.wineServer, "-k"}, {}, 20 * kSec);
}


}  // namespace bench

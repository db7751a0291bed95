// The saver's benchmark: frame rate, CPU per frame, start and end latency and
// memory of the native build and of Velomire.scr under Wine, side by side
// with two floor programs, each on a private Xvfb: the scene floor at Mesa's
// defaults and again with the llvmpipe thread count the saver chooses. Prints one markdown table;
// it judges nothing (the targets stand beside the figures) and exits 0 unless
// it could not measure at all.
//
//   saver_bench --shim libswap_counter.so --scene-floor P --clear-floor P
//               [--native P] [--wine-loader P --wine-server P --wine-scr P
//                [--wine-shim LIST] [--wine-what TEXT]] [--logs DIR]
//               [--planet res/planet.bmp] [--long [--long-for SECONDS]] [--quick]
//
// --wine-shim: the LD_PRELOAD of Wine's processes when it is not --shim (a
// 32-bit Wine needs the 32-bit counter); --wine-what: which build and Wine
// the Wine column measures, printed above the table. --logs: where each
// program's standard error is kept (<key>.stderr, every run after a line of
// its own); without it, in the bench's scratch folder, which is then kept.
//
// Frames are counted by the preloaded swap counter (bench/swap_counter.c),
// which also names the process that swaps: under Wine that is the process
// whose CPU and memory are read. CPU figures are utime + stime of
// /proc/PID/stat over a window that starts 2 s after the first swap and lasts
// 5 s, in three rounds of the programs in turn (see Representative), at
// 1024 x 768 and 1920 x 1080 with every figure, and at 640 x 480, 3840 x 2160
// and on two cores (the bench and its X server bound to them) with the
// frame rate and CPU of the native build and the two scene floors.
// Latency comes from runs of its own: start to the end of the first swap
// call; a synthetic key press to the saver's window going (UnmapNotify or
// DestroyNotify on the root) and to the process's end (its pidfd).
// Wine's environment (WINEPREFIX and friends) comes from the caller.
//
// This file is the driver (arguments, the order of the runs); one run is
// Run.cpp, the summaries of several rounds Rounds.cpp, the table Report.cpp,
// and the pieces they stand on /proc (ProcStats), child processes
// (BenchProcess), the private X server (Xvfb.h), the bench's own X
// connection (Watcher.h) and the swap counter's page (SwapLogFile.h).

#include <X11/Xlib.h>
#include <sched.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchProcess.h"
#include "Report.h"
#include "Rounds.h"
#include "Run.h"
#include "Watcher.h"
#include "Xvfb.h"

using namespace bench;

namespace {

struct Paths {
    std::string native, wineLoader, wineScr, sceneFloor, clearFloor, planet;
};

// Reads the command line into g_opt and the programs' paths; false on a
// word it does not know.
bool ReadArguments(int argc, char** argv, Paths* paths) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--shim") g_opt.shim = next();
        else if (a == "--wine-shim") g_opt.wineShim = next();
        else if (a == "--wine-what") g_opt.wineWhat = next();
        else if (a == "--logs") g_opt.logs = next();
        else if (a == "--native") paths->native = next();
        else if (a == "--wine-loader") paths->wineLoader = next();
        else if (a == "--wine-server") g_opt.wineServer = next();
        else if (a == "--wine-scr") paths->wineScr = next();
        else if (a == "--scene-floor") paths->sceneFloor = next();
        else if (a == "--clear-floor") paths->clearFloor = next();
        else if (a == "--planet") paths->planet = next();
        else if (a == "--long") g_opt.longRun = true;
        else if (a == "--quick") g_opt.quick = true;
        else if (a == "--long-for") g_opt.longFor = (Ns)atoi(next().c_str()) * kSec;
        else {
            fprintf(stderr, "saver_bench: unknown argument %s\n", a.c_str());
            return false;
        }
    }
    if (!g_opt.shim.empty() && !paths->sceneFloor.empty() && !paths->clearFloor.empty()) return true;
    fprintf(stderr, "usage: saver_bench --shim LIB --scene-floor P --clear-floor P [--native P]\n"
                    "       [--wine-loader P --wine-server P --wine-scr P [--wine-shim LIST] [--wine-what TEXT]]\n"
                    "       [--logs DIR] [--planet BMP] [--long] [--quick]\n");
    return false;
}

std::vector<Program> MakePrograms(const Paths& p) {
    auto exists = [](const std::string& f) { return !f.empty() && access(f.c_str(), X_OK) == 0; };
    auto readable = [](const std::string& f) { return !f.empty() && access(f.c_str(), R_OK) == 0; };
    const std::string floorMissing = exists(p.sceneFloor) ? "" : "not built";
    std::vector<std::string> floorArgv = {p.sceneFloor, "--key-ends"};
    if (!p.planet.empty()) floorArgv.push_back(p.planet);
    std::vector<Program> programs = {
        {"native", "native", {p.native, "/s"}, false, exists(p.native) ? "" : "not built", g_opt.shim},
        {"wine", "Wine", {p.wineLoader, p.wineScr, "/s"}, true,
         exists(p.wineLoader) && readable(p.wineScr) ? "" : "no Wine or no Windows build",
         g_opt.wineShim.empty() ? g_opt.shim : g_opt.wineShim},
        {"scene", "scene floor", floorArgv, false, floorMissing, g_opt.shim},
        {"threads", "scene floor, saver's threads", floorArgv, false, floorMissing, g_opt.shim, true},
        {"clear", "clear floor", {p.clearFloor, "--key-ends"}, false, exists(p.clearFloor) ? "" : "not built",
         g_opt.shim},
    };
    return programs;
}

const Program& ByKey(const std::vector<Program>& programs, const std::string& key) {
    for (const Program& p : programs)
        if (p.key == key) return p;
    return programs[0];
}

// Binds the bench, and so every program it starts from now on, to the first
// `cores` cores; 0: to every core it had at the start.
void BindToCores(int cores) {
    static cpu_set_t all;
    static bool saved = sched_getaffinity(0, sizeof all, &all) == 0;
    if (!saved) return;
    if (cores == 0) {
        sched_setaffinity(0, sizeof all, &all);
        return;
    }
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++taken;
    sched_setaffinity(0, sizeof some, &some);
}

// Starts the bench's wineserver for this display the first time a Wine run
// needs it; the caller stops it when the display goes.
void NeedWineServer(const Program& p, const Xvfb& x, bool* started) {
    if (!p.isWine || *started) return;
    StartWineServer(x.display());
    *started = true;
}

// Rounds of the programs in turn. With a software renderer a frame takes
// most of a tick, so the frame rate varies from run to run even on a quiet
// machine: the round that stands for a program is its median by frame rate
// among the quiet rounds (other processes below a quarter of a core), else
// the quietest. Memory is read in the first round of the first screen, 10 s
// after start.
void MeasureRounds(const std::vector<Program>& programs, size_t s, Xvfb& x, BenchResults& results,
                   bool* wineStarted) {
    const BenchScreen& screen = results.screens[s];
    for (int round = 0; round < g_opt.rounds; ++round) {
        for (const char* key : {"clear", "scene", "threads", "native", "wine"}) {
            const Program& p = ByKey(programs, key);
            if (!p.missing.empty() || !screen.Runs(key)) continue;
            NeedWineServer(p, x, wineStarted);
            RunPlan plan;
            plan.steady = true;
            if (s == 0 && round == 0) plan.rssAt = {10 * kSec};
            fprintf(stderr, "   round %d  %-28s frame rate, CPU%s ...", round + 1, p.label.c_str(),
                    plan.rssAt.empty() ? "" : ", memory");
            const RunResult r = Run(p, x, plan);
            fprintf(stderr, " %s, %s ms CPU per frame (gaps %s ms; others %s %%)\n",
                    r.error.empty() ? (Ms(r.fps) + " fps").c_str() : r.error.c_str(), Ms(r.cpuMsPerFrame, 2).c_str(),
                    SpreadText(r.intervals).c_str(), Ms(r.otherCpuPercent, 0).c_str());
            if (!plan.rssAt.empty()) results.memory[key] = r;
            results.rounds[s][key].push_back(r);
        }
    }
    for (auto& [key, runs] : results.rounds[s]) results.steady[s][key] = Representative(runs);
}

// Start and end latency, in runs of their own after the rounds on the same
// display: under Wine the first steady run was the first start of a fresh
// server, which also starts Wine's own services.
void MeasureLatency(const std::vector<Program>& programs, Xvfb& x, BenchResults& results, bool* wineStarted) {
    for (const char* key : {"native", "wine", "scene", "clear"}) {
        const Program& p = ByKey(programs, key);
        if (!p.missing.empty()) continue;
        NeedWineServer(p, x, wineStarted);
        fprintf(stderr, "   %-12s start and end latency ...", p.label.c_str());
        for (int i = 0; i < g_opt.latencyRuns; ++i) {
            RunPlan plan;
            plan.holdAfterFirst = 1 * kSec;
            results.latency[key].push_back(Run(p, x, plan));
            fprintf(stderr, " %s", results.latency[key].back().error.empty() ? "." : "x");
        }
        fprintf(stderr, "\n");
    }
}

// Ten minutes of the native build, then of the scene floor, each alone: a
// second program beside it would change how far each has come by its 10 s
// reading.
void MeasureLongRuns(const std::vector<Program>& programs, BenchResults& results) {
    for (const char* key : {"native", "scene"}) {
        const Program& p = ByKey(programs, key);
        if (!p.missing.empty()) continue;
        fprintf(stderr, "== %s for %.0f s (memory) ...\n", p.label.c_str(), (double)g_opt.longFor / kSec);
        Xvfb x(1024, 768);
        RunPlan plan;
        std::vector<long> rss;
        plan.rssAt = {10 * kSec, g_opt.longFor};
        plan.rssOut = &rss;
        plan.runFor = g_opt.longFor + kSec;
        results.longRuns[key] = Run(p, x, plan);
        rss.resize(4);
        results.longRss[key] = {rss[0], rss[1], rss[2], rss[3], results.longRuns[key].hwmKb};
    }
}

}  // namespace

int main(int argc, char** argv) {
    Paths paths;
    if (!ReadArguments(argc, argv, &paths)) return 2;
    if (g_opt.quick) g_opt.window = 3 * kSec, g_opt.warmup = 1 * kSec, g_opt.latencyRuns = 2, g_opt.rounds = 1;
    char work[] = "/tmp/velomire-bench-XXXXXX";
    if (mkdtemp(work) == nullptr) return 1;
    g_opt.work = work;
    const bool logsInWork = g_opt.logs.empty();
    if (logsInWork) g_opt.logs = work;
    signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(IgnoreXError);
    const std::vector<Program> programs = MakePrograms(paths);

    BenchResults results;
    results.screens = BenchScreens();
    results.rounds.resize(results.screens.size());
    results.steady.resize(results.screens.size());
    for (size_t s = 0; s < results.screens.size(); ++s) {
        const BenchScreen& screen = results.screens[s];
        BindToCores(screen.cores);  // before its X server starts: the two share the cores
        Xvfb x(screen.width, screen.height);
        if (!x.ok()) {
            fprintf(stderr, "saver_bench: Xvfb did not start\n");
            return 1;
        }
        fprintf(stderr, "== %s on %s\n", screen.Name().c_str(), x.display().c_str());
        bool wineStarted = false;
        MeasureRounds(programs, s, x, results, &wineStarted);
        if (s == 0) MeasureLatency(programs, x, results, &wineStarted);
        // Wine's desktop process stays with the display it first served.
        if (wineStarted) StopWineServer();
        BindToCores(0);
    }
    if (g_opt.longRun) MeasureLongRuns(programs, results);

    PrintReport(programs, results);
    if (!logsInWork) RunToEnd({"/bin/rm", "-rf", g_opt.work}, {}, 10 * kSec);
    fprintf(stderr, "== each program's standard error: %s/<program>.stderr\n", g_opt.logs.c_str());
    return 0;
}

// The saver's benchmark: frame rate, CPU per frame, start and end latency and
// memory of the native build and of Velomire.scr under Wine, side by side
// with two floor programs, each on a private Xvfb. Prints one markdown table;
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
// 5 s, in three rounds of the four programs in turn (see Representative).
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

int main(int argc, char** argv) {
    std::string native, wineLoader, wineScr, sceneFloor, clearFloor, planet;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--shim") g_opt.shim = next();
        else if (a == "--wine-shim") g_opt.wineShim = next();
        else if (a == "--wine-what") g_opt.wineWhat = next();
        else if (a == "--logs") g_opt.logs = next();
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
                        "       [--wine-loader P --wine-server P --wine-scr P [--wine-shim LIST] [--wine-what TEXT]]\n"
                        "       [--logs DIR] [--planet BMP] [--long] [--quick]\n");
        return 2;
    }
    if (g_opt.quick) g_opt.window = 3 * kSec, g_opt.warmup = 1 * kSec, g_opt.latencyRuns = 2, g_opt.rounds = 1;
    char work[] = "/tmp/velomire-bench-XXXXXX";
    if (mkdtemp(work) == nullptr) return 1;
    g_opt.work = work;
    const bool logsInWork = g_opt.logs.empty();
    if (logsInWork) g_opt.logs = work;
    signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(IgnoreXError);

    auto exists = [](const std::string& p) { return !p.empty() && access(p.c_str(), X_OK) == 0; };
    auto readable = [](const std::string& p) { return !p.empty() && access(p.c_str(), R_OK) == 0; };
    std::vector<Program> programs = {
        {"native", "native", {native, "/s"}, false, exists(native) ? "" : "not built", g_opt.shim},
        {"wine", "Wine", {wineLoader, wineScr, "/s"}, true,
         exists(wineLoader) && readable(wineScr) ? "" : "no Wine or no Windows build",
         g_opt.wineShim.empty() ? g_opt.shim : g_opt.wineShim},
        {"scene", "scene floor", {sceneFloor, "--key-ends"}, false, exists(sceneFloor) ? "" : "not built", g_opt.shim},
        {"clear", "clear floor", {clearFloor, "--key-ends"}, false, exists(clearFloor) ? "" : "not built", g_opt.shim},
    };
    if (!planet.empty()) programs[2].argv.push_back(planet);
    auto byKey = [&](const std::string& k) -> const Program& {
        for (const Program& p : programs)
            if (p.key == k) return p;
        return programs[0];
    };

    const std::vector<std::pair<int, int>> sizes = {{1024, 768}, {1920, 1080}};
    BenchResults results;
    auto& rounds = results.rounds;
    auto& steady = results.steady;
    auto& latency = results.latency;
    auto& longRss = results.longRss;
    auto& longRuns = results.longRuns;
    auto& memory = results.memory;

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

    PrintReport(programs, results);
    if (!logsInWork) RunToEnd({"/bin/rm", "-rf", g_opt.work}, {}, 10 * kSec);
    fprintf(stderr, "== each program's standard error: %s/<program>.stderr\n", g_opt.logs.c_str());
    return 0;
}

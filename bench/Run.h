// One run of one program on a private display: start, first frame, frame
// rate and CPU over a window, memory readings, and the key press that ends
// it.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchTime.h"
#include "Xvfb.h"

namespace bench {

struct Program {
    std::string key;    // native, wine, scene, clear
    std::string label;  // as printed
    std::vector<std::string> argv;
    bool isWine = false;
    std::string missing;  // why it cannot run, empty when it can
    std::string preload;  // LD_PRELOAD: the swap counter(s) its processes load
    // Given the llvmpipe thread count the saver chooses for itself; every
    // other program runs with Mesa's own default (LP_NUM_THREADS unset).
    bool threadsAsShipped = false;
};

struct Options {
    std::string shim, wineShim, work;
    std::string logs;      // each program's standard error, as <key>.stderr, kept after the bench
    std::string wineWhat;  // which Windows build and Wine the Wine column measures
    bool longRun = false, quick = false;
    std::string wineServer;
    Ns warmup = 2 * kSec, window = 5 * kSec;
    int latencyRuns = 5;
    int rounds = 3;
    Ns longFor = 600 * kSec;  // --long: how long the memory runs last
};
extern Options g_opt;
extern std::string g_renderer;  // the renderer the scene floor reported

// Median, 99th percentile and longest of a histogram of the swap counter, in
// ms: each figure is the upper edge of its bucket, infinite for the last
// bucket (which takes every longer time).
struct Spread {
    double median = NAN, p99 = NAN, longest = NAN;
};

Spread SpreadOf(const std::vector<uint32_t>& after, const std::vector<uint32_t>& before);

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

// Every run of a program appends to one file, g_opt.logs/<key>.stderr, each
// after a line that names it ("== run 3 ..."), which a failed run's error
// points to.
RunResult Run(const Program& prog, Xvfb& x, const RunPlan& plan);

// A persistent wineserver for the bench's prefix, so that each start of the
// saver finds it running. Wine's desktop process stays with the display it
// first served, so each display gets a fresh server (and any left over from
// an interrupted run goes first).
void StartWineServer(const std::string& display);
void StopWineServer();

}  // namespace bench

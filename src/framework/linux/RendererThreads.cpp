// The llvmpipe thread rule and the one place that applies it.
#include "RendererThreads.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace layer {

int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

namespace {

// Up to how many pixels a thread count keeps the tick (measured at each
// size on 2 to 15 cores; docs/benchmarks.md). More threads than that only
// add the cost of waking them.
struct SizeStep {
    long pixels;
    int threads;
};
constexpr SizeStep kSteps[] = {
    {1024L * 768, 1},
    {1920L * 1200, 2},
};
constexpr int kLargest = 4;  // beyond the last step

// Set beside LP_NUM_THREADS when the value is this program's own choice, so
// that a run started from this one (a fresh start at a new size) chooses
// again instead of taking it for the user's.
constexpr const char* kOwnChoice = "VELOMIRE_LP_NUM_THREADS";

}  // namespace

int RendererThreadsFor(int cores, long pixels) {
    int threads = kLargest;
    for (const SizeStep& step : kSteps)
        if (pixels <= step.pixels) {
            threads = step.threads;
            break;
        }
    return std::max(1, std::min(cores, threads));
}

void ChooseRendererThreads(long pixels) {
    if (pixels <= 0) return;
    const char* set = getenv("LP_NUM_THREADS");
    const char* ours = getenv(kOwnChoice);
    if (set != nullptr && *set != '\0' && (ours == nullptr || std::string(set) != ours)) return;
    const std::string threads = std::to_string(RendererThreadsFor(UsableCores(), pixels));
    setenv("LP_NUM_THREADS", threads.c_str(), 1);
    setenv(kOwnChoice, threads.c_str(), 1);
}

}  // namespace layer

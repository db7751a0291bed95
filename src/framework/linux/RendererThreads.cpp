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

// The fewest llvmpipe threads that keep the 10 ms tick, by the picture's
// size (measured from 152 x 112 to 3840 x 2160 on 2 to 15 cores;
// docs/benchmarks.md). More threads only add the cost of waking them; at
// 3840 x 2160 eight just keep the tick, ten leave it a margin for the same
// CPU. Sizes between the measured ones take the next step up; larger ones
// one thread per core, Mesa's own default.
struct SizeStep {
    long pixels;  // up to this many
    int threads;
};
constexpr SizeStep kSteps[] = {
    {1024L * 768, 1},
    {1920L * 1200, 2},
    {2560L * 1600, 4},
    {3840L * 2400, 10},
};

// Set beside LP_NUM_THREADS when the value is this program's own choice, so
// that a run started from this one (a fresh start at a new size) chooses
// again instead of taking it for the user's.
constexpr const char* kOwnChoice = "VELOMIRE_LP_NUM_THREADS";

}  // namespace

int RendererThreadsFor(int cores, long pixels) {
    int threads = cores;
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

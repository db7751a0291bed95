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

// One llvmpipe thread keeps the 10 ms tick for about half a 1920 x 1080
// picture (measured from 152 x 112 to 3840 x 2160 on 2 to 15 cores;
// docs/benchmarks.md): 1 thread up to 1024 x 768, 2 at 1920 x 1080, 8 at
// 3840 x 2160. More threads than that only add the cost of waking them.
constexpr long kPixelsPerThread = 1920L * 1080 / 2;

// Set beside LP_NUM_THREADS when the value is this program's own choice, so
// that a run started from this one (a fresh start at a new size) chooses
// again instead of taking it for the user's.
constexpr const char* kOwnChoice = "VELOMIRE_LP_NUM_THREADS";

}  // namespace

int RendererThreadsFor(int cores, long pixels) {
    const long threads = (std::max(pixels, 1L) + kPixelsPerThread - 1) / kPixelsPerThread;
    return (int)std::max(1L, std::min<long>(cores, threads));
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

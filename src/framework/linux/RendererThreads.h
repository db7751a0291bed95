// How many rasteriser threads Mesa's software renderer (llvmpipe) starts:
// by default one per core, which for a picture of the saver's size costs
// more in waking each other than it gains. The rule was measured with
// scripts/bench-renderer-threads.sh (figures in docs/benchmarks.md).
#pragma once

namespace layer {

// The thread count with the least CPU per frame that still keeps the 10 ms
// tick, for a picture of `pixels` on `cores` usable cores.
int RendererThreadsFor(int cores, long pixels);

// The cores this process may run on (taskset, cgroups' cpusets).
int UsableCores();

// Sets LP_NUM_THREADS for a picture of `pixels` on the cores this process
// may run on, unless the user has set it. Other GL drivers ignore it. Called
// as the window to draw in is made, before any GL driver loads: llvmpipe
// reads it once, when it starts.
void ChooseRendererThreads(long pixels);

}  // namespace layer

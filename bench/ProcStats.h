// What /proc tells of a process and of the machine: CPU time, memory, and
// the wineserver of the bench's prefix.
#pragma once
#include <optional>
#include <sys/types.h>

#include "BenchTime.h"

namespace bench {

// utime + stime of a whole process (all its threads, live and ended), in ns.
std::optional<Ns> ProcessCpu(pid_t pid);

// A field of /proc/PID/status in kB (VmRSS, VmHWM).
std::optional<long> StatusKb(pid_t pid, const char* field);

// CPU busy time of the whole machine (all cores), in ns.
Ns MachineBusy();

// The running wineserver of the prefix named by WINEPREFIX, if any: the one
// whose environment carries the same prefix.
pid_t FindWineServer();

}  // namespace bench

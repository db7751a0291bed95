#include "ProcStats.h"

#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace bench {

// utime + stime of a whole process (all its threads, live and ended), in ns.
std::optional<Ns> ProcessCpu(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // Field 3 (state) is the first after the name; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    const long hz = sysconf(_SC_CLK_TCK);
    return (Ns)((utime + stime) * (kSec / hz));
}

// A field of /proc/PID/status in kB (VmRSS, VmHWM).
std::optional<long> StatusKb(pid_t pid, const char* field) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
    return std::nullopt;
}

// CPU busy time of the whole machine (all cores), in ns.
Ns MachineBusy() {
    std::istringstream stat(ReadFile("/proc/stat"));
    std::string cpu;
    unsigned long long v[8] = {};
    stat >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7];
    // user nice system idle iowait irq softirq steal: everything but idle and iowait.
    const unsigned long long busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
    return (Ns)(busy * (kSec / sysconf(_SC_CLK_TCK)));
}

// The running wineserver of the prefix named by WINEPREFIX, if any: the one
// whose environment carries the same prefix.
pid_t FindWineServer() {
    const char* prefix = getenv("WINEPREFIX");
    if (prefix == nullptr) return 0;
    const std::string want = std::string("WINEPREFIX=") + prefix;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = (pid_t)atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        if (ReadFile(dir + "/comm").rfind("wineserver", 0) != 0) continue;
        std::string env = ReadFile(dir + "/environ");
        for (size_t at = 0; at < env.size();) {
            const size_t end = env.find('\0', at);
            if (env.compare(at, end - at, want) == 0) found = pid;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    closedir(proc);
    return found;
}

}  // namespace bench

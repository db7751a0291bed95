// The benchmark's Wayland row: the saver native on a headless sway (1024 x
// 768, pixman renderer) beside the scene floor drawn through EGL on the same
// compositor, and the X11 build's start on a private Xvfb for reference.
// Prints one markdown table with the targets beside the figures; judges
// nothing.
//
//   wayland_bench --shim libswap_counter.so --floor scene_floor_wayland
//                 --native velomire [--planet res/planet.bmp] [--quick]
//
// Frames are counted by the preloaded swap counter (eglSwapBuffers and
// glXSwapBuffers). Frame rate and CPU (utime + stime of the process that
// swaps, and the compositor's) over a 5 s window 2 s after the first frame,
// in three rounds; the round by median frame rate stands for each program.
// Start to first frame: from the start to the end of the first swap call, in
// starts of their own taken in turn, after one start of each that fills the
// session's shader cache (as a user's is filled by the first start ever).
// Clients run as the compositor's user, from copies that user can reach.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "Figure.h"
#include "HeadlessCompositor.h"
#include "ProcStats.h"
#include "StagedFiles.h"
#include "SwapLogFile.h"
#include "Xvfb.h"

namespace {

using bench::kMs;
using bench::kSec;
using bench::Now;
using bench::Ns;

struct Figures {
    std::string error;
    double startMs = NAN, fps = NAN, cpuMsPerFrame = NAN, compositorMsPerFrame = NAN;
};

struct Options {
    std::string shim, floor, native, planet;
    Ns warmup = 2 * kSec, window = 5 * kSec;
    int rounds = 3;
    int starts = 9;
} g_opt;

// One run: start, first frame, and (when steady) the window's figures.
// compositorPid: 0 where there is none to read (Xvfb is not counted).
Figures RunOnce(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::string& logPath, uid_t uid, pid_t compositorPid, bool steady) {
    Figures f;
    bench::SwapLogFile log(logPath);
    if (!log.ok() || chown(logPath.c_str(), uid, (gid_t)-1) != 0) {
        f.error = "cannot make the swap log";
        return f;
    }
    std::map<std::string, std::string> full = env;
    full["LD_PRELOAD"] = g_opt.shim;
    full["VELOMIRE_SWAP_LOG"] = logPath;
    const Ns start = Now();
    bench::Child c = bench::Spawn(argv, full, logPath + ".stderr", false);
    int status = 0;
    auto ended = [&] { return waitpid(c.pid, &status, WNOHANG) == c.pid; };
    while (log.firstSwapDone() == 0 && Now() < start + 20 * kSec && !ended()) usleep(1000);
    if (log.firstSwapDone() == 0) {
        std::string said = bench::ReadFile(logPath + ".stderr").substr(0, 160);
        std::replace(said.begin(), said.end(), '\n', ' ');
        f.error = "no frame (" + said + ")";
        bench::Reap(c);
        return f;
    }
    f.startMs = (double)(log.firstSwapDone() - start) / kMs;
    if (steady) {
        const Ns first = log.firstSwapDone();
        while (Now() < first + g_opt.warmup) usleep(10000);
        const pid_t swapper = log.swapPid();
        const uint64_t swaps0 = log.swaps();
        const Ns t0 = Now(), cpu0 = bench::ProcessCpu(swapper).value_or(0),
                 comp0 = compositorPid ? bench::ProcessCpu(compositorPid).value_or(0) : 0;
        while (Now() < t0 + g_opt.window) usleep(10000);
        const uint64_t frames = log.swaps() - swaps0;
        const Ns t1 = Now(), cpu1 = bench::ProcessCpu(swapper).value_or(0),
                 comp1 = compositorPid ? bench::ProcessCpu(compositorPid).value_or(0) : 0;
        if (ended()) {
            f.error = "ended by itself";
            return f;
        }
        f.fps = (double)frames / ((double)(t1 - t0) / kSec);
        if (frames > 0) {
            f.cpuMsPerFrame = (double)(cpu1 - cpu0) / kMs / (double)frames;
            if (compositorPid) f.compositorMsPerFrame = (double)(comp1 - comp0) / kMs / (double)frames;
        }
    }
    bench::Reap(c);
    return f;
}

double Median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Max(const std::vector<double>& v) {
    double m = NAN;
    for (double x : v)
        if (!std::isnan(x) && (std::isnan(m) || x > m)) m = x;
    return m;
}

// The program's rounds: the one by median frame rate stands for it.
struct Summary {
    Figures steady;
    std::vector<double> starts;  // from the starts of their own
    std::string error;
};

Summary Summarise(const std::vector<Figures>& runs, const std::vector<Figures>& starts) {
    Summary s;
    for (const Figures& f : starts) {
        if (!f.error.empty()) s.error = f.error;
        s.starts.push_back(f.startMs);
    }
    std::vector<Figures> good;
    for (const Figures& f : runs) {
        if (!f.error.empty()) s.error = f.error;
        else good.push_back(f);
    }
    if (good.empty()) return s;
    std::sort(good.begin(), good.end(), [](const Figures& a, const Figures& b) { return a.fps < b.fps; });
    s.steady = good[good.size() / 2];
    return s;
}

// The bench starts programs without a PATH search.
std::vector<std::string> WithFullPath(std::vector<std::string> argv) {
    if (argv.empty() || argv[0].find('/') != std::string::npos) return argv;
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        const std::string path = dir + argv[0];
        if (access(path.c_str(), X_OK) == 0) {
            argv[0] = path;
            break;
        }
    }
    return argv;
}

std::string Verdict(bool known, bool met) { return !known ? "" : met ? "met" : "**missed**"; }

// Reads the command line into g_opt; false on a word it does not know.
bool ReadArguments(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--shim") g_opt.shim = next();
        else if (a == "--floor") g_opt.floor = next();
        else if (a == "--native") g_opt.native = next();
        else if (a == "--planet") g_opt.planet = next();
        else if (a == "--quick") quick = true;
        else {
            fprintf(stderr, "wayland_bench: unknown argument %s\n", a.c_str());
            return false;
        }
    }
    if (g_opt.shim.empty() || g_opt.floor.empty() || g_opt.native.empty()) {
        fprintf(stderr, "usage: wayland_bench --shim LIB --floor P --native P [--planet BMP] [--quick]\n");
        return false;
    }
    if (quick) g_opt.window = 3 * kSec, g_opt.warmup = 1 * kSec, g_opt.rounds = 1, g_opt.starts = 3;
    return true;
}

// The two Wayland programs as the compositor's user runs them, and where
// their swaps are counted.
struct Session {
    HeadlessCompositor& sway;
    uid_t uid;
    std::string logPath;
    std::map<std::string, std::string> floorEnv, nativeEnv;
    std::vector<std::string> floorArgv, nativeArgv;

    Figures Floor(bool steady) { return RunOnce(floorArgv, floorEnv, logPath, uid, steady ? sway.pid() : 0, steady); }
    Figures Native(bool steady) {
        return RunOnce(nativeArgv, nativeEnv, logPath, uid, steady ? sway.pid() : 0, steady);
    }
};

Session MakeSession(HeadlessCompositor& sway) {
    struct stat owner;
    stat(sway.runtimeDir().c_str(), &owner);
    // The Wayland programs see the session's Wayland display and no X one.
    auto waylandArgv = [&](std::vector<std::string> program) {
        program.insert(program.begin(), {"env", "-u", "DISPLAY"});
        return WithFullPath(sway.asUser(program));
    };
    std::vector<std::string> floor = {g_opt.floor};
    if (!g_opt.planet.empty()) floor.push_back(g_opt.planet);
    Session s{sway, owner.st_uid, sway.runtimeDir() + "/swaps", sway.clientEnv(), sway.clientEnv(),
              waylandArgv(floor), waylandArgv({g_opt.native, "/s"})};
    s.nativeEnv["VELOMIRE_BACKEND"] = "wayland";
    return s;
}

// Starts of their own, taken in turn, after one of each that fills the
// session's shader cache.
void MeasureStarts(Session& session, std::vector<Figures>* floorStarts, std::vector<Figures>* nativeStarts) {
    fprintf(stderr, "   starts, in turn:");
    for (int i = 0; i <= g_opt.starts; ++i) {
        Figures f = session.Floor(false);
        Figures n = session.Native(false);
        if (i == 0) continue;  // the shader cache filled
        floorStarts->push_back(f);
        nativeStarts->push_back(n);
        fprintf(stderr, " %s", f.error.empty() && n.error.empty() ? "." : "x");
    }
    fprintf(stderr, "\n");
}

void SayRound(const char* what, int round, const Figures& f) {
    fprintf(stderr, "   round %d  %s ... %s\n", round + 1, what,
            f.error.empty() ? (bench::Figure(f.fps) + " fps").c_str() : f.error.c_str());
}

void MeasureRounds(Session& session, std::vector<Figures>* floorRuns, std::vector<Figures>* nativeRuns) {
    for (int round = 0; round < g_opt.rounds; ++round) {
        floorRuns->push_back(session.Floor(true));
        SayRound("scene floor (EGL)", round, floorRuns->back());
        nativeRuns->push_back(session.Native(true));
        SayRound("native on Wayland", round, nativeRuns->back());
    }
}

// The X11 build's start, on its own X server of the same size.
std::vector<Figures> MeasureX11Starts() {
    std::vector<Figures> starts;
    bench::Xvfb x(1024, 768);
    fprintf(stderr, "   X11 build start on %s ...", x.display().c_str());
    char work[] = "/tmp/velomire-wayland-bench-XXXXXX";
    if (x.ok() && mkdtemp(work) != nullptr) {
        for (int i = 0; i <= g_opt.starts; ++i) {
            Figures f = RunOnce({g_opt.native, "/s"}, {{"DISPLAY", x.display()}}, std::string(work) + "/swaps",
                                getuid(), 0, false);
            if (i == 0) continue;  // the shader cache filled
            starts.push_back(f);
            fprintf(stderr, " %s", f.error.empty() ? "." : "x");
        }
        bench::RunToEnd({"/bin/rm", "-rf", work}, {}, 10 * kSec);
    }
    fprintf(stderr, "\n");
    return starts;
}

void PrintTable(const Summary& native, const Summary& floor, const Summary& x11) {
    using bench::Figure;
    const double nativeStart = Median(native.starts), x11Start = Median(x11.starts);
    printf("\nWayland: headless sway, 1024x768, pixman renderer; the programs draw through EGL (llvmpipe)\n\n");
    printf("| figure | native on Wayland | scene floor (EGL, Wayland) | X11 build (Xvfb) | target | |\n");
    printf("|---|---|---|---|---|---|\n");
    const bool fpsKnown = !std::isnan(native.steady.fps) && !std::isnan(floor.steady.fps);
    printf("| frames per second (tick allows 100) | %s | %s |  | ≥ scene floor's | %s |\n",
           Figure(native.steady.fps).c_str(), Figure(floor.steady.fps).c_str(),
           Verdict(fpsKnown, native.steady.fps >= floor.steady.fps).c_str());
    const bool cpuKnown = !std::isnan(native.steady.cpuMsPerFrame) && !std::isnan(floor.steady.cpuMsPerFrame);
    printf("| CPU ms per frame | %s | %s |  | ≤ 1.1 × scene floor's | %s |\n",
           Figure(native.steady.cpuMsPerFrame, 2).c_str(), Figure(floor.steady.cpuMsPerFrame, 2).c_str(),
           Verdict(cpuKnown, native.steady.cpuMsPerFrame <= 1.1 * floor.steady.cpuMsPerFrame).c_str());
    printf("| compositor CPU ms per frame | %s | %s |  | (for reading the others) |  |\n",
           Figure(native.steady.compositorMsPerFrame, 2).c_str(), Figure(floor.steady.compositorMsPerFrame, 2).c_str());
    const bool startKnown = !std::isnan(nativeStart) && !std::isnan(x11Start);
    printf("| start → first frame, ms (median / max) | %s / %s | %s / %s | %s / %s | ≤ 1.1 × X11 build's | %s |\n",
           Figure(nativeStart, 0).c_str(), Figure(Max(native.starts), 0).c_str(), Figure(Median(floor.starts), 0).c_str(),
           Figure(Max(floor.starts), 0).c_str(), Figure(x11Start, 0).c_str(), Figure(Max(x11.starts), 0).c_str(),
           Verdict(startKnown, nativeStart <= 1.1 * x11Start).c_str());
    for (const auto& [name, s] : {std::pair<const char*, const Summary&>{"native on Wayland", native},
                                  {"scene floor", floor}, {"X11 build", x11}})
        if (!s.error.empty()) printf("\n%s: %s\n", name, s.error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!ReadArguments(argc, argv)) return 2;
    // The compositor's user may not reach the checkout (a home of mode 0700).
    g_opt.shim = Staged(g_opt.shim);
    g_opt.floor = Staged(g_opt.floor);
    g_opt.native = StagedProgram(g_opt.native);
    if (!g_opt.planet.empty()) g_opt.planet = Staged(g_opt.planet);
    signal(SIGPIPE, SIG_IGN);

    HeadlessCompositor sway(CompositorKind::Sway, {{1024, 768, 1}}, false);
    if (!sway.ok()) {
        fprintf(stderr, "wayland_bench: %s\n", sway.error().c_str());
        return 1;
    }
    Session session = MakeSession(sway);
    std::vector<Figures> floorRuns, nativeRuns, floorStarts, nativeStarts;
    MeasureStarts(session, &floorStarts, &nativeStarts);
    MeasureRounds(session, &floorRuns, &nativeRuns);
    const std::vector<Figures> x11Starts = MeasureX11Starts();
    PrintTable(Summarise(nativeRuns, nativeStarts), Summarise(floorRuns, floorStarts), Summarise({}, x11Starts));
    return 0;
}

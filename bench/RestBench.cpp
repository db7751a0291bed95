// The benchmark's resting rows: what the native saver costs while nobody can
// see it, beside what it costs while shown, and how soon it draws again once
// shown. On Wayland the output of a headless sway is powered off (where its
// backend can turn an output off; the row says so where it cannot), and a
// stand-in compositor reports the output off while it answers every frame;
// on X11 a full-screen override-redirect window is mapped over the saver on
// a private Xvfb. Prints one markdown table with the targets beside the figures;
// judges nothing.
//
//   rest_bench --shim libswap_counter.so --native velomire
//              [--power-reporting-compositor P] [--quick]
//
// Share of a core: utime + stime of the saver over a window (5 s; 3 s with
// --quick) while shown, then while unseen (after 0.5 s for a frame already
// on its way). Back to drawing: from the request that shows the saver again
// returning to the next swap's entry, the median of three.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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

Ns g_window = 5 * kSec;

struct Figures {
    std::string error;
    double shownShare = NAN, unseenShare = NAN, unseenFps = NAN, backMs = NAN;
};

double ShareOver(pid_t pid, Ns window) {
    const Ns cpu0 = bench::ProcessCpu(pid).value_or(0), t0 = Now();
    while (Now() < t0 + window) usleep(10000);
    const Ns cpu1 = bench::ProcessCpu(pid).value_or(0), t1 = Now();
    return (double)(cpu1 - cpu0) / (double)(t1 - t0);
}

// Starts the saver, measures it shown, then hidden and shown three times.
Figures Measure(const std::vector<std::string>& argv, std::map<std::string, std::string> env,
                const std::string& logPath, uid_t uid, const std::function<bool()>& hide,
                const std::function<bool()>& show) {
    Figures f;
    bench::SwapLogFile log(logPath);
    if (!log.ok() || chown(logPath.c_str(), uid, (gid_t)-1) != 0) {
        f.error = "cannot make the swap log";
        return f;
    }
    env["VELOMIRE_SWAP_LOG"] = logPath;
    bench::Child c = bench::Spawn(argv, env, logPath + ".stderr", false);
    const Ns start = Now();
    while (log.firstSwapDone() == 0 && Now() < start + 20 * kSec) usleep(1000);
    if (log.firstSwapDone() == 0) {
        f.error = "no frame: " + bench::ReadFile(logPath + ".stderr").substr(0, 160);
        bench::Reap(c);
        return f;
    }
    usleep(1000000);
    const pid_t saver = log.swapPid();
    f.shownShare = ShareOver(saver, g_window);
    std::vector<double> backs;
    for (int i = 0; i < 3; ++i) {
        if (!hide()) {
            f.error = "could not hide the saver";
            break;
        }
        usleep(500000);
        const uint64_t before = log.swaps();
        const Ns t0 = Now();
        const double share = ShareOver(saver, i == 0 ? g_window : kSec);
        if (i == 0) {
            f.unseenShare = share;
            f.unseenFps = (double)(log.swaps() - before) / ((double)(Now() - t0) / kSec);
        }
        const uint64_t hidden = log.swaps();
        if (!show()) {
            f.error = "could not show the saver again";
            break;
        }
        const Ns shown = Now();
        while (log.swaps() == hidden && Now() < shown + 5 * kSec) usleep(200);
        if (log.swaps() != hidden) backs.push_back((double)(Now() - shown) / kMs);
        usleep(500000);
    }
    std::sort(backs.begin(), backs.end());
    if (!backs.empty()) f.backMs = backs[backs.size() / 2];
    bench::Reap(c);
    return f;
}

std::string Verdict(double v, double limit) { return std::isnan(v) ? "" : v <= limit ? "met" : "**missed**"; }

std::string Percent(double share, int decimals = 1) {
    return std::isnan(share) ? "" : bench::Figure(100 * share, decimals) + " %";
}

void Row(const char* where, const Figures& f) {
    printf("| %s | %s | %s | %s | %s | %s |\n", where, Percent(f.shownShare).c_str(),
           Percent(f.unseenShare, 2).c_str(), bench::Figure(f.unseenFps).c_str(), bench::Figure(f.backMs, 0).c_str(),
           f.error.empty() ? (Verdict(f.unseenShare, 0.01) + " / " + Verdict(f.backMs, 100)).c_str()
                           : f.error.c_str());
}

Figures OnWayland(const std::string& shim, const std::string& native) {
    HeadlessCompositor sway(CompositorKind::Sway, {{1024, 768, 1}}, false);
    if (!sway.ok()) return {"sway: " + sway.error()};
    struct stat owner;
    stat(sway.runtimeDir().c_str(), &owner);
    std::map<std::string, std::string> env = sway.clientEnv();
    env["LD_PRELOAD"] = shim;
    std::vector<std::string> argv = sway.asUser({"/usr/bin/env", "-u", "DISPLAY", native, "/s"});
    if (argv[0].find('/') == std::string::npos) argv[0] = "/usr/bin/" + argv[0];
    const std::string output = sway.outputName(0);
    // Sway takes the command and reports what came of it.
    const auto power = [&](bool on) {
        bool powered = !on;
        return sway.command({"output", output, "dpms", on ? "on" : "off"}) && sway.outputPowered(0, &powered) &&
               powered == on;
    };
    // NOTE: Debian 12's wlroots (0.15, under sway 1.7) cannot turn a
    // headless output off: the output stays on, showing every frame, and
    // there is no unseen saver to measure.
    if (!power(false)) return {"the output stays on when powered off (this sway's headless backend cannot turn it off)"};
    if (!power(true)) return {"the output did not come on again"};
    return Measure(argv, env, sway.runtimeDir() + "/swaps", owner.st_uid, [&] { return power(false); },
                   [&] { return power(true); });
}

// The stand-in compositor (power_reporting_compositor.c): it reports the
// saver's output off at SIGUSR1 and on at SIGUSR2, and answers its frames
// whatever the power, so only the output's power mode can rest the saver.
Figures OnPowerReporting(const std::string& shim, const std::string& native, const std::string& standin) {
    char work[] = "/tmp/velomire-rest-bench-XXXXXX";  // 0700: the session's runtime folder
    if (mkdtemp(work) == nullptr) return {"no work folder"};
    const std::string runtime = work, socket = "wayland-rest";
    bench::Child compositor = bench::Spawn({standin, socket}, {{"XDG_RUNTIME_DIR", runtime}},
                                           runtime + "/compositor.log", false);
    const Ns start = Now();
    while (access((runtime + "/" + socket).c_str(), F_OK) != 0 && Now() < start + 5 * kSec) usleep(10000);
    Figures f;
    if (access((runtime + "/" + socket).c_str(), F_OK) != 0) {
        f.error = "the stand-in compositor did not listen";
    } else {
        f = Measure({native, "/s"},
                    {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", socket}, {"VELOMIRE_BACKEND", "wayland"},
                     {"LD_PRELOAD", shim}},
                    runtime + "/swaps", getuid(),
                    [&] {
                        // A lit saver asks its output's power once a second.
                        const bool sent = kill(compositor.pid, SIGUSR1) == 0;
                        usleep(1000000);
                        return sent;
                    },
                    [&] { return kill(compositor.pid, SIGUSR2) == 0; });
    }
    bench::Reap(compositor);
    bench::RunToEnd({"/bin/rm", "-rf", work}, {}, 10 * kSec);
    return f;
}

Figures OnX11(const std::string& shim, const std::string& native) {
    bench::Xvfb x(1024, 768);
    if (!x.ok()) return {"no Xvfb"};
    Display* dpy = XOpenDisplay(x.display().c_str());
    if (dpy == nullptr) return {"cannot open the Xvfb display"};
    XSetWindowAttributes attrs = {};
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    const Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1024, 768, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    char work[] = "/tmp/velomire-rest-bench-XXXXXX";
    if (mkdtemp(work) == nullptr) return {"no work folder"};
    const Figures f = Measure({native, "/s"}, {{"DISPLAY", x.display()}, {"LD_PRELOAD", shim}},
                              std::string(work) + "/swaps", getuid(),
                              [&] {
                                  XMapRaised(dpy, cover);
                                  XSync(dpy, False);
                                  return true;
                              },
                              [&] {
                                  XUnmapWindow(dpy, cover);
                                  XSync(dpy, False);
                                  return true;
                              });
    XCloseDisplay(dpy);
    bench::RunToEnd({"/bin/rm", "-rf", work}, {}, 10 * kSec);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::string shim, native, standin;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--shim") shim = next();
        else if (a == "--native") native = next();
        else if (a == "--power-reporting-compositor") standin = next();
        else if (a == "--quick") g_window = 3 * kSec;
        else {
            fprintf(stderr, "rest_bench: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (shim.empty() || native.empty()) {
        fprintf(stderr, "usage: rest_bench --shim LIB --native P [--power-reporting-compositor P] [--quick]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    // The compositor's user may not reach the checkout (a home of mode 0700).
    shim = Staged(shim);
    native = StagedProgram(native);
    fprintf(stderr, "   resting on Wayland (sway, output powered off) ...\n");
    const Figures wayland = OnWayland(shim, native);
    Figures reporting = {"no stand-in compositor given"};
    if (!standin.empty()) {
        fprintf(stderr, "   resting on Wayland (a compositor that reports the output off, answering frames) ...\n");
        reporting = OnPowerReporting(shim, native, standin);
    }
    fprintf(stderr, "   resting on X11 (Xvfb, a full-screen window over the saver) ...\n");
    const Figures x11 = OnX11(shim, native);
    printf("\nResting while unseen: the native saver at 1024x768, shown and then unseen\n\n");
    printf("| where | share of a core, shown | share of a core, unseen | frames per second, unseen | "
           "shown again → next frame, ms | target: ≤ 1 %% unseen / ≤ 100 ms back |\n");
    printf("|---|---|---|---|---|---|\n");
    Row("Wayland: sway, output powered off", wayland);
    Row("Wayland: output reported off, frames answered", reporting);
    Row("X11: Xvfb, full-screen window over it", x11);
    return 0;
}

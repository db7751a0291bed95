// The benchmark's two-output rows: what covering two outputs costs (the
// saver and its companion, started by `velomire --every-output`) beside the
// two programs alone (the saver on the first output, the companion on the
// second), and what the companion costs while its output is unseen. On a
// headless sway (1024x768 and 800x600; the second output powered off) and
// on an Xvfb with two RandR monitors of those sizes (a full-screen window
// over the second). Prints one markdown table with the targets beside the
// figures; judges nothing.
//
//   outputs_bench --native velomire [--quick]
//
// Share of a core: utime + stime over a window (5 s; 3 s with --quick),
// from 2 s after the start (the first frames and the companion's start).
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "ChildProcess.h"
#include "Figure.h"
#include "HeadlessCompositor.h"
#include "ProcStats.h"
#include "StagedFiles.h"
#include "Xvfb.h"

namespace {

using bench::kSec;
using bench::Now;
using bench::Ns;

Ns g_window = 5 * kSec;
const Ns kSettle = 2 * kSec;

struct Figures {
    std::string error;
    double saverAlone = NAN, companionAlone = NAN, together = NAN, companionUnseen = NAN;
};

// The CPU of a process and of its children (the starter's savers), summed
// over the window.
double ShareOver(const std::vector<pid_t>& pids, Ns window) {
    auto cpu = [&] {
        Ns sum = 0;
        for (pid_t pid : pids) sum += bench::ProcessCpu(pid).value_or(0);
        return sum;
    };
    const Ns cpu0 = cpu(), t0 = Now();
    while (Now() < t0 + window) usleep(10000);
    const Ns cpu1 = cpu(), t1 = Now();
    return (double)(cpu1 - cpu0) / (double)(t1 - t0);
}

// One program's share alone, from its start to its end.
double Alone(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             std::string* error) {
    bench::Child c = bench::Spawn(argv, env, "/dev/null", false);
    usleep((useconds_t)(kSettle / 1000));
    const double share = ShareOver({c.pid}, g_window);
    if (!bench::ProcessCpu(c.pid)) *error = argv.back() + " ended early";
    bench::Reap(c);
    return share;
}

// Both alone, then together, then together with the second output unseen.
Figures Measure(const std::function<std::vector<std::string>(const std::vector<std::string>&)>& command,
                const std::map<std::string, std::string>& env, const std::string& second,
                const std::function<bool()>& hideSecond) {
    Figures f;
    f.saverAlone = Alone(command({}), env, &f.error);
    f.companionAlone = Alone(command({"--companion", second}), env, &f.error);
    bench::Child starter = bench::Spawn(command({"--every-output"}), env, "/dev/null", false);
    usleep((useconds_t)(kSettle / 1000));
    std::vector<pid_t> all = LiveChildrenOf(starter.pid);
    if (all.size() != 2) {
        f.error = std::to_string(all.size()) + " savers for two outputs";
        bench::Reap(starter);
        return f;
    }
    pid_t companion = 0;
    for (pid_t pid : all) {
        const std::string cmdline = bench::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (cmdline.find("--companion") != std::string::npos) companion = pid;
    }
    all.push_back(starter.pid);
    f.together = ShareOver(all, g_window);
    if (companion == 0 || !hideSecond()) {
        f.error = companion == 0 ? "no companion among the savers" : "could not hide the second output";
    } else {
        usleep(500000);  // a frame already on its way
        f.companionUnseen = ShareOver({companion}, g_window);
    }
    bench::Reap(starter);
    return f;
}

std::string Verdict(const Figures& f) {
    if (!f.error.empty()) return f.error;
    const std::string total = f.together <= f.saverAlone + f.companionAlone ? "met" : "**missed**";
    const std::string unseen = std::isnan(f.companionUnseen) ? "" : f.companionUnseen <= 0.01 ? "met" : "**missed**";
    return total + " / " + unseen;
}

void Row(const char* where, const Figures& f) {
    printf("| %s | %s %% | %s %% | %s %% | %s %% | %s %% | %s |\n", where, bench::Figure(100 * f.saverAlone).c_str(),
           bench::Figure(100 * f.companionAlone).c_str(),
           bench::Figure(100 * (f.saverAlone + f.companionAlone)).c_str(), bench::Figure(100 * f.together).c_str(),
           bench::Figure(100 * f.companionUnseen, 2).c_str(), Verdict(f).c_str());
}

Figures OnWayland(const std::string& native) {
    HeadlessCompositor sway(CompositorKind::Sway, {{1024, 768, 1}, {800, 600, 1}}, false);
    if (!sway.ok()) return {"sway: " + sway.error()};
    std::string answer;
    // The saver alone goes where the compositor puts it: the first output.
    if (!sway.command({"focus", "output", sway.outputName(0)}, &answer)) return {"sway: " + answer};
    const std::string second = sway.outputName(1);
    return Measure([&](const std::vector<std::string>& args) {
                       std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", native};
                       argv.insert(argv.end(), args.begin(), args.end());
                       argv = sway.asUser(argv);
                       if (argv[0].find('/') == std::string::npos) argv[0] = "/usr/bin/" + argv[0];
                       return argv;
                   },
                   sway.clientEnv(), second, [&] { return sway.command({"output", second, "dpms", "off"}); });
}

Figures OnX11(const std::string& native) {
    bench::Xvfb x(1824, 768);
    if (!x.ok()) return {"no Xvfb"};
    const std::map<std::string, std::string> env = {{"DISPLAY", x.display()}};
    if (bench::RunToEnd({"/usr/bin/xrandr", "--setmonitor", "LEFT", "1024/270x768/203+0+0", "screen"}, env, 10 * kSec) != 0 ||
        bench::RunToEnd({"/usr/bin/xrandr", "--setmonitor", "RIGHT", "800/211x600/158+1024+0", "none"}, env, 10 * kSec) != 0)
        return {"xrandr could not set the monitors"};
    Display* dpy = XOpenDisplay(x.display().c_str());
    if (dpy == nullptr) return {"cannot open the Xvfb display"};
    XSetWindowAttributes attrs = {};
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    const Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), 1024, 0, 800, 600, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    const Figures f = Measure([&](const std::vector<std::string>& args) {
                                  std::vector<std::string> argv = {native};
                                  argv.insert(argv.end(), args.begin(), args.end());
                                  return argv;
                              },
                              env, "RIGHT", [&] {
                                  XMapRaised(dpy, cover);
                                  XSync(dpy, False);
                                  return true;
                              });
    XCloseDisplay(dpy);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::string native;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--native" && i + 1 < argc) native = argv[++i];
        else if (a == "--quick") g_window = 3 * kSec;
        else {
            fprintf(stderr, "outputs_bench: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (native.empty()) {
        fprintf(stderr, "usage: outputs_bench --native P [--quick]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    fprintf(stderr, "   two outputs on Wayland (sway) ...\n");
    // The compositor's user may not reach the checkout (a home of mode 0700).
    native = StagedProgram(native);
    const Figures wayland = OnWayland(native);
    fprintf(stderr, "   two outputs on X11 (Xvfb, two RandR monitors) ...\n");
    const Figures x11 = OnX11(native);
    printf("\nTwo outputs: 1024x768 and 800x600, the saver on the first and its companion on the second "
           "(velomire --every-output), beside each alone; each at the llvmpipe thread count it chooses for its "
           "own output's size\n\n");
    printf("| where | saver alone | companion alone | sum alone | together (saver, companion, starter) | "
           "companion unseen | target: together ≤ sum alone / ≤ 1 %% unseen |\n");
    printf("|---|---|---|---|---|---|---|\n");
    Row("Wayland: sway (second output powered off)", wayland);
    Row("X11: Xvfb (a full-screen window over the second monitor)", x11);
    return 0;
}

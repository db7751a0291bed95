// Every output covered at once: the saver and a companion on each other
// output, started by the idle watcher (`velomire --idle`) or at once
// (`velomire --every-output`), on a headless sway with outputs of different
// sizes (pictures of each through grim), on a headless mutter with two
// virtual monitors (no screenshot tool without its shell: each saver's
// buffers and drawing tell), and on an Xvfb with two RandR monitors
// (pictures from the X server). Run as an unprivileged user.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "HeadlessCompositor.h"
#include "HeadlessKWin.h"
#include "HeadlessMutter.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "StagedFiles.h"
#include "VirtualInput.h"
#include "XProbe.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Until(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        Pause(100);
    }
    return true;
}

// A live process (a zombie left for a reaper that never comes is gone).
bool Alive(pid_t pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The scene drawn (some blue lit) and no pixel of the desktop.
bool CoveredAndDrawn(const Screenshot& shot) {
    if (shot.rgb.empty()) return false;
    bool lit = false;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        if (IsDesktopColour(&shot.rgb[i])) return false;
        lit = lit || shot.rgb[i + 2] > 16;
    }
    return lit;
}

size_t DesktopPixels(const Screenshot& shot) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) n += IsDesktopColour(&shot.rgb[i]);
    return n;
}

// VELOMIRE_TEST_PICTURES names a folder: each output's picture is left there
// as PPM, to be looked at.
void KeepPicture(const Screenshot& shot, const std::string& name) {
    const char* folder = getenv("VELOMIRE_TEST_PICTURES");
    if (folder == nullptr || *folder == '\0' || shot.rgb.empty()) return;
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write((const char*)shot.rgb.data(), (std::streamsize)shot.rgb.size());
}

// argv of the saver program in exactly env, as the session's user.
std::vector<std::string> SaverCommand(const std::map<std::string, std::string>& env,
                                      const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin"};
    for (const auto& kv : env) argv.push_back(kv.first + "=" + kv.second);
    argv.push_back(StagedProgram(VELOMIRE_NATIVE_DIR "/velomire"));
    argv.insert(argv.end(), args.begin(), args.end());
    return AsSessionUser(argv);
}

// The savers of a watcher (its children), or of a one-shot start.
std::vector<pid_t> Savers(ChildProcess& starter) { return LiveChildrenOf(starter.pid()); }

std::string CommandLineOf(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// ---- sway -------------------------------------------------------------------

class SwayOutputs {
public:
    explicit SwayOutputs(const std::vector<OutputSizeAndScale>& outputs) : compositor(CompositorKind::Sway, outputs, false) {}

    ::testing::AssertionResult Ready() {
        if (!compositor.ok()) return ::testing::AssertionFailure() << compositor.error();
        input = std::make_unique<VirtualInput>(compositor.asUser({Staged(VELOMIRE_VIRTUAL_INPUT)}), compositor.clientEnv());
        if (!input->addKeyboard()) return ::testing::AssertionFailure() << "no keyboard: " << input->lastAnswer();
        return ::testing::AssertionSuccess();
    }
    std::map<std::string, std::string> Env() const {
        std::map<std::string, std::string> env = compositor.clientEnv();
        env.erase("DISPLAY");
        return env;
    }
    bool Start(const std::vector<std::string>& args) {
        log = compositor.runtimeDir() + "/starter.log";
        return starter.start(SaverCommand(Env(), args), {}, log);
    }
    Screenshot Shot(int output) const {
        Screenshot shot;
        compositor.screenshot(output, &shot);
        return shot;
    }
    bool Covered(int output) const { return CoveredAndDrawn(Shot(output)); }
    // The desktop alone, but for the pointer: sway draws it into its picture
    // of a headless output, at most a 32 x 32 square of it.
    bool ShowsDesktop(int output) const {
        const Screenshot shot = Shot(output);
        return !shot.rgb.empty() && DesktopPixels(shot) + 32 * 32 >= shot.rgb.size() / 3;
    }
    bool WaitUntilCovered(int output) {
        return Until([&] { return !starter.running() || Covered(output); }, Patient(20000)) && starter.running();
    }
    std::string WhatShows(int output) const {
        const Screenshot shot = Shot(output);
        return compositor.outputName(output) + " shows " + std::to_string(DesktopPixels(shot)) + " desktop pixels of " +
               std::to_string(shot.rgb.size() / 3) + "; the savers' log: " + ReadWholeFile(log);
    }

    HeadlessCompositor compositor;
    std::unique_ptr<VirtualInput> input;
    ChildProcess starter;
    std::string log;
};

// At idle both outputs are covered, each drawn for its own size; a key ends
// them all at once and the watcher watches again.
TEST(EveryOutput, SwayBothOutputsCoveredAtIdleAndAKeyEndsAll) {
    const std::vector<OutputSizeAndScale> outputs = {{1024, 768, 1}, {800, 600, 1}};
    SwayOutputs s(outputs);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.Start({"--idle", "2"}));
    for (int output = 0; output < 2; ++output) {
        ASSERT_TRUE(s.WaitUntilCovered(output)) << s.WhatShows(output);
        const Screenshot shot = s.Shot(output);
        EXPECT_EQ(outputs[output].width, shot.width);
        EXPECT_EQ(outputs[output].height, shot.height);
        KeepPicture(shot, "sway-" + s.compositor.outputName(output));
    }
    const std::vector<pid_t> savers = Savers(s.starter);
    EXPECT_EQ(2u, savers.size()) << "one saver for each output";
    // A user who comes back once both pictures run.
    Pause(1000);
    ASSERT_TRUE(s.input->tap(kKeySpace));
    for (pid_t saver : savers) EXPECT_TRUE(Until([&] { return !Alive(saver); }, Patient(10000))) << "pid " << saver;
    for (int output = 0; output < 2; ++output)
        EXPECT_TRUE(Until([&] { return s.ShowsDesktop(output); }, Patient(10000))) << s.WhatShows(output);
    EXPECT_TRUE(s.starter.running()) << "the watcher ended: " << ReadWholeFile(s.log);
}

// One companion's end by the user (the pointer over it) ends the saver too.
TEST(EveryOutput, SwayPointerOverTheCompanionEndsAll) {
    SwayOutputs s({{1024, 768, 1}, {800, 600, 1}});
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.input->addPointer());
    std::string answer;
    // The saver on the first output; the pointer rests on the second.
    ASSERT_TRUE(s.compositor.command({"focus", "output", s.compositor.outputName(0)}, &answer)) << answer;
    ASSERT_TRUE(s.compositor.command({"seat", "-", "cursor", "set", "1224", "300"}, &answer)) << answer;
    ASSERT_TRUE(s.Start({"--every-output"}));
    ASSERT_TRUE(s.WaitUntilCovered(0)) << s.WhatShows(0);
    ASSERT_TRUE(s.WaitUntilCovered(1)) << s.WhatShows(1);
    Pause(2000);
    ASSERT_TRUE(s.input->move(5, 5));
    int code = -1;
    ASSERT_TRUE(s.starter.wait(Patient(10000), &code)) << "the pointer did not end them: " << ReadWholeFile(s.log);
    EXPECT_EQ(0, code) << ReadWholeFile(s.log);
    EXPECT_TRUE(Until([&] { return s.ShowsDesktop(0) && s.ShowsDesktop(1); }, Patient(10000))) << s.WhatShows(0);
}

// One nudge of a pointer resting where they appear ends them all, whether it
// rests on the saver or on a companion, and whether sway gives a surface
// the pointer when it appears under it (before 1.10: that first report alone
// ends nothing) or only when the pointer next moves (1.10: that move is the
// nudge).
TEST(EveryOutput, SwayOneNudgeEndsAll) {
    const struct {
        const char* name;
        const char* x;  // where the pointer rests: the first output is 1024 wide
    } rows[] = {{"the pointer on the saver", "300"}, {"the pointer on a companion", "1224"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SwayOutputs s({{1024, 768, 1}, {800, 600, 1}});
        ASSERT_TRUE(s.Ready());
        ASSERT_TRUE(s.input->addPointer());
        std::string answer;
        ASSERT_TRUE(s.compositor.command({"focus", "output", s.compositor.outputName(0)}, &answer)) << answer;
        ASSERT_TRUE(s.compositor.command({"seat", "-", "cursor", "set", row.x, "300"}, &answer)) << answer;
        ASSERT_TRUE(s.Start({"--every-output"}));
        ASSERT_TRUE(s.WaitUntilCovered(0)) << s.WhatShows(0);
        ASSERT_TRUE(s.WaitUntilCovered(1)) << s.WhatShows(1);
        Pause(2000);
        ASSERT_TRUE(s.starter.running()) << "the pointer's first report ended them: " << ReadWholeFile(s.log);
        ASSERT_TRUE(s.input->move(1, 0));
        int code = -1;
        ASSERT_TRUE(s.starter.wait(Patient(10000), &code)) << "one nudge did not end them: " << ReadWholeFile(s.log);
        EXPECT_EQ(0, code) << ReadWholeFile(s.log);
    }
}

// An output plugged in while they run gets its companion at once.
TEST(EveryOutput, SwayOutputPluggedInWhileRunningIsCovered) {
    SwayOutputs s({{1024, 768, 1}, {800, 600, 1}});
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.Start({"--every-output"}));
    ASSERT_TRUE(s.WaitUntilCovered(0)) << s.WhatShows(0);
    ASSERT_TRUE(s.WaitUntilCovered(1)) << s.WhatShows(1);
    std::string answer;
    ASSERT_TRUE(s.compositor.command({"create_output"}, &answer)) << answer;
    ASSERT_TRUE(s.WaitUntilCovered(2)) << s.WhatShows(2);
    KeepPicture(s.Shot(2), "sway-plugged-" + s.compositor.outputName(2));
    EXPECT_EQ(3u, Savers(s.starter).size());
    ASSERT_TRUE(s.input->tap(kKeySpace));
    int code = -1;
    ASSERT_TRUE(s.starter.wait(Patient(10000), &code)) << ReadWholeFile(s.log);
    EXPECT_EQ(0, code);
}

// A companion whose output changes size starts afresh (the same process)
// and covers the same output again, drawn for the new size.
TEST(EveryOutput, SwayCompanionFollowsItsOutputsNewSize) {
    SwayOutputs s({{1024, 768, 1}, {800, 600, 1}});
    ASSERT_TRUE(s.Ready());
    std::string answer;
    ASSERT_TRUE(s.compositor.command({"focus", "output", s.compositor.outputName(0)}, &answer)) << answer;
    ASSERT_TRUE(s.Start({"--every-output"}));
    ASSERT_TRUE(s.WaitUntilCovered(0)) << s.WhatShows(0);
    ASSERT_TRUE(s.WaitUntilCovered(1)) << s.WhatShows(1);
    const std::vector<pid_t> before = Savers(s.starter);
    ASSERT_TRUE(s.compositor.command({"output", s.compositor.outputName(1), "mode", "1280x960"}, &answer)) << answer;
    ASSERT_TRUE(Until([&] {
        const Screenshot shot = s.Shot(1);
        return shot.width == 1280 && CoveredAndDrawn(shot);
    }, Patient(20000))) << s.WhatShows(1);
    EXPECT_TRUE(s.Covered(0)) << s.WhatShows(0);
    EXPECT_EQ(before, Savers(s.starter)) << "not the same savers";
}

// Two outputs that a test can unplug while the savers run, the saver on the
// first, started at once. sway before 1.10 keeps a disabled output's global,
// so no client learns it is gone: there the outputs are a nested sway's,
// each a window on the host's desktop, and closing that window unplugs it.
struct UnpluggableOutputs {
    UnpluggableOutputs() : host({{1024, 768, 1}, {800, 600, 1}}) {}

    ::testing::AssertionResult Start() {
        if (::testing::AssertionResult ready = host.Ready(); !ready) return ready;
        on = &host.compositor;
        if (!host.compositor.removesDisabledOutputs()) {
            nested = std::make_unique<HeadlessCompositor>(host.compositor, 2);
            if (!nested->ok()) return ::testing::AssertionFailure() << nested->error();
            on = nested.get();
        }
        std::string answer;
        if (!on->command({"focus", "output", on->outputName(0)}, &answer))
            return ::testing::AssertionFailure() << answer;
        std::map<std::string, std::string> env = on->clientEnv();
        env.erase("DISPLAY");
        log = on->runtimeDir() + "/starter.log";
        if (!starter.start(SaverCommand(env, {"--every-output"}), {}, log))
            return ::testing::AssertionFailure() << "cannot start the savers";
        return ::testing::AssertionSuccess();
    }
    bool Unplug(int output, std::string* answer) {
        if (nested == nullptr) return host.compositor.command({"output", host.compositor.outputName(output), "disable"}, answer);
        return host.compositor.command({"[title=\"wlroots - " + nested->outputName(output) + "\"]", "kill"}, answer);
    }
    bool Covered(int output) {
        return Until([&] {
            Screenshot shot;
            return !starter.running() || (on->screenshot(output, &shot) && CoveredAndDrawn(shot));
        }, Patient(20000)) && starter.running();
    }

    SwayOutputs host;
    std::unique_ptr<HeadlessCompositor> nested;
    const HeadlessCompositor* on = nullptr;
    ChildProcess starter;
    std::string log;
};

// An output unplugged while they run ends its companion only.
TEST(EveryOutput, SwayOutputUnpluggedEndsItsCompanionOnly) {
    UnpluggableOutputs outputs;
    ASSERT_TRUE(outputs.Start());
    ChildProcess& starter = outputs.starter;
    const std::string& log = outputs.log;
    std::string answer;
    auto covered = [&](int output) { return outputs.Covered(output); };
    ASSERT_TRUE(covered(0)) << ReadWholeFile(log);
    ASSERT_TRUE(covered(1)) << ReadWholeFile(log);
    ASSERT_TRUE(Until([&] { return Savers(starter).size() == 2; }, Patient(5000)));
    const std::vector<pid_t> before = Savers(starter);

    ASSERT_TRUE(outputs.Unplug(1, &answer)) << answer;
    ASSERT_TRUE(Until([&] { return Savers(starter).size() == 1; }, Patient(10000)))
        << "the companion of the output unplugged still runs: " << ReadWholeFile(log);
    Pause(Patient(1000));
    ASSERT_TRUE(starter.running()) << "the unplugging ended them all: " << ReadWholeFile(log);
    EXPECT_EQ(std::vector<pid_t>{before[0]}, Savers(starter)) << "the saver itself did not stay";
    EXPECT_TRUE(covered(0)) << "the saver's output no longer covered";
    kill(starter.pid(), SIGTERM);
    int code = -1;
    EXPECT_TRUE(starter.wait(Patient(10000), &code));
    EXPECT_EQ(0, code) << ReadWholeFile(log);
    EXPECT_FALSE(Alive(before[0])) << "the saver outlived the start that ended";
}

// The saver's own output unplugged is no return of the user's: the other
// output stays covered, now by a new saver that takes the input (the
// companion there retired), and the start goes on.
TEST(EveryOutput, SwaySaversOwnOutputUnpluggedLeavesTheOtherCovered) {
    UnpluggableOutputs outputs;
    ASSERT_TRUE(outputs.Start());
    ASSERT_TRUE(outputs.Covered(0)) << ReadWholeFile(outputs.log);
    ASSERT_TRUE(outputs.Covered(1)) << ReadWholeFile(outputs.log);
    ASSERT_TRUE(Until([&] { return Savers(outputs.starter).size() == 2; }, Patient(5000)));
    const std::vector<pid_t> before = Savers(outputs.starter);

    std::string answer;
    ASSERT_TRUE(outputs.Unplug(0, &answer)) << answer;
    pid_t saver = 0;
    ASSERT_TRUE(Until([&] {
        const std::vector<pid_t> now = Savers(outputs.starter);
        saver = now.size() == 1 && CommandLineOf(now[0]).find("--companion") == std::string::npos ? now[0] : 0;
        return saver != 0 && std::find(before.begin(), before.end(), saver) == before.end();
    }, Patient(20000))) << "no new saver alone on the output left: " << ReadWholeFile(outputs.log);
    Pause(Patient(1000));
    ASSERT_TRUE(outputs.starter.running()) << "the unplugging ended them all: " << ReadWholeFile(outputs.log);
    EXPECT_TRUE(outputs.Covered(1)) << "the output left is not covered: " << ReadWholeFile(outputs.log);
    EXPECT_EQ(std::vector<pid_t>{saver}, Savers(outputs.starter));
}

// An output switched off while they run (`swaymsg output NAME disable`)
// ends its companion within moments; the saver goes on covering its own
// output, and a key still ends the rest. sway before 1.10 cannot switch a
// headless output off (its commit fails and the output stays on): there the
// unplugging case above is all there is.
TEST(EveryOutput, SwayOutputSwitchedOffEndsItsCompanionOnly) {
    SwayOutputs s({{1024, 768, 1}, {800, 600, 1}});
    ASSERT_TRUE(s.Ready());
    if (!s.compositor.removesDisabledOutputs()) GTEST_SKIP() << "this sway cannot switch a headless output off";
    std::string answer;
    ASSERT_TRUE(s.compositor.command({"focus", "output", s.compositor.outputName(0)}, &answer)) << answer;
    ASSERT_TRUE(s.Start({"--every-output"}));
    ASSERT_TRUE(s.WaitUntilCovered(0)) << s.WhatShows(0);
    ASSERT_TRUE(s.WaitUntilCovered(1)) << s.WhatShows(1);
    ASSERT_TRUE(Until([&] { return Savers(s.starter).size() == 2; }, Patient(5000)));
    const std::vector<pid_t> before = Savers(s.starter);
    pid_t companion = 0;
    for (pid_t pid : before)
        if (CommandLineOf(pid).find("--companion") != std::string::npos) companion = pid;
    ASSERT_NE(0, companion) << "no companion among the savers";

    ASSERT_TRUE(s.compositor.command({"output", s.compositor.outputName(1), "disable"}, &answer)) << answer;
    EXPECT_TRUE(Until([&] { return !Alive(companion); }, Patient(3000)))
        << "the companion of the output switched off still runs: " << ReadWholeFile(s.log);
    Pause(Patient(1000));
    ASSERT_TRUE(s.starter.running()) << "switching an output off ended them all: " << ReadWholeFile(s.log);
    EXPECT_EQ(1u, Savers(s.starter).size()) << "a companion came back for the output switched off";
    EXPECT_TRUE(s.Covered(0)) << s.WhatShows(0);
    ASSERT_TRUE(s.input->tap(kKeySpace));
    int code = -1;
    ASSERT_TRUE(s.starter.wait(Patient(10000), &code)) << "the key did not end the rest: " << ReadWholeFile(s.log);
    EXPECT_EQ(0, code) << ReadWholeFile(s.log);
}

// ---- mutter: two virtual monitors ---------------------------------------------

// Shared-memory buffers of a size (software GL draws into those, 4 bytes a
// pixel) that a process holds.
int BuffersOfSize(pid_t pid, int width, int height) {
    // Mapped in whole pages.
    const unsigned long page = (unsigned long)sysconf(_SC_PAGESIZE);
    const unsigned long size = ((unsigned long)width * height * 4 + page - 1) / page * page;
    std::istringstream maps(ReadWholeFile("/proc/" + std::to_string(pid) + "/maps"));
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        if (line.find("/memfd:") != std::string::npos && sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 &&
            to - from == size)
            ++count;
    }
    return count;
}

// What a saver holds and has drawn, for a failure's message.
std::string Holds(pid_t pid) {
    std::istringstream maps(ReadWholeFile("/proc/" + std::to_string(pid) + "/maps"));
    std::string sizes;
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        if (line.find("/memfd:") != std::string::npos && sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2)
            sizes += " " + std::to_string((to - from) / 4);
    }
    return "pid " + std::to_string(pid) + " (" + CommandLineOf(pid) + ") holds shared buffers of" + sizes +
           " pixels";
}

long CpuTicks(pid_t pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    long utime = 0, stime = 0;
    if (paren == std::string::npos ||
        sscanf(stat.c_str() + paren + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

// A saver covers a monitor of this size while it holds buffers of that size
// and goes on drawing: mutter answers its frames only while it shows them.
bool DrawsAtSize(pid_t pid, int width, int height) {
    if (BuffersOfSize(pid, width, height) == 0) return false;
    const long before = CpuTicks(pid);
    Pause(500);
    return CpuTicks(pid) > before + 5;
}

// An ordinary window (a player's, full screen) on the second monitor before
// they start: the companion there comes above it; a key ends both.
TEST(EveryOutput, MutterBothMonitorsCoveredAboveAWindowOnTheSecond) {
    HeadlessMutter mutter(true, {"800x600"});
    ASSERT_TRUE(mutter.ok()) << mutter.error();
    // NOTE: mutter adds the remote-desktop keyboard to the seat at its first
    // key, which no window receives.
    ASSERT_TRUE(mutter.startKeyboard() && mutter.pressKey()) << mutter.log();
    ChildProcess window;
    const std::string windowLog = mutter.runtimeDir() + "/window.log";
    ASSERT_TRUE(window.start(mutter.asUser({Staged(VELOMIRE_WL_WINDOW), "1"}), mutter.clientEnv(), windowLog));
    ASSERT_TRUE(Until([&] { return ReadWholeFile(windowLog).find("ready") != std::string::npos; }, Patient(10000)))
        << ReadWholeFile(windowLog);
    ChildProcess starter;
    const std::string log = mutter.runtimeDir() + "/starter.log";
    ASSERT_TRUE(starter.start(SaverCommand(mutter.clientEnv(), {"--every-output"}), {}, log));
    pid_t saver = 0, companion = 0;
    ASSERT_TRUE(Until([&] {
        for (pid_t pid : Savers(starter)) {
            if (CommandLineOf(pid).find("--companion") != std::string::npos) companion = pid;
            else saver = pid;
        }
        return (saver != 0 && companion != 0) || !starter.running();
    }, Patient(20000))) << "the companion did not start: " << ReadWholeFile(log);
    EXPECT_TRUE(Until([&] { return DrawsAtSize(saver, HeadlessMutter::kWidth, HeadlessMutter::kHeight); },
                      Patient(20000)))
        << "the saver does not draw for the first monitor: " << Holds(saver) << "; " << ReadWholeFile(log);
    EXPECT_TRUE(Until([&] { return DrawsAtSize(companion, 800, 600); }, Patient(20000)))
        << "the companion does not draw for the second monitor: " << Holds(companion) << "; " << ReadWholeFile(log);
    // Still drawing a while later: the window on its monitor stays below.
    Pause(Patient(2000));
    EXPECT_TRUE(DrawsAtSize(companion, 800, 600)) << "the companion stopped drawing: " << Holds(companion);
    // A key ends both, whichever of the two full-screen windows mutter gave
    // the keyboard.
    ASSERT_TRUE(mutter.pressKey()) << mutter.log();
    int code = -1;
    EXPECT_TRUE(starter.wait(Patient(10000), &code)) << "a key did not end them: " << ReadWholeFile(log);
    EXPECT_EQ(0, code) << ReadWholeFile(log);
    EXPECT_FALSE(Alive(saver) || Alive(companion));
    window.kill();
}

// One nudge of the pointer ends them all on mutter and on GNOME Shell,
// whether it rests on the saver's monitor or on the companion's; its first
// report alone ends nothing. (GNOME Shell gives the pointer to a companion
// that appears under it only when it moves: that move is the nudge.)
TEST(EveryOutput, MutterOneNudgeEndsAll) {
    using Desktop = HeadlessMutter::Desktop;
    const struct {
        const char* name;
        Desktop desktop;
        int toRest;  // pixels right from where the pointer starts, on the first monitor
        // and down: GNOME Shell's hot corner holds a pointer that crosses
        // into the second monitor's top-left corner at its edge
        int toRestDown;
    } rows[] = {{"mutter, the pointer on the saver", Desktop::Mutter, 10, 0},
                {"mutter, the pointer on the companion", Desktop::Mutter, HeadlessMutter::kWidth, 0},
                {"GNOME Shell, the pointer on the saver", Desktop::Shell, 10, 0},
                {"GNOME Shell, the pointer on the companion", Desktop::Shell, HeadlessMutter::kWidth, 200}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeadlessMutter mutter(row.desktop, {"800x600"});
        ASSERT_TRUE(mutter.ok()) << mutter.error();
        // NOTE: mutter adds the remote-desktop devices to the seat at their first use.
        ASSERT_TRUE(mutter.startKeyboard() && mutter.pressKey() && mutter.movePointer(row.toRest, row.toRestDown)) << mutter.log();
        ChildProcess starter;
        const std::string log = mutter.runtimeDir() + "/starter.log";
        ASSERT_TRUE(starter.start(SaverCommand(mutter.clientEnv(), {"--every-output"}), {}, log));
        ASSERT_TRUE(Until([&] {
            const std::vector<pid_t> savers = Savers(starter);
            return savers.size() == 2 || !starter.running();
        }, Patient(20000))) << "the companion did not start: " << ReadWholeFile(log);
        for (pid_t pid : Savers(starter)) {
            const bool companion = CommandLineOf(pid).find("--companion") != std::string::npos;
            EXPECT_TRUE(Until([&] { return DrawsAtSize(pid, companion ? 800 : HeadlessMutter::kWidth,
                                                       companion ? 600 : HeadlessMutter::kHeight); },
                              Patient(20000)))
                << Holds(pid) << "; " << ReadWholeFile(log);
        }
        Pause(2000);
        ASSERT_TRUE(starter.running()) << "the pointer's first report ended them: " << ReadWholeFile(log);
        ASSERT_TRUE(mutter.movePointer(1)) << mutter.log();
        int code = -1;
        EXPECT_TRUE(starter.wait(Patient(10000), &code)) << "one nudge did not end them: " << ReadWholeFile(log);
        EXPECT_EQ(0, code) << ReadWholeFile(log);
    }
}

// ---- KWin -------------------------------------------------------------------

// One nudge of a pointer resting where the saver appears ends it on KWin
// too; the pointer's first report alone ends nothing.
TEST(EveryOutput, KWinOneNudgeEndsTheSaver) {
    ASSERT_TRUE(HeadlessKWin::Installed()) << "KWin is not installed (kwin-wayland, see scripts/install-deps.sh)";
    HeadlessKWin kwin;
    ASSERT_EQ("", kwin.error()) << kwin.log();
    VirtualInput input(kwin.asUser({Staged(VELOMIRE_VIRTUAL_INPUT)}), kwin.clientEnv());
    ASSERT_TRUE(input.addPointer()) << input.lastAnswer();
    ASSERT_TRUE(input.move(300, 200)) << input.lastAnswer();
    ChildProcess starter;
    const std::string log = kwin.runtimeDir() + "/starter.log";
    ASSERT_TRUE(starter.start(SaverCommand(kwin.clientEnv(), {"--every-output"}), {}, log));
    pid_t saver = 0;
    ASSERT_TRUE(Until([&] {
        const std::vector<pid_t> savers = Savers(starter);
        saver = savers.empty() ? 0 : savers[0];
        return saver != 0 && DrawsAtSize(saver, HeadlessKWin::kWidth, HeadlessKWin::kHeight);
    }, Patient(20000))) << "the saver does not draw: " << ReadWholeFile(log) << kwin.log();
    Pause(2000);
    ASSERT_TRUE(starter.running()) << "the pointer's first report ended it: " << ReadWholeFile(log);
    ASSERT_TRUE(input.move(1, 0)) << input.lastAnswer();
    int code = -1;
    EXPECT_TRUE(starter.wait(Patient(10000), &code)) << "one nudge did not end it: " << ReadWholeFile(log);
    EXPECT_EQ(0, code) << ReadWholeFile(log);
}

// ---- X11: RandR monitors ----------------------------------------------------

struct MonitorArea {
    const char* name;
    int x, y, width, height;
};

// The scene drawn over the whole area, and the desktop (black, X's root)
// nowhere in it but where the scene itself is dark: the area's pixels are
// not all black, and a saver window covers it exactly.
bool AreaCovered(XProbe& probe, const MonitorArea& m) {
    bool window = false;
    for (const TopLevelWindow& w : probe.viewableTopLevels())
        window = window || (w.x == m.x && w.y == m.y && w.width == m.width && w.height == m.height);
    if (!window) return false;
    const ScreenImage image = probe.grab();
    for (int y = m.y; y < m.y + m.height; y += 4)
        for (int x = m.x; x < m.x + m.width; x += 4)
            if (image.at(x, y)[2] > 16) return true;
    return false;
}

// A private Xvfb wide enough for two monitors, the first, LEFT, holding the
// screen's one output; StartSavers() starts `velomire --every-output` on it.
class XvfbEveryOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_xvfb.ok());
        ASSERT_EQ(0, Xrandr({"--setmonitor", "LEFT", "1024/270x768/203+0+0", "screen"}));
        m_probe = std::make_unique<XProbe>(m_xvfb.display());
        ASSERT_TRUE(m_probe->ok());
        m_home = MakeUserFolder("velomire-every-output");
        ASSERT_FALSE(m_home.empty());
        m_log = m_home + "/starter.log";
    }
    void TearDown() override {
        m_starter.kill();
        if (!m_home.empty()) RunToEnd({"rm", "-rf", m_home}, {}, 10000);
    }

    int Xrandr(std::vector<std::string> args) {
        args.insert(args.begin(), "xrandr");
        return RunToEnd(args, {{"DISPLAY", m_xvfb.display()}}, 10000);
    }
    bool StartSavers() {
        return m_starter.start(SaverCommand({{"DISPLAY", m_xvfb.display()}, {"HOME", m_home}, {"XDG_RUNTIME_DIR", m_home}},
                                            {"--every-output"}),
                               {}, m_log);
    }
    // The same, by `program` in a Wayland session's environment `wayland`.
    bool StartSaversIn(const std::string& program, const std::map<std::string, std::string>& wayland) {
        std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin", "DISPLAY=" + m_xvfb.display(),
                                         "HOME=" + m_home};
        for (const auto& kv : wayland)
            if (kv.first != "DISPLAY") argv.push_back(kv.first + "=" + kv.second);
        argv.push_back(program);
        argv.push_back("--every-output");
        return m_starter.start(AsSessionUser(argv), {}, m_log);
    }

    PrivateXvfb m_xvfb{"1824x768x24"};
    std::unique_ptr<XProbe> m_probe;
    std::string m_home, m_log;
    ChildProcess m_starter;
};

TEST_F(XvfbEveryOutput, BothRandRMonitorsCoveredAndAKeyEndsAll) {
    const MonitorArea left = {"LEFT", 0, 0, 1024, 768}, right = {"RIGHT", 1024, 84, 800, 600};
    // The second monitor has no output of its own.
    ASSERT_EQ(0, Xrandr({"--setmonitor", "RIGHT", "800/211x600/158+1024+84", "none"}));
    XProbe& probe = *m_probe;
    ASSERT_TRUE(StartSavers());
    for (const MonitorArea& m : {left, right})
        EXPECT_TRUE(Until([&] { return AreaCovered(probe, m); }, Patient(20000)))
            << m.name << " not covered; " << probe.describeStacking() << "; the savers' log: " << ReadWholeFile(m_log);
    const std::vector<pid_t> savers = Savers(m_starter);
    EXPECT_EQ(2u, savers.size());
    {
        const ScreenImage image = probe.grab();
        Screenshot shot;
        shot.width = image.width;
        shot.height = image.height;
        shot.rgb = image.rgb;
        KeepPicture(shot, "xvfb-two-monitors");
    }
    Pause(1000);
    probe.key("space");
    probe.sync();
    int code = -1;
    ASSERT_TRUE(m_starter.wait(Patient(10000), &code)) << "a key did not end them: " << ReadWholeFile(m_log);
    EXPECT_EQ(0, code) << ReadWholeFile(m_log);
    for (pid_t saver : savers) EXPECT_TRUE(Until([&] { return !Alive(saver); }, Patient(5000))) << "pid " << saver;
    EXPECT_TRUE(Until([&] { return probe.viewableTopLevels().empty(); }, Patient(5000))) << probe.describeStacking();
}

// 63 monitors beside LEFT, as any X client may make them: 16 savers in all
// (the saver and 15 companions), never more, the rest named once, and a key
// still ends every one.
TEST_F(XvfbEveryOutput, SixtyFourMonitorsGetSixteenSaversAndAKeyEndsAll) {
    for (int i = 1; i < 64; ++i) {
        const std::string geometry = "100/26x96/25+" + std::to_string(1024 + i % 8 * 100) + "+" +
                                     std::to_string(i / 8 * 96);
        ASSERT_EQ(0, Xrandr({"--setmonitor", "M" + std::to_string(i), geometry, "none"})) << i;
    }
    ASSERT_TRUE(StartSavers());
    size_t most = 0;
    const auto countSavers = [&] {
        most = std::max(most, Savers(m_starter).size());
        return Savers(m_starter).size();
    };
    EXPECT_TRUE(Until([&] { return countSavers() >= 16; }, Patient(30000))) << ReadWholeFile(m_log);
    // Time for any saver beyond the cap to show itself.
    for (int i = 0; i < 20; ++i, Pause(100)) countSavers();
    EXPECT_EQ(16u, most) << ReadWholeFile(m_log);
    const std::string log = ReadWholeFile(m_log);
    const size_t said = log.find("48 more outputs stay uncovered");
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find("stay uncovered", log.find("stay uncovered") + 1), std::string::npos)
        << "said more than once: " << log;

    const std::vector<pid_t> savers = Savers(m_starter);
    m_probe->key("space");
    m_probe->sync();
    int code = -1;
    ASSERT_TRUE(m_starter.wait(Patient(10000), &code)) << "a key did not end them: " << ReadWholeFile(m_log);
    EXPECT_EQ(0, code) << ReadWholeFile(m_log);
    for (pid_t saver : savers) EXPECT_TRUE(Until([&] { return !Alive(saver); }, Patient(5000))) << "pid " << saver;
    EXPECT_TRUE(Until([&] { return m_probe->viewableTopLevels().empty(); }, Patient(5000)))
        << m_probe->describeStacking();
}

// A saver that draws through X11 in a Wayland session (its Wayland driver's
// module is missing: the programs copied without it) covers X11's monitors,
// and so do its companions: the outputs followed are the saver's display
// system's, not the compositor's, whose names X11 does not know.
TEST_F(XvfbEveryOutput, SaverOnX11InAWaylandSessionCoversEveryRandRMonitor) {
    if (access(VELOMIRE_INSTALLED_DRIVER, F_OK) == 0)
        GTEST_SKIP() << "a Wayland driver is installed (" << VELOMIRE_INSTALLED_DRIVER << "): every program finds it";
    HeadlessCompositor sway(CompositorKind::Sway, {{800, 600, 1}, {800, 600, 1}}, false);
    ASSERT_TRUE(sway.ok()) << sway.error();
    for (const char* program : {"velomire", "velomire-idle"})
        ASSERT_EQ(0, RunToEnd({"cp", std::string(VELOMIRE_NATIVE_DIR) + "/" + program, m_home}, {}, 10000));
    const MonitorArea left = {"LEFT", 0, 0, 1024, 768}, right = {"RIGHT", 1024, 84, 800, 600};
    ASSERT_EQ(0, Xrandr({"--setmonitor", "RIGHT", "800/211x600/158+1024+84", "none"}));
    ASSERT_TRUE(StartSaversIn(m_home + "/velomire", sway.clientEnv()));
    for (const MonitorArea& m : {left, right})
        EXPECT_TRUE(Until([&] { return AreaCovered(*m_probe, m); }, Patient(20000)))
            << m.name << " not covered; " << m_probe->describeStacking() << "; the savers' log: " << ReadWholeFile(m_log);
    EXPECT_EQ(2u, Savers(m_starter).size()) << ReadWholeFile(m_log);
    {
        const ScreenImage image = m_probe->grab();
        Screenshot shot;
        shot.width = image.width;
        shot.height = image.height;
        shot.rgb = image.rgb;
        KeepPicture(shot, "xvfb-two-monitors-in-a-wayland-session");
    }
    m_probe->key("space");
    m_probe->sync();
    int code = -1;
    ASSERT_TRUE(m_starter.wait(Patient(10000), &code)) << "a key did not end them: " << ReadWholeFile(m_log);
    EXPECT_EQ(0, code) << ReadWholeFile(m_log);
}

// A monitor set up while they run (xrandr says nothing of it to anyone) gets
// its companion; its removal ends that companion only.
TEST_F(XvfbEveryOutput, MonitorAddedAndRemovedWhileRunning) {
    const MonitorArea right = {"RIGHT", 1024, 0, 800, 600};
    XProbe& probe = *m_probe;
    ASSERT_TRUE(StartSavers());
    ASSERT_TRUE(Until([&] { return Savers(m_starter).size() == 1 && !probe.viewableTopLevels().empty(); },
                      Patient(20000)))
        << ReadWholeFile(m_log);
    const pid_t saver = Savers(m_starter)[0];

    ASSERT_EQ(0, Xrandr({"--setmonitor", "RIGHT", "800/211x600/158+1024+0", "none"}));
    EXPECT_TRUE(Until([&] { return AreaCovered(probe, right); }, Patient(20000)))
        << "the monitor added is not covered; " << probe.describeStacking() << "; " << ReadWholeFile(m_log);
    EXPECT_EQ(2u, Savers(m_starter).size());

    ASSERT_EQ(0, Xrandr({"--delmonitor", "RIGHT"}));
    EXPECT_TRUE(Until([&] { return Savers(m_starter).size() == 1; }, Patient(10000)))
        << "the companion of the monitor removed stays: " << ReadWholeFile(m_log);
    EXPECT_EQ(std::vector<pid_t>{saver}, Savers(m_starter)) << "the saver itself did not stay";
    kill(m_starter.pid(), SIGTERM);
    int code = -1;
    EXPECT_TRUE(m_starter.wait(Patient(10000), &code));
    EXPECT_EQ(0, code) << ReadWholeFile(m_log);
}

}  // namespace

// A saver nobody can see rests: on headless sway with its output powered
// off (where its backend can turn an output off), on a compositor that
// reports its output off but answers frames all the same, and on Xvfb under
// a full-screen window, the saver's CPU time stays a small share of a core
// and it draws no frame; shown again, it draws again at once. Frames are
// counted from outside by the bench's swap counter, preloaded into the
// saver. (Xvfb has no DPMS extension, so a monitor powered down is not among
// the X11 cases.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "HeadlessCompositor.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "StagedFiles.h"
#include "XProbe.h"
#include "swap_counter.h"

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The share of a core a process may use while unseen: its loop waking for
// input and the display system's questions, no drawing.
const double kRestingShare = 0.05;
const int kMeasuredMs = 5000;

// User and system CPU time of a process so far, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// The swap counter's shared page, in a file the saver's user may write.
class SwapLogFile {
public:
    explicit SwapLogFile(const std::string& path) : m_path(path) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) return;
        fchmod(fd, 0666);
        if (ftruncate(fd, VELOMIRE_SWAP_LOG_SIZE) == 0) {
            void* page = mmap(nullptr, VELOMIRE_SWAP_LOG_SIZE, PROT_READ, MAP_SHARED, fd, 0);
            if (page != MAP_FAILED) m_log = static_cast<const volatile SwapLog*>(page);
        }
        close(fd);
    }
    ~SwapLogFile() {
        if (m_log != nullptr) munmap(const_cast<SwapLog*>(m_log), VELOMIRE_SWAP_LOG_SIZE);
    }
    bool ok() const { return m_log != nullptr; }
    const std::string& path() const { return m_path; }
    uint64_t swaps() const { return m_log->swaps; }

private:
    std::string m_path;
    const volatile SwapLog* m_log = nullptr;
};

struct Rest {
    double cpuShare;        // of one core, over the measured time
    uint64_t framesUnseen;  // after a moment for a frame already on its way
    bool resumed;           // frames again once shown
};

// Hides the saver, measures, shows it again, and waits for frames.
Rest MeasureRest(pid_t saver, const SwapLogFile& log, const std::function<void()>& hide,
                 const std::function<void()>& show) {
    Rest rest = {};
    hide();
    Pause(500);  // a frame already on its way may still land
    const uint64_t before = log.swaps();
    const double cpuBefore = CpuSeconds(saver);
    Pause(kMeasuredMs);
    rest.cpuShare = (CpuSeconds(saver) - cpuBefore) / (kMeasuredMs / 1000.0);
    rest.framesUnseen = log.swaps() - before;
    show();
    const uint64_t shown = log.swaps();
    for (int i = 0; i < Patient(5000) / 20 && !rest.resumed; ++i) {
        Pause(20);
        rest.resumed = log.swaps() > shown + 1;
    }
    return rest;
}

bool WaitForFrames(const SwapLogFile& log, ChildProcess& saver, uint64_t frames) {
    for (int i = 0; i < Patient(20000) / 20; ++i) {
        if (log.swaps() >= frames) return true;
        if (!saver.running()) return false;
        Pause(20);
    }
    return false;
}

// ---- X11: the full-screen saver on Xvfb. ----------------------------------

struct X11Hiding {
    const char* name;
    // Makes the saver unseen through the probe, returning what shows it again.
    std::function<std::function<void()>(XProbe&)> hide;
};

const X11Hiding kX11Hidings[] = {
    {"under_a_full_screen_window",
     [](XProbe& probe) -> std::function<void()> {
         const unsigned long cover = probe.createWindow(0, 0, probe.screenWidth(), probe.screenHeight(), true);
         probe.sync();
         return [&probe, cover] {
             probe.destroyWindow(cover);
             probe.sync();
         };
     }},
};

class X11Rest : public ::testing::TestWithParam<X11Hiding> {};

TEST_P(X11Rest, UnseenSaverDrawsNothingAndResumesWhenShown) {
    PrivateXvfb xvfb("1024x768x24");
    ASSERT_TRUE(xvfb.ok());
    XProbe probe(xvfb.display());
    ASSERT_TRUE(probe.ok());
    char dir[] = "/tmp/velomire-rest-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    SwapLogFile log(std::string(dir) + "/swaps");
    ASSERT_TRUE(log.ok());
    ChildProcess saver;
    ASSERT_TRUE(saver.start({std::string(VELOMIRE_NATIVE_DIR) + "/velomire"},
                            {{"DISPLAY", xvfb.display()},
                             {"LD_PRELOAD", VELOMIRE_SWAP_COUNTER},
                             {"VELOMIRE_SWAP_LOG", log.path()},
                             {"VELOMIRE_BACKEND", "x11"}}));
    ASSERT_TRUE(WaitForFrames(log, saver, 5)) << "the saver never drew";

    std::function<void()> show;
    const Rest rest = MeasureRest(
        saver.pid(), log, [&] { show = GetParam().hide(probe); }, [&] { show(); });
    EXPECT_LT(rest.cpuShare, kRestingShare) << "share of a core while unseen";
    EXPECT_EQ(0u, rest.framesUnseen) << "frames drawn while unseen";
    EXPECT_TRUE(rest.resumed) << "no frames once shown again";
    EXPECT_TRUE(saver.running()) << "the saver ended while unseen";
    saver.kill();
    RunToEnd({"rm", "-rf", dir}, {}, 10000);
}

INSTANTIATE_TEST_SUITE_P(Rest, X11Rest, ::testing::ValuesIn(kX11Hidings),
                         [](const ::testing::TestParamInfo<X11Hiding>& info) { return info.param.name; });

// ---- Wayland: the saver's layer surface on headless sway. -----------------

// Powers the output off or on, and says whether sway reports it so.
bool PowerOutput(const HeadlessCompositor& sway, bool on) {
    std::string out;
    bool powered = !on;
    EXPECT_TRUE(sway.command({"output", sway.outputName(0), "dpms", on ? "on" : "off"}, &out)) << out;
    return sway.outputPowered(0, &powered) && powered == on;
}

TEST(WaylandRest, PoweredOffOutputGetsNoFramesAndLitAgainDrawsAtOnce) {
    HeadlessCompositor sway(CompositorKind::Sway, {{1024, 768, 1}}, false);
    ASSERT_TRUE(sway.ok()) << sway.error();
    // NOTE: the headless backend of Debian 12's wlroots (0.15, under sway
    // 1.7) cannot turn an output off ("Unsupported output state fields" in
    // sway's log): sway takes the command, its commit fails, and the output
    // stays on and goes on showing frames, so nothing is unseen there.
    if (!PowerOutput(sway, false))
        GTEST_SKIP() << "this sway's headless output stays on when powered off";
    ASSERT_TRUE(PowerOutput(sway, true));
    SwapLogFile log(sway.runtimeDir() + "/swaps");
    ASSERT_TRUE(log.ok());
    std::map<std::string, std::string> env = sway.clientEnv();
    env.erase("DISPLAY");
    env["LD_PRELOAD"] = Staged(VELOMIRE_SWAP_COUNTER);
    env["VELOMIRE_SWAP_LOG"] = log.path();
    ChildProcess saver;
    ASSERT_TRUE(saver.start(sway.asUser({StagedProgram(VELOMIRE_NATIVE_DIR "/velomire")}), env,
                            sway.runtimeDir() + "/saver.log"));
    ASSERT_TRUE(WaitForFrames(log, saver, 5)) << "the saver never drew";

    const Rest rest = MeasureRest(
        saver.pid(), log, [&] { EXPECT_TRUE(PowerOutput(sway, false)); },
        [&] { EXPECT_TRUE(PowerOutput(sway, true)); });
    EXPECT_LT(rest.cpuShare, kRestingShare) << "share of a core while the output is off";
    EXPECT_EQ(0u, rest.framesUnseen) << "frames drawn while the output is off";
    EXPECT_TRUE(rest.resumed) << "no frames once the output is on again";
    EXPECT_TRUE(saver.running()) << "the saver ended while its output was off";
    saver.kill();
}

// ---- Wayland: a compositor that answers the frames of an output it reports
// powered off (bench/power_reporting_compositor.c). ----

TEST(WaylandRest, OutputReportedOffGetsNoFramesThoughTheCompositorAnswersThem) {
    char dir[] = "/tmp/velomire-rest-XXXXXX";  // 0700: the session's runtime folder
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string runtime = dir, socket = "wayland-rest";
    ChildProcess compositor;
    ASSERT_TRUE(compositor.start({VELOMIRE_POWER_REPORTING_COMPOSITOR, socket}, {{"XDG_RUNTIME_DIR", runtime}},
                                 runtime + "/compositor.log"));
    for (int i = 0; i < Patient(5000) / 20 && access((runtime + "/" + socket).c_str(), F_OK) != 0; ++i) Pause(20);
    SwapLogFile log(runtime + "/swaps");
    ASSERT_TRUE(log.ok());
    ChildProcess saver;
    ASSERT_TRUE(saver.start({std::string(VELOMIRE_NATIVE_DIR) + "/velomire"},
                            {{"XDG_RUNTIME_DIR", runtime},
                             {"WAYLAND_DISPLAY", socket},
                             {"VELOMIRE_BACKEND", "wayland"},
                             {"LD_PRELOAD", VELOMIRE_SWAP_COUNTER},
                             {"VELOMIRE_SWAP_LOG", log.path()}},
                            runtime + "/saver.log"));
    ASSERT_TRUE(WaitForFrames(log, saver, 5)) << "the saver never drew";

    // A saver that is lit asks its output's power once a second.
    const Rest rest = MeasureRest(
        saver.pid(), log, [&] { kill(compositor.pid(), SIGUSR1), Pause(1000); },
        [&] { kill(compositor.pid(), SIGUSR2); });
    EXPECT_LT(rest.cpuShare, kRestingShare) << "share of a core while the output is off";
    EXPECT_EQ(0u, rest.framesUnseen) << "frames drawn while the output is off";
    EXPECT_TRUE(rest.resumed) << "no frames once the output is on again";
    EXPECT_TRUE(saver.running()) << "the saver ended while its output was off";
    saver.kill();
    compositor.kill();
    RunToEnd({"rm", "-rf", dir}, {}, 10000);
}

}  // namespace

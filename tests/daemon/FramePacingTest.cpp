// The daemons' frame-rate setting seen from outside: frames counted by the
// bench's swap counter, preloaded into the module. With -delay N no two
// frames come closer than N, so a window of T holds at most T/N + 1 of them
// (a bound that load can only make safer); while the daemon's window is
// unmapped none is drawn, and once it is mapped again drawing resumes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>

#include "DaemonSupport.h"
#include "swap_counter.h"
// After GoogleTest: Xlib defines None as a macro.
#include <X11/Xlib.h>

namespace {

class FramePacingCase : public DaemonCase {
protected:
    void SetUp() override {
        DaemonCase::SetUp();
        if (HasFatalFailure()) return;
        m_logPath = g_work + "/swaps";
        const int fd = open(m_logPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, VELOMIRE_SWAP_LOG_SIZE));
        void* page = mmap(nullptr, VELOMIRE_SWAP_LOG_SIZE, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(MAP_FAILED, page);
        m_log = static_cast<const volatile SwapLog*>(page);
    }
    void TearDown() override {
        if (m_saver.pid() > 0) kill(m_saver.pid(), SIGTERM);
        if (m_host != 0) m_probe->destroyWindow(m_host);
        if (m_log != nullptr) munmap(const_cast<SwapLog*>(m_log), VELOMIRE_SWAP_LOG_SIZE);
    }

    void Start(const std::vector<std::string>& options) {
        m_host = m_probe->createWindow(0, 0, 320, 240, false);
        auto env = Env();
        env["XSCREENSAVER_WINDOW"] = std::to_string(m_host);
        env["LD_PRELOAD"] = VELOMIRE_SWAP_COUNTER;
        env["VELOMIRE_SWAP_LOG"] = m_logPath;
        std::vector<std::string> argv = {g_module, "-root"};
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_TRUE(m_saver.start(argv, env));
        for (int i = 0; i < 500 && Swaps() < 3; ++i) Pause(20);
        ASSERT_GE(Swaps(), 3u) << "it never drew";
    }
    uint64_t Swaps() const { return m_log->swaps; }
    uint64_t SwapsDuring(int ms) {
        const uint64_t before = Swaps();
        Pause(ms);
        return Swaps() - before;
    }

    std::string m_logPath;
    const volatile SwapLog* m_log = nullptr;
    unsigned long m_host = 0;
    ChildProcess m_saver;
};

TEST_F(FramePacingCase, DelayIsTheShortestTimeBetweenFrames) {
    Start({"-delay", "200000"});
    const uint64_t frames = SwapsDuring(2000);
    EXPECT_LE(frames, 11u) << "frames in 2 s at one per 200 ms at most";
    EXPECT_GE(frames, 1u);
}

TEST_F(FramePacingCase, NoFrameWhileTheDaemonsWindowIsUnmapped) {
    Start({});
    Display* dpy = XOpenDisplay(m_xvfb->display().c_str());
    ASSERT_NE(nullptr, dpy);
    XUnmapWindow(dpy, m_host);
    XSync(dpy, False);
    Pause(300);  // a frame already on its way may still land
    EXPECT_EQ(0u, SwapsDuring(1000)) << "frames drawn while the window was unmapped";
    XMapWindow(dpy, m_host);
    XSync(dpy, False);
    uint64_t resumed = 0;
    for (int i = 0; i < 100 && resumed == 0; ++i) resumed = SwapsDuring(20);
    EXPECT_GT(resumed, 0u) << "drawing did not resume after the window was mapped again";
    EXPECT_TRUE(m_saver.running());
    XCloseDisplay(dpy);
}

}  // namespace

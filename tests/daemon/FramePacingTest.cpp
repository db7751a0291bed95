// The daemons' frame-rate setting seen from outside: frames counted by the
// bench's swap counter, preloaded into the module. With -delay N no two
// frames come closer than N, so a window of T holds at most T/N + 1 of them
// (a bound that load can only make safer); without it the program's own pace
// must draw clearly more, or a machine too slow to draw would meet the bound
// by accident. While the daemon's window is unmapped none is drawn, and once
// it is mapped again drawing resumes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "DaemonSupport.h"
#include "swap_counter.h"
// After GoogleTest: Xlib defines None as a macro.
#include <X11/Xlib.h>

namespace {

class FramePacingCase : public DaemonCase {
protected:
    void TearDown() override {
        Stop();
        CloseLog();
    }

    // A fresh log for each run: the counter counts the first process that swaps.
    void OpenLog() {
        CloseLog();
        m_logPath = g_work + "/swaps";
        const int fd = open(m_logPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, VELOMIRE_SWAP_LOG_SIZE));
        void* page = mmap(nullptr, VELOMIRE_SWAP_LOG_SIZE, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(MAP_FAILED, page);
        m_log = static_cast<const volatile SwapLog*>(page);
    }
    void CloseLog() {
        if (m_log != nullptr) munmap(const_cast<SwapLog*>(m_log), VELOMIRE_SWAP_LOG_SIZE);
        m_log = nullptr;
    }

    void Stop() {
        if (m_saver.running()) {
            kill(m_saver.pid(), SIGTERM);
            int code = -1;
            m_saver.wait(10000, &code);
        }
        if (m_host != 0) m_probe->destroyWindow(m_host);
        m_host = 0;
    }

    void Start(const std::vector<std::string>& options) {
        ASSERT_NO_FATAL_FAILURE(OpenLog());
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
    const uint64_t kDelayedAtMost = 11;  // in 2 s at one per 200 ms
    struct Row {
        const char* name;
        std::vector<std::string> options;
        uint64_t atLeast, atMost;
    };
    const Row rows[] = {
        // The baseline: the program's own pace, at least twice the bound.
        {"no -delay", {}, 2 * kDelayedAtMost + 1, UINT64_MAX},
        {"-delay 200000", {"-delay", "200000"}, 1, kDelayedAtMost},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Start(row.options));
        const uint64_t frames = SwapsDuring(2000);
        EXPECT_GE(frames, row.atLeast) << "frames in 2 s";
        EXPECT_LE(frames, row.atMost) << "frames in 2 s";
        Stop();
    }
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

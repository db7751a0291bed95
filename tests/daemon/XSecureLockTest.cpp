// The module run by the real xsecurelock, through its saver multiplexer.
#include <csignal>
#include <iostream>

#include "DaemonSupport.h"

namespace {

// xsecurelock runs its savers through its multiplexer, one per monitor, and
// replaces them when the screen changes size.
TEST_F(DaemonCase, XSecureLockRunsItFollowsResizesAndEndsWithIt) {
    ChildProcess locker;
    auto env = Env();
    env["XSECURELOCK_SAVER"] = g_module;
    ASSERT_TRUE(locker.start({"xsecurelock"}, env));
    pid_t pid = 0;
    ASSERT_TRUE(WaitForModule(20000, &pid)) << "xsecurelock never started the module";
    std::string why;
    EXPECT_TRUE(SceneFills(*m_probe, 0, 0, 1024, 768, &why)) << why;
    Pause(2000);
    EXPECT_EQ(std::set<pid_t>{pid}, ModuleProcesses()) << "the module did not stay the same process";

    ResizeScreen(800, 600);
    // xsecurelock normally ends the module and starts a new one on a new
    // window. It sizes that window from what RandR reports of the monitor,
    // which after `xrandr --fb` on Xvfb is sometimes still the old 1024x768,
    // and now and then it does not react to the change at all. Either way the
    // instance running afterwards must fill the window it was given.
    pid_t newPid = 0;
    for (int i = 0; i < 250 && newPid == 0; ++i) {
        const std::set<pid_t> pids = ModuleProcesses();
        if (pids.size() == 1 && *pids.begin() != pid) newPid = *pids.begin();
        else Pause(20);
    }
    const unsigned long host = std::stoul(EnvironmentOf(newPid != 0 ? newPid : pid, "XSCREENSAVER_WINDOW"), nullptr, 0);
    std::string info;
    RunToEnd({"xwininfo", "-id", std::to_string(host)}, Env(), 10000, &info);
    if (newPid == 0) {
        ASSERT_EQ(std::set<pid_t>{pid}, ModuleProcesses());
        // The module kept a window that may never have changed size: then
        // its window changes here, so that what follows checks a resize.
        if (FieldOf(info, "Width:") == 1024 && FieldOf(info, "Height:") == 768) {
            std::cout << "xsecurelock kept its module and its window's size; resizing that window\n";
            RunToEnd({"xdotool", "windowsize", std::to_string(host), "800", "600"}, Env(), 10000);
            Pause(1000);
            RunToEnd({"xwininfo", "-id", std::to_string(host)}, Env(), 10000, &info);
            ASSERT_EQ(800, FieldOf(info, "Width:")) << info;
        } else {
            std::cout << "xsecurelock kept its module and resized its window\n";
        }
    }
    const int hostX = FieldOf(info, "Absolute upper-left X:"), hostY = FieldOf(info, "Absolute upper-left Y:");
    const int hostW = FieldOf(info, "Width:"), hostH = FieldOf(info, "Height:");
    bool filled = false;
    for (int i = 0; i < 50 && !filled; ++i) {  // the fresh instance's window comes after its start
        for (const TopLevelWindow& child : m_probe->children(host))
            filled = filled || (child.viewable && child.x == 0 && child.y == 0 && child.width == hostW &&
                                child.height == hostH);
        if (!filled) Pause(100);
    }
    EXPECT_TRUE(filled) << "no drawing window filling the " << hostW << 'x' << hostH << " window\n" << info;
    if (hostX >= 0 && hostY >= 0 && hostX + hostW <= 800 && hostY + hostH <= 600)
        EXPECT_TRUE(SceneFills(*m_probe, hostX, hostY, hostW, hostH, &why)) << "after the resize: " << why;
    else
        EXPECT_TRUE(SceneFills(*m_probe, hostX, hostY, 800 - hostX, 600 - hostY, &why, false))
            << "after the resize, in a window larger than the screen: " << why;
    EXPECT_EQ(1u, ModuleProcesses().size());

    const auto start = Clock::now();
    kill(locker.pid(), SIGTERM);
    EXPECT_TRUE(WaitForNoModule(2000)) << "still running " << ElapsedMs(start) << " ms after SIGTERM";
    int code;
    if (!locker.wait(5000, &code)) locker.kill();
}

}  // namespace

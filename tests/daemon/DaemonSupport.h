// What the daemon tests share: the module the package installs (prepared
// once by DaemonMain.cpp), the module's processes seen from /proc, the scene
// measured on screen, and a test case with its own X server.
#pragma once
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PrivateXvfb.h"
#include "XProbe.h"

extern std::string g_work;    // this run's temporary folder, readable by every user
extern std::string g_deb;     // the package built for this run
extern std::string g_module;  // the installed (or unpacked) module
extern std::string g_prepareError;

using Clock = std::chrono::steady_clock;

void Pause(int ms);
int ElapsedMs(Clock::time_point since);

// The daemons refuse to start modules as root (XScreenSaver) or are meant
// for a desktop user: as root they run as `nobody`; as anyone else, as that
// user.
std::vector<std::string> AsDaemonUser(std::vector<std::string> argv);

// The live processes running the module (by their executable, so a fresh
// start in the same process counts once).
std::set<pid_t> ModuleProcesses();
bool WaitForModule(int timeoutMs, pid_t* pid);
bool WaitForNoModule(int timeoutMs);
// Every process that ran the module during the next ms milliseconds.
std::set<pid_t> ModuleProcessesDuring(int ms);

// A variable of another process's environment ("" when unset or unreadable).
std::string EnvironmentOf(pid_t pid, const std::string& name);

// The number after a label in xwininfo's report (-1 when missing).
int FieldOf(const std::string& report, const std::string& label);

// A whole file's text ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// The blue scene drawn centred in the rectangle and filling it, within the
// first few seconds. With centred_in_view false (a window only partly on the
// screen) the scene need only be drawn there. why: what was seen instead.
bool SceneFills(XProbe& probe, int x, int y, int width, int height, std::string* why,
                bool centred_in_view = true);

// A case with an X server (1024x768) of its own and a probe on it.
class DaemonCase : public ::testing::Test {
protected:
    void SetUp() override;
    std::map<std::string, std::string> Env() const { return {{"DISPLAY", m_xvfb->display()}}; }
    // Changes the X screen's size as RandR does when a monitor changes.
    void ResizeScreen(int width, int height);
    // A daemon's full-screen window with a child filling it (the module's).
    bool FullScreenWindowHoldsModule(std::string* why);

    std::unique_ptr<PrivateXvfb> m_xvfb;
    std::unique_ptr<XProbe> m_probe;
};

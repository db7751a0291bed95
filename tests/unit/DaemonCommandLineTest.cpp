// The daemons' command lines and window ids, as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DaemonCommandLine.h"

namespace {

struct LaunchCase {
    std::vector<std::string> args;
    const char* env;  // XSCREENSAVER_WINDOW, or NULL when unset
    bool fromDaemon;
    unsigned long window;
    size_t warnings;
};

TEST(DaemonCommandLine, DaemonFormsNameTheWindowAndNeverRefuse) {
    const LaunchCase cases[] = {
        // The program's own command lines are not a daemon's.
        {{}, "0x600008", false, 0, 0},
        {{"p", "1234"}, "0x600008", false, 0, 0},
        {{"/s"}, nullptr, false, 0, 0},
        {{"-fps"}, nullptr, false, 0, 0},
        {{"-rootless"}, nullptr, false, 0, 0},
        // XScreenSaver, MATE: hex in the variable; xsecurelock: decimal.
        {{"--root"}, "0x600008", true, 0x600008, 0},
        {{"-root"}, "4194305", true, 4194305, 0},
        {{"-root"}, "0X1a", true, 0x1a, 0},
        // No variable, or one that is no window: the root window.
        {{"--root"}, nullptr, true, 0, 0},
        {{"--root"}, "", true, 0, 0},
        {{"--root"}, "window", true, 0, 1},
        {{"--root"}, "0x", true, 0, 1},
        {{"--root"}, "-5", true, 0, 1},
        {{"--root"}, "0", true, 0, 1},
        {{"--root"}, "0x100000000", true, 0, 1},
        {{"--root"}, "12ab", true, 0, 1},
        // The settings dialog's preview: the window id wins, in any order.
        {{"--root", "--window-id", "0x4005C1"}, "0x600008", true, 0x4005C1, 0},
        {{"-window-id", "4195777", "-root"}, "0x600008", true, 4195777, 0},
        {{"-window-id", "0x4005c1"}, nullptr, true, 0x4005C1, 0},
        {{"--window-id", "junk", "--root"}, "0x600008", true, 0x600008, 1},
        {{"--root", "--window-id"}, "0x600008", true, 0x600008, 1},
        // The usual module options: accepted, values and all.
        {{"-root", "-fps", "-no-fps", "-install", "-window", "-mono"}, "7", true, 7, 0},
        {{"-delay", "20000", "--root", "-visual", "default"}, "7", true, 7, 0},
        {{"--delay", "5", "--visual", "0x21", "--fps", "--root"}, "7", true, 7, 0},
        {{"-root", "-delay"}, "7", true, 7, 1},
        // Anything else: a warning each, never an exit.
        {{"--root", "-count", "3", "p"}, "7", true, 7, 3},
        {{"-root", "-window-idx", "9"}, "7", true, 7, 2},
    };
    for (const LaunchCase& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + ' ';
        label += c.env != nullptr ? std::string("env=") + c.env : "no env";
        const DaemonLaunch launch = ParseDaemonCommandLine(c.args, c.env);
        EXPECT_EQ(c.fromDaemon, launch.fromDaemon) << label;
        EXPECT_EQ(c.window, launch.window) << label;
        EXPECT_EQ(c.warnings, launch.warnings.size()) << label;
    }
}

// The frame-rate setting: microseconds between frames, at most a second; a
// value that is no number is a warning and asks for nothing.
TEST(DaemonCommandLine, DelayIsTheShortestTimeBetweenFramesUpToASecond) {
    struct DelayCase {
        std::vector<std::string> args;
        unsigned long us;
        size_t warnings;
    };
    const DelayCase cases[] = {
        {{"--root"}, 0, 0},
        {{"--root", "-delay", "33333"}, 33333, 0},
        {{"--delay", "0", "--root"}, 0, 0},
        {{"-root", "-delay", "1000000"}, 1000000, 0},
        {{"-root", "-delay", "1000001"}, 1000000, 1},
        {{"-root", "-delay", "99999999999"}, 1000000, 1},
        {{"-root", "-delay", "-5"}, 0, 1},
        {{"-root", "-delay", "20ms"}, 0, 1},
        {{"-root", "-delay", ""}, 0, 1},
        {{"-root", "-delay", "999999999999999999999"}, 0, 1},
        {{"-root", "-delay"}, 0, 1},
    };
    for (const DelayCase& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + ' ';
        const DaemonLaunch launch = ParseDaemonCommandLine(c.args, "7");
        EXPECT_EQ(c.us, launch.frameDelayUs) << label;
        EXPECT_EQ(c.warnings, launch.warnings.size()) << label;
    }
}

TEST(DaemonCommandLine, WindowIdsAreHexOrDecimalWithin32Bits) {
    struct IdCase {
        const char* text;
        bool ok;
        unsigned long id;
    };
    const IdCase cases[] = {
        {"0x600008", true, 0x600008}, {"4194305", true, 4194305}, {"0xffffffff", true, 0xFFFFFFFFul},
        {"4294967295", true, 0xFFFFFFFFul}, {"0x0001", true, 1},
        {"4294967296", false, 0}, {"0", false, 0}, {"0x0", false, 0}, {"", false, 0},
        {" 12", false, 0}, {"+12", false, 0}, {"12 ", false, 0}, {"0xg1", false, 0},
        {"0x-1", false, 0}, {"99999999999999999999999", false, 0},
    };
    for (const IdCase& c : cases) {
        unsigned long id = 0;
        EXPECT_EQ(c.ok, ParseWindowId(c.text, &id)) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(c.id, id) << c.text;
        }
    }
}

}  // namespace

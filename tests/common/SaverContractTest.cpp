// The saver's report as the watcher reads it: the line the saver writes
// gives back its display system and output, names with spaces included, and
// a line of any other shape names nothing (the watcher then follows no
// outputs rather than another system's).
#include <gtest/gtest.h>

#include "SaverContract.h"

namespace {

using common::DisplaySystem;

TEST(SaverContract, TheReportLineGivesBackWhatTheSaverWrote) {
    struct WrittenCase {
        DisplaySystem system;
        const char* output;
    };
    const WrittenCase cases[] = {
        {DisplaySystem::X11, "LEFT"}, {DisplaySystem::Wayland, "HEADLESS-2"}, {DisplaySystem::X11, "my monitor"}};
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.output);
        std::string line = common::CoveredOutputLine(c.system, c.output);
        ASSERT_EQ('\n', line.back());
        line.pop_back();
        DisplaySystem system = c.system == DisplaySystem::X11 ? DisplaySystem::Wayland : DisplaySystem::X11;
        std::string output;
        ASSERT_TRUE(common::ReadCoveredOutputLine(line, &system, &output));
        EXPECT_EQ(c.system, system);
        EXPECT_EQ(c.output, output);
    }
}

TEST(SaverContract, ALineOfAnotherShapeNamesNothing) {
    for (const char* line : {"", "DP-1", "x11", "x11 ", "wayland ", "vulkan DP-1", "X11 LEFT", "x11LEFT"}) {
        SCOPED_TRACE(line);
        DisplaySystem system;
        std::string output;
        EXPECT_FALSE(common::ReadCoveredOutputLine(line, &system, &output)) << output;
    }
}

}  // namespace

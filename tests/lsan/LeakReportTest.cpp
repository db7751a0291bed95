// The leak suppressions (program.supp) hide only what they name: the records
// Mesa's GLX keeps from the windows' visual choice, not any allocation with a
// frame of Mesa's library in it. A program that also loses a list GLX
// allocated for it must still be reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "PrivateXvfb.h"

namespace {

// The suppressions, with every allocation's stack read in full, through
// Mesa's frames too: what the suppressions are written for. Safe with any
// libgcc here (cmake/Linux.cmake says when it is not): this program draws
// nothing, so no JIT code registers frames.
std::string LeakOptions() {
    return "suppressions=" VELOMIRE_LSAN_SUPPRESSIONS ":print_suppressions=0:fast_unwind_on_malloc=0";
}

TEST(LeakSuppressions, HideTheVisualChoicesRecordsButNotALostGlxAllocation) {
    PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool reported;
    };
    const Row rows[] = {
        {"the program's own GLX start", {}, false},
        {"a lost list of frame-buffer configurations", {"leak"}, true},
    };
    const std::string logPath = ::testing::TempDir() + "glx-leak.log";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> argv = {VELOMIRE_GLX_LEAK};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        ChildProcess program;
        ASSERT_TRUE(program.start(argv, {{"DISPLAY", xvfb.display()}, {"LSAN_OPTIONS", LeakOptions()}}, logPath));
        int code = -1;
        ASSERT_TRUE(program.wait(60000, &code));
        std::ifstream in(logPath);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (row.reported) {
            EXPECT_NE(0, code) << log;
            EXPECT_NE(std::string::npos, log.find("glXGetFBConfigs")) << "the leak's stack: " << log;
        } else {
            EXPECT_EQ(0, code) << log;
        }
    }
}

}  // namespace

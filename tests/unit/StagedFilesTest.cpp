// The copies the session's user runs (tests/support/StagedFiles.h): a
// program of a folder that user cannot enter (mode 0700, as root's home)
// runs from its copy and finds its neighbours beside itself, and two files
// of one name are refused rather than one shadowing the other.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ChildProcess.h"
#include "SessionUser.h"
#include "StagedFiles.h"

namespace {

void Write(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// A folder of root's own, closed to every other user.
std::string ClosedFolder() {
    char dir[] = "/tmp/velomire-closed-XXXXXX";
    return mkdtemp(dir) == nullptr ? "" : dir;
}

TEST(StagedFiles, SessionUserRunsAProgramOfAClosedFolderWithWhatItFindsBesideIt) {
    if (!RunningAsRoot()) GTEST_SKIP() << "programs run as another user only when the tests run as root";
    const std::string closed = ClosedFolder(), other = ClosedFolder();
    ASSERT_FALSE(closed.empty() || other.empty());
    // A saver that reads its module and hands over to its watcher, both
    // found beside itself, as the real one does.
    Write(closed + "/velomire", "#!/bin/sh\nhere=${0%/*}\ncat \"$here/velomire-wayland.so\" && exec \"$here/velomire-idle\"\n",
          0700);
    Write(closed + "/velomire-wayland.so", "module\n", 0600);
    Write(closed + "/velomire-idle", "#!/bin/sh\necho watcher\n", 0700);

    std::string output;
    EXPECT_NE(0, RunToEnd(AsSessionUser({closed + "/velomire"}), {}, 10000, &output)) << "the folder is not closed";
    const std::string saver = StagedProgram(closed + "/velomire");
    EXPECT_EQ(0, RunToEnd(AsSessionUser({saver}), {}, 10000, &output)) << output;
    EXPECT_EQ("module\nwatcher\n", output);
    EXPECT_EQ(saver, Staged(closed + "/velomire")) << "staged twice";

    Write(other + "/velomire", "#!/bin/sh\n", 0700);
    EXPECT_EXIT(Staged(other + "/velomire"), ::testing::ExitedWithCode(1), "staged under the same name");
    struct stat copy;
    EXPECT_EQ(0, stat(saver.c_str(), &copy)) << "a forked child's exit removed the copies";
    RunToEnd({"rm", "-rf", closed, other}, {}, 10000);
}

}  // namespace

// The daemon tests' start: builds the Debian package and makes its module
// available (prepare-module.sh) once for every case, then removes what the
// run left in its temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "DaemonSupport.h"

namespace {
const int kAllSkipped = 77;  // SKIP_RETURN_CODE in cmake/tests/Daemon.cmake
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    char work[] = "/tmp/velomire-daemon-XXXXXX";
    if (mkdtemp(work) == nullptr) return 1;
    chmod(work, 0755);
    g_work = work;
    std::string output;
    const int code = RunToEnd({"bash", VELOMIRE_PREPARE_MODULE, VELOMIRE_PACKAGE_DIR, g_work}, {}, 600000,
                              &output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("deb ", 0) == 0) g_deb = line.substr(4);
        if (line.rfind("module ", 0) == 0) g_module = line.substr(7);
    }
    if (code != 0 || g_module.empty()) g_prepareError = "preparing the module failed:\n" + output;
    const int result = RUN_ALL_TESTS();
    RunToEnd({"rm", "-rf", g_work}, {}, 30000);
    // Every case it was asked to run said why it could not run here: CTest's
    // skip code, so that the run shows it as skipped, not passed.
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kAllSkipped;
    return result;
}

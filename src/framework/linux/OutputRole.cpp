// A run's place among the runs that cover every output (OutputRole.h): the
// companion's output from its command line, and the saver's line naming the
// output it covers.
#include "OutputRole.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MessageOutput.h"

namespace layer {

namespace {

std::string& Companion() {
    static std::string name;
    return name;
}

}  // namespace

bool TakeCompanionOption(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], "--companion") != 0) return true;
    if (argc != 3 || argv[2][0] == '\0') {
        common::Say("--companion takes one output's name and nothing else");
        return false;
    }
    Companion() = argv[2];
    return true;
}

const std::string& CompanionOutput() { return Companion(); }

void ReportCoveredOutput(const std::string& name) {
    static bool reported = false;
    if (reported || IsCompanion() || name.empty()) return;
    const char* fd = getenv("VELOMIRE_OUTPUT_REPORT_FD");
    if (fd == nullptr || *fd == '\0') return;
    reported = true;
    const std::string line = name + "\n";
    ssize_t n;
    do n = write(atoi(fd), line.data(), line.size());
    while (n < 0 && errno == EINTR);
}

}  // namespace layer

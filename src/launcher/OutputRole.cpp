// A run's place among the runs that cover every output (OutputRole.h): the
// companion's output from its command line, and the saver's report
// descriptor, checked at start, on which it names the output it covers.
#include "OutputRole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "CoveredOutput.h"
#include "MessageOutput.h"
#include "SaverContract.h"

namespace launcher {

namespace {

int& ReportDescriptor() {
    static int fd = -1;
    return fd;
}

// Once per start: the watcher reads the first line.
void WriteReport(common::DisplaySystem system, const std::string& output) {
    static bool reported = false;
    if (reported || ReportDescriptor() < 0) return;
    reported = true;
    const std::string line = common::CoveredOutputLine(system, output);
    ssize_t n;
    do n = write(ReportDescriptor(), line.data(), line.size());
    while (n < 0 && errno == EINTR);
}

}  // namespace

bool TakeCompanionOption(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], common::kCompanionOption) != 0) return true;
    if (argc != 3 || argv[2][0] == '\0') {
        common::Say(std::string(common::kCompanionOption) + " takes one output's name and nothing else");
        return false;
    }
    layer::CoverNamedOutput(argv[2]);
    return true;
}

bool IsCompanion() { return !layer::NamedOutput().empty(); }

int OutputReportDescriptor(const char* value, std::string* why) {
    // NOTE: atoi would take "four" for 0 and " 5x" for 5: digits only.
    const size_t length = strlen(value);
    if (length == 0 || length > 9 || strspn(value, "0123456789") != length) {
        *why = "not a descriptor's number";
        return -1;
    }
    const int fd = atoi(value);
    if (fd <= STDERR_FILENO) {
        *why = "standard input, output or error";
        return -1;
    }
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fstat(fd, &st) != 0) {
        *why = "no descriptor open at start";
        return -1;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        *why = "neither a pipe nor a socket";
        return -1;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        *why = "not open for writing";
        return -1;
    }
    return fd;
}

void TakeOutputReport() {
    const char* value = getenv(common::kOutputReportVariable);
    if (value == nullptr) return;
    std::string why;
    ReportDescriptor() = OutputReportDescriptor(value, &why);
    if (ReportDescriptor() >= 0) {
        // NOTE: the variable stays for a fresh start, whose new image checks
        // the same inherited descriptor before it opens its display.
        layer::ListenForCoveredOutput(WriteReport);
        return;
    }
    common::Say(std::string(common::kOutputReportVariable) + "=" + value + " is ignored: " + why);
    // The line once: a fresh start of this run must not say it again.
    unsetenv(common::kOutputReportVariable);
}

}  // namespace launcher

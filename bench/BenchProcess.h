// Programs the bench starts: their pid, a pidfd to wait on, and an optional
// pipe from their standard output.
#pragma once
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "BenchTime.h"

namespace bench {

struct Child {
    pid_t pid = 0;
    int pidfd = -1;
    int stdoutFd = -1;
};

// An empty value in env unsets that variable.
Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& errLog, bool captureStdout);
// Ends a child that is still there (TERM, then KILL) and reaps it.
void Reap(Child& c);
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             Ns timeout);

}  // namespace bench

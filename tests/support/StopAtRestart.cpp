// Test builds only (linked with --wrap=execv): a stop signal arrives at the
// worst moment of a fresh start, after the program decided to start afresh
// and just before the exec replaces its image, sent to the process as a
// daemon sends it (any thread may take it). The program must still end.
#include <signal.h>
#include <unistd.h>

extern "C" int __real_execv(const char* path, char* const argv[]);

extern "C" int __wrap_execv(const char* path, char* const argv[]) {
    kill(getpid(), SIGTERM);
    return __real_execv(path, argv);
}

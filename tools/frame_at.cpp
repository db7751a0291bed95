// Stops a running saver right after its Nth frame and saves the screen, so
// that two builds can be compared at the same frame count:
//   frame_at N OUT.png -- COMMAND...
// Needs DISPLAY, and the swap counter of the benchmarks (its path in
// VELOMIRE_SWAP_COUNTER) to count the frames of a program we do not change.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <fcntl.h>
#include <vector>

#include "swap_counter.h"

int main(int argc, char** argv) {
    if (argc < 5 || std::string(argv[3]) != "--") {
        fprintf(stderr, "usage: frame_at N OUT.png -- COMMAND...\n");
        return 2;
    }
    const uint64_t target = std::strtoull(argv[1], nullptr, 10);
    const std::string out = argv[2];
    const char* shim = getenv("VELOMIRE_SWAP_COUNTER");
    if (shim == nullptr) return 2;

    for (int attempt = 0; attempt < 8; ++attempt) {
        char logPath[] = "/tmp/velomire-frame-XXXXXX";
        int fd = mkstemp(logPath);
        if (fd < 0 || ftruncate(fd, VELOMIRE_SWAP_LOG_SIZE) != 0) return 1;
        auto* log = (volatile SwapLog*)mmap(nullptr, VELOMIRE_SWAP_LOG_SIZE, PROT_READ, MAP_SHARED, fd, 0);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            setenv("LD_PRELOAD", shim, 1);
            setenv("VELOMIRE_SWAP_LOG", logPath, 1);
            execvp(argv[4], argv + 4);
            _exit(127);
        }
        bool exact = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (log->swaps < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (log->swaps == target) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));  // let the swap finish
            kill(log->swapPid, SIGSTOP);
            exact = log->swaps == target;
            if (exact) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                exact = std::system(("import -window root " + out).c_str()) == 0;
            }
            kill(log->swapPid, SIGCONT);
        }
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        munmap((void*)log, VELOMIRE_SWAP_LOG_SIZE);
        close(fd);
        unlink(logPath);
        if (exact) {
            printf("frame %llu saved to %s\n", (unsigned long long)target, out.c_str());
            return 0;
        }
    }
    fprintf(stderr, "could not stop the program exactly at frame %llu\n", (unsigned long long)target);
    return 1;
}

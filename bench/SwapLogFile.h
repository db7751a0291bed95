// The swap counter's shared page (see swap_counter.h), created before a
// program starts and read while it runs.
#pragma once
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "BenchTime.h"

extern "C" {
#include "swap_counter.h"
}

namespace bench {

// Owns the file and its read-only mapping for one run: the constructor creates both, the counted
// program fills the page through path(), and the accessors read it live. Check ok() first, since
// the readers dereference log_ without a test.
class SwapLogFile {
public:
    explicit SwapLogFile(const std::string& path) : path_(path) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        // O_TRUNC left the file empty, so growing it yields zeros: firstSwapDone() reads 0 until a
        // swap is recorded, which RunOnce polls for.
        if (ftruncate(fd, VELOMIRE_SWAP_LOG_SIZE) == 0) {
            void* p = mmap(nullptr, VELOMIRE_SWAP_LOG_SIZE, PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) log_ = static_cast<const SwapLog*>(p);
        }
        // The mapping stays valid after its descriptor is closed.
        close(fd);
    }
    ~SwapLogFile() {
        if (log_ != nullptr) munmap(const_cast<SwapLog*>(log_), VELOMIRE_SWAP_LOG_SIZE);
        unlink(path_.c_str());
    }
    bool ok() const { return log_ != nullptr; }
    const std::string& path() const { return path_; }
    uint64_t swaps() const { return __atomic_load_n(&log_->swaps, __ATOMIC_ACQUIRE); }
    Ns firstSwapDone() const { return __atomic_load_n(&log_->firstSwapDoneNs, __ATOMIC_ACQUIRE); }
    pid_t swapPid() const { return __atomic_load_n(&log_->swapPid, __ATOMIC_ACQUIRE); }
    uint64_t foreignSwaps() const { return __atomic_load_n(&log_->foreignSwaps, __ATOMIC_ACQUIRE); }
    using Histogram = std::vector<uint32_t>;
    Histogram intervals() const { return Read(log_->intervals); }
    Histogram swapDurations() const { return Read(log_->swapDurations); }

private:
    static Histogram Read(const uint32_t (&buckets)[VELOMIRE_SWAP_BUCKETS]) {
        Histogram h(VELOMIRE_SWAP_BUCKETS);
        // Each bucket is loaded whole, but the copy is no single snapshot while the program still
        // swaps.
        for (int i = 0; i < VELOMIRE_SWAP_BUCKETS; ++i) h[i] = __atomic_load_n(&buckets[i], __ATOMIC_RELAXED);
        return h;
    }
    std::string path_;
    const SwapLog* log_ = nullptr;
};

}  // namespace bench

// The bench's clock and a whole-file read, shared by all its parts.
#pragma once
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <time.h>

namespace bench {

using Ns = int64_t;
constexpr Ns kMs = 1000000;
constexpr Ns kSec = 1000 * kMs;

inline Ns Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (Ns)ts.tv_sec * kSec + ts.tv_nsec;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace bench

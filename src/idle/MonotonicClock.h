// The watcher's clock for its deadlines: CLOCK_MONOTONIC in milliseconds,
// which no change of the wall clock moves.
#pragma once
#include <time.h>

#include <cstdint>

namespace idle {

inline uint64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}

// The ms from now until at, 0 once it has come.
inline int MsUntil(uint64_t at) {
    const uint64_t now = MonotonicMs();
    return at > now ? (int)(at - now) : 0;
}

}  // namespace idle

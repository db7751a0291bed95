// A line of the watcher's log that another program's doings can repeat at
// will (a name that changes owner): said at most once a minute, with the
// times it was held back counted into the next.
#pragma once
#include <cstdint>

namespace idle {

class ThrottledLine {
public:
    // Whether the line may be said at nowMs (MonotonicMs); if so, *heldBack
    // is how many times it was not said since it last was.
    bool Allow(uint64_t nowMs, unsigned* heldBack);

private:
    bool m_said = false;
    uint64_t m_saidMs = 0;
    unsigned m_heldBack = 0;
};

}  // namespace idle

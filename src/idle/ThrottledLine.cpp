// A log line said at most once a minute (ThrottledLine.h).
#include "ThrottledLine.h"

namespace idle {

namespace {
const uint64_t kIntervalMs = 60 * 1000;
}

bool ThrottledLine::Allow(uint64_t nowMs, unsigned* heldBack) {
    if (m_said && nowMs - m_saidMs < kIntervalMs) {
        ++m_heldBack;
        return false;
    }
    m_said = true;
    m_saidMs = nowMs;
    *heldBack = m_heldBack;
    m_heldBack = 0;
    return true;
}

}  // namespace idle

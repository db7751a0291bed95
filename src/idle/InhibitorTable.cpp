/*
 * Hands out cookies under two caps, with m_perCaller counting the entries each caller has in
 * m_entries. Add, Release and DropCaller change both maps together, or the caller's cap would
 * drift from what it holds.
 */
#include "InhibitorTable.h"

namespace idle {

uint32_t InhibitorTable::Add(const std::string& caller, const std::string& application, const std::string& reason) {
    if (m_entries.size() >= kTotal) return 0;
    // A new caller starts at 0, below the cap, so its count is raised in this same call and no
    // zero count stays behind.
    size_t& held = m_perCaller[caller];
    if (held >= kPerCaller) return 0;
    // The counter wraps after 2^32 requests: skip 0 and the cookies still held.
    while (m_next == 0 || m_entries.count(m_next) != 0) ++m_next;
    const uint32_t cookie = m_next++;
    m_entries[cookie] = Entry{caller, application, reason};
    ++held;
    return cookie;
}

bool InhibitorTable::Release(const std::string& caller, uint32_t cookie) {
    const auto it = m_entries.find(cookie);
    if (it == m_entries.end() || it->second.caller != caller) return false;
    m_entries.erase(it);
    // The entry just erased was counted, so the count is at least 1 here.
    if (--m_perCaller[caller] == 0) m_perCaller.erase(caller);
    return true;
}

size_t InhibitorTable::DropCaller(const std::string& caller) {
    size_t dropped = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.caller == caller) {
            it = m_entries.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    m_perCaller.erase(caller);
    return dropped;
}

std::string InhibitorTable::OneHolder() const {
    if (m_entries.empty()) return "";
    const Entry& entry = m_entries.begin()->second;
    return entry.application + " (" + entry.reason + ")";
}

}  // namespace idle

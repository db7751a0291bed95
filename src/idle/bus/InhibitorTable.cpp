// The inhibitors' table (InhibitorTable.h): cookies given and released,
// callers' and the table's caps, strings cut to their first bytes.
#include "bus/InhibitorTable.h"

namespace idle {

namespace {

// The first kMostBytes of text at most, never half a character: a cut that
// lands inside one (on a continuation byte, 10xxxxxx) moves back to its start.
std::string Cut(std::string_view text) {
    size_t end = text.size();
    if (end > InhibitorTable::kMostBytes) {
        end = InhibitorTable::kMostBytes;
        while (end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80) --end;
    }
    return std::string(text.substr(0, end));
}

}  // namespace

uint32_t InhibitorTable::Add(const std::string& caller, std::string_view application, std::string_view reason) {
    if (m_entries.size() >= kTotal) return 0;
    size_t& held = m_perCaller[caller];
    if (held >= kPerCaller) return 0;
    // The counter wraps after 2^32 requests: skip 0 and the cookies still held.
    while (m_next == 0 || m_entries.count(m_next) != 0) ++m_next;
    const uint32_t cookie = m_next++;
    m_entries[cookie] = Entry{caller, Cut(application), Cut(reason)};
    ++held;
    ChooseOneHolder();
    return cookie;
}

bool InhibitorTable::Release(const std::string& caller, uint32_t cookie) {
    const auto it = m_entries.find(cookie);
    if (it == m_entries.end() || it->second.caller != caller) return false;
    m_entries.erase(it);
    if (--m_perCaller[caller] == 0) m_perCaller.erase(caller);
    ChooseOneHolder();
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
    if (dropped != 0) ChooseOneHolder();
    return dropped;
}

void InhibitorTable::ChooseOneHolder() {
    if (m_entries.empty()) {
        m_oneHolder.clear();
        return;
    }
    const Entry& entry = m_entries.begin()->second;
    m_oneHolder = entry.application + " (" + entry.reason + ")";
}

}  // namespace idle

// The applications' inhibitors the watcher serves itself: each a cookie held
// by one caller (its unique name on the session bus), kept until that caller
// releases it or leaves the bus. A caller may hold only so many, and the
// whole table is capped, so a client that floods requests cannot grow the
// watcher without bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace idle {

class InhibitorTable {
public:
    static constexpr size_t kPerCaller = 64;
    static constexpr size_t kTotal = 1024;

    // A fresh cookie (never 0, never one in use), or 0 when a cap refuses it.
    uint32_t Add(const std::string& caller, const std::string& application, const std::string& reason);
    // Releases the caller's own cookie; a cookie of another caller, or one
    // unknown, is left alone (false).
    bool Release(const std::string& caller, uint32_t cookie);
    // Forgets every cookie of a caller that left; how many there were.
    size_t DropCaller(const std::string& caller);
    bool Empty() const { return m_entries.empty(); }
    size_t Size() const { return m_entries.size(); }
    // "application (reason)" of one holder, for messages; "" when empty.
    std::string OneHolder() const;

private:
    struct Entry {
        std::string caller, application, reason;
    };
    std::map<uint32_t, Entry> m_entries;
    std::map<std::string, size_t> m_perCaller;
    uint32_t m_next = 1;
};

}  // namespace idle

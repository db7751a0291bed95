// The applications' inhibitors the watcher serves itself: each a cookie held
// by one caller (its unique name on the session bus), kept until that caller
// releases it or leaves the bus. A caller may hold only so many, the whole
// table is capped, and each string is cut on arrival, so a client that
// floods requests or sends huge strings cannot grow the watcher.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace idle {

class InhibitorTable {
public:
    static constexpr size_t kPerCaller = 64;
    static constexpr size_t kTotal = 1024;
    // The bytes kept of an application's name and of its reason.
    static constexpr size_t kMostBytes = 256;

    // A fresh cookie (never 0, never one in use), or 0 when a cap refuses it.
    // The strings (UTF-8, as the bus has them) keep their first kMostBytes
    // at most, cut between characters.
    uint32_t Add(const std::string& caller, std::string_view application, std::string_view reason);
    // Releases the caller's own cookie; a cookie of another caller, or one
    // unknown, is left alone (false).
    bool Release(const std::string& caller, uint32_t cookie);
    // Forgets every cookie of a caller that left; how many there were.
    size_t DropCaller(const std::string& caller);
    bool Empty() const { return m_entries.empty(); }
    size_t Size() const { return m_entries.size(); }
    // "application (reason)" of one holder, for messages; "" when empty.
    // Kept from one change of the table to the next, as the watcher asks
    // each turn of its loop while held off.
    const std::string& OneHolder() const { return m_oneHolder; }

private:
    void ChooseOneHolder();

    struct Entry {
        std::string caller, application, reason;
    };
    std::map<uint32_t, Entry> m_entries;
    std::map<std::string, size_t> m_perCaller;
    uint32_t m_next = 1;
    std::string m_oneHolder;
};

}  // namespace idle

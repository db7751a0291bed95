// The watcher's event loop (EventLoop.h): one poll over every source's
// descriptor, its wait the shortest any source or deadline bears.
#include "EventLoop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "MessageOutput.h"

namespace idle {

uint64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}

int MsUntil(uint64_t atMs) {
    const uint64_t now = MonotonicMs();
    return atMs > now ? (int)(atMs - now) : 0;
}

EventLoop::Id EventLoop::Add(LoopSource source) {
    m_entries.push_back({m_next, std::move(source), 0, false, false});
    return m_next++;
}

EventLoop::Id EventLoop::At(uint64_t atMs, std::function<void()> due) {
    m_entries.push_back({m_next, {nullptr, nullptr, std::move(due), nullptr}, atMs, true, false});
    return m_next++;
}

void EventLoop::Remove(Id id) {
    for (Entry& entry : m_entries)
        if (entry.id == id) entry.removed = true;
}

void EventLoop::Quit(int code) {
    m_quit = true;
    m_code = code;
}

int EventLoop::Run() {
    m_quit = false;
    while (!m_quit)
        if (!Turn()) return 1;
    return m_code;
}

// The shortest wait of every source and deadline (-1: none at all).
int EventLoop::Wait() {
    int wait = -1;
    const auto shorter = [&wait](int ms) {
        if (ms >= 0 && (wait < 0 || ms < wait)) wait = ms;
    };
    const uint64_t now = MonotonicMs();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.removed) continue;
        if (entry.deadline)
            shorter(entry.atMs > now ? (int)std::min<uint64_t>(entry.atMs - now, INT32_MAX) : 0);
        else if (entry.source.prepare)
            shorter(entry.source.prepare());
    }
    return wait;
}

bool EventLoop::Turn() {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.removed; }),
                    m_entries.end());
    const int wait = Wait();
    // NOTE: poll passes over an entry whose descriptor is -1.
    std::vector<pollfd> fds;
    for (Entry& entry : m_entries)
        if (!entry.removed && !entry.deadline && entry.source.descriptor)
            fds.push_back({entry.source.descriptor(), entry.source.events ? entry.source.events() : (short)POLLIN, 0});
    if (poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) {
        common::Say(std::string("poll failed: ") + strerror(errno));
        return false;
    }
    const uint64_t now = MonotonicMs();
    // By index: a handler may add entries, which wait for the next turn.
    const size_t count = m_entries.size();
    for (size_t i = 0; i < count && !m_quit; ++i) {
        if (m_entries[i].removed) continue;
        if (m_entries[i].deadline) {
            if (m_entries[i].atMs > now) continue;
            m_entries[i].removed = true;
        }
        // A copy: the handler may add entries, which moves the vector.
        const std::function<void()> service = m_entries[i].source.service;
        if (service) service();
    }
    return true;
}

}  // namespace idle

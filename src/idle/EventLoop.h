// The watcher's one event loop: sources (a descriptor, a wait it can bear,
// its handling after each poll) and deadlines are registered, and one poll
// serves them all. `--idle`, `--every-output` and every part of the watcher
// that talks to another program (buses, displays, children) meet here: a
// part joins with a Watch(EventLoop&) of its own (SaverGuards, EveryOutput),
// and a bus connection through BusSource (BusCalls.h).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace idle {

// CLOCK_MONOTONIC in milliseconds: the clock of every deadline.
uint64_t MonotonicMs();
// The ms from now until atMs, 0 once it has come: a wait for a deadline.
int MsUntil(uint64_t atMs);

struct LoopSource {
    // The descriptor to poll for input now, -1 for none (asked each turn:
    // a source may change it, or lose it).
    std::function<int()> descriptor;
    // Just before the poll: sends what is queued, and gives the longest wait
    // in ms the source can bear (-1: no limit of its own).
    std::function<int()> prepare;
    // After every poll, whatever woke it: reads and acts on what came.
    std::function<void()> service;
    // The poll events the descriptor waits for now; POLLIN when unset (a
    // bus with output queued waits for room to write, instead of blocking
    // in a flush).
    std::function<short()> events;
};

class EventLoop {
public:
    using Id = unsigned;

    // Sources are serviced in the order added. Any may be added or removed
    // from within a handler; a removed one is not called again.
    Id Add(LoopSource source);
    // A deadline: due is called once, on the first turn at or after atMs.
    Id At(uint64_t atMs, std::function<void()> due);
    void Remove(Id id);

    // Ends Run with code once the handler that asked returns; no further
    // handler of that turn runs.
    void Quit(int code);
    // Turns until Quit; 1 when the poll itself fails.
    int Run();
    // One poll and the handlers after it; false when the poll failed.
    bool Turn();

private:
    struct Entry {
        Id id;
        LoopSource source;
        uint64_t atMs;  // deadlines only
        bool deadline;
        bool removed;
    };
    int Wait();

    std::vector<Entry> m_entries;
    Id m_next = 1;
    bool m_quit = false;
    int m_code = 0;
};

}  // namespace idle

// The watcher's event loop and its throttled log line: which handler runs
// when, what a quit or a removal leaves uncalled, and how long a turn may
// wait. A turn that waits where it must not hangs until its guard deadline,
// which the cases see as the wrong order of events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "EventLoop.h"
#include "ThrottledLine.h"

using idle::EventLoop;
using idle::MonotonicMs;

namespace {

// A deadline far enough off that reaching it means the turn waited wrongly.
const uint64_t kGuardMs = 10 * 1000;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
};

}  // namespace

TEST(EventLoop, InputOrAShortWaitEndsTheTurnBeforeItsGuard) {
    struct Case {
        const char* name;
        bool input;     // the source's descriptor has input
        int sourceWait;  // what its prepare bears
    };
    const Case cases[] = {{"input waiting", true, -1}, {"a source that bears no wait", false, 0}};
    for (const Case& c : cases) {
        Pipe pipe;
        if (c.input) ASSERT_EQ(write(pipe.fds[1], "x", 1), 1);
        EventLoop loop;
        std::string order;
        loop.Add({[&] { return pipe.fds[0]; }, [&] { return c.sourceWait; }, [&] { order += "source "; }});
        loop.At(MonotonicMs() + kGuardMs, [&] { order += "guard "; });
        ASSERT_TRUE(loop.Turn());
        EXPECT_EQ(order, "source ") << c.name;
    }
}

TEST(EventLoop, DeadlinesComeOnceInTheirOrderAndARemovedOneNever) {
    EventLoop loop;
    std::string order;
    const uint64_t now = MonotonicMs();
    loop.At(now + 40, [&] {
        order += "late ";
        loop.Quit(7);
    });
    loop.At(now + 20, [&] { order += "early "; });
    const EventLoop::Id removed = loop.At(now + 30, [&] { order += "removed "; });
    loop.Add({nullptr, nullptr, [&] { order += "."; }});
    loop.Remove(removed);
    EXPECT_EQ(loop.Run(), 7);
    // A turn before the first deadline serves the source alone; the dots
    // between say each deadline ended a turn of its own.
    const std::string last = "late ";
    ASSERT_GE(order.size(), last.size());
    EXPECT_EQ(order.substr(order.size() - last.size()), last) << order;
    EXPECT_NE(order.find("early ."), std::string::npos) << order;
    EXPECT_EQ(order.find("removed"), std::string::npos) << order;
    EXPECT_EQ(order.find("early"), order.rfind("early")) << order;
}

TEST(EventLoop, QuitAndRemovalStopTheirHandlersAndAnAddedSourceWaitsForTheNextTurn) {
    EventLoop loop;
    std::string order;
    EventLoop::Id self = 0;
    int turns = 0;
    self = loop.Add({nullptr, [] { return 0; }, [&] {
                         order += "once ";
                         loop.Remove(self);
                         loop.Add({nullptr, nullptr, [&] { order += "added "; }});
                     }});
    loop.Add({nullptr, [] { return 0; }, [&] {
                  order += "turn ";
                  if (++turns == 2) loop.Quit(3);
              }});
    loop.Add({nullptr, nullptr, [&] { order += "after "; }});
    EXPECT_EQ(loop.Run(), 3);
    EXPECT_EQ(order, "once turn after turn ") << "the second turn: the added source comes last, quit ends the turn";
}

TEST(ThrottledLine, SaidOnceAMinuteWithTheTimesHeldBack) {
    struct Step {
        uint64_t atMs;
        bool said;
        unsigned heldBack;  // when said
    };
    const Step steps[] = {
        {1000, true, 0},    // the first is said at once
        {1010, false, 0},   // a change of owner 100 times a second
        {1020, false, 0},
        {60999, false, 0},  // still within the minute
        {61000, true, 3},   // a minute on: said, with the three held back
        {200000, true, 0},  // a quiet while: said at once, none held back
    };
    idle::ThrottledLine line;
    for (const Step& s : steps) {
        unsigned heldBack = 99;
        EXPECT_EQ(line.Allow(s.atMs, &heldBack), s.said) << "at " << s.atMs;
        if (s.said) EXPECT_EQ(heldBack, s.heldBack) << "at " << s.atMs;
    }
}

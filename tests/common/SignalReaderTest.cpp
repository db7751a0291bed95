// The signals' reader: what each signal read means, every waiting signal
// taken at once, and no wait when none waits. The signals are blocked in
// this single-threaded program and sent to itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <vector>

#include "SignalReader.h"

namespace {

class SignalReader : public ::testing::Test {
protected:
    void SetUp() override {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGCHLD);
        common::AddStopSignals(&m_set);
        sigaddset(&m_set, SIGUSR1);  // read too, though not one of the stop signals
        ASSERT_EQ(sigprocmask(SIG_BLOCK, &m_set, nullptr), 0);
        m_fd = common::OpenSignalDescriptor(m_set);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override {
        if (m_fd >= 0) close(m_fd);
    }
    sigset_t m_set;
    int m_fd = -1;
};

TEST_F(SignalReader, ChildEndIsNoStopAndEveryStopSignalIs) {
    struct Case {
        const char* name;
        std::vector<int> sent;
        bool stop, childEnded;
    };
    const Case cases[] = {
        {"none", {}, false, false},
        {"SIGCHLD", {SIGCHLD}, false, true},
        {"SIGTERM", {SIGTERM}, true, false},
        {"SIGINT", {SIGINT}, true, false},
        {"SIGHUP", {SIGHUP}, true, false},
        {"SIGUSR1: any signal the caller reads but SIGCHLD stops", {SIGUSR1}, true, false},
        {"SIGCHLD and SIGTERM, read in one go", {SIGCHLD, SIGTERM}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int sig : c.sent) ASSERT_EQ(kill(getpid(), sig), 0);
        const common::SignalsRead read = common::ReadSignals(m_fd);
        EXPECT_EQ(read.stop, c.stop);
        EXPECT_EQ(read.childEnded, c.childEnded);
        // Nothing is left for the next read, which does not wait.
        const common::SignalsRead again = common::ReadSignals(m_fd);
        EXPECT_FALSE(again.stop || again.childEnded);
    }
}

TEST(SignalReaderWithoutDescriptor, ReadsNothing) {
    const common::SignalsRead read = common::ReadSignals(-1);
    EXPECT_FALSE(read.stop || read.childEnded);
}

}  // namespace

// The idle watcher's command line, as a table: what is taken, and what is
// refused with the line that says what is accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using idle::IdleCommand;

// Runs tables of argument lists through ParseIdleCommand and compares the mode, seconds, lock
// settings and refusal text it returns. A refused row is judged by its refusal text, an accepted
// one by its parsed values. Accepted lock rows make a second trip: LockArguments turns the parsed
// lock back into words, and parsing those must give the same lock. Each parse gets nothing but its
// argument list, so the order of rows does not matter.
struct CommandCase {
    std::vector<std::string> args;
    IdleCommand::Mode mode;
    // Zero for the modes that take no timeout, and compared there too, so the parser must leave
    // its seconds at 0 for them. Refused rows carry a 0 that is not compared.
    unsigned seconds;
};

TEST(IdleCommandLine, TakesOnlyWholeSecondsFromOneToADay) {
    // The limit is 24 * 60 * 60 = 86400, so 1 and 86400 pass while 0 and 86401 fail. Digits are
    // read as decimal, leading zeros included: "007" gives 7. The value 18446744073709551617 is
    // 2^64 + 1 and would wrap to an acceptable 1 in 64 bits, so overflow has to be caught before
    // the range is judged.
    const CommandCase cases[] = {
        {{"--idle", "600"}, IdleCommand::Watch, 600},
        {{"--idle", "1"}, IdleCommand::Watch, 1},
        {{"--idle", "86400"}, IdleCommand::Watch, 86400},
        {{"--idle", "007"}, IdleCommand::Watch, 7},
        {{"--idle-enable", "600"}, IdleCommand::Enable, 600},
        {{"--idle-disable"}, IdleCommand::Disable, 0},
        {{"--every-output"}, IdleCommand::EveryOutput, 0},
        {{"--help"}, IdleCommand::Help, 0},
        {{"--version"}, IdleCommand::Version, 0},
        // Only those two words, alone.
        {{"--help", "600"}, IdleCommand::Refused, 0},
        {{"--version", "--help"}, IdleCommand::Refused, 0},
        {{"--HELP"}, IdleCommand::Refused, 0},
        {{"-h"}, IdleCommand::Refused, 0},
        // Missing, zero, negative, signed, too long, junk around the digits.
        {{"--idle"}, IdleCommand::Refused, 0},
        {{"--idle", ""}, IdleCommand::Refused, 0},
        {{"--idle", "0"}, IdleCommand::Refused, 0},
        {{"--idle", "-5"}, IdleCommand::Refused, 0},
        {{"--idle", "+5"}, IdleCommand::Refused, 0},
        {{"--idle", " 5"}, IdleCommand::Refused, 0},
        {{"--idle", "5 "}, IdleCommand::Refused, 0},
        {{"--idle", "5s"}, IdleCommand::Refused, 0},
        {{"--idle", "0x10"}, IdleCommand::Refused, 0},
        {{"--idle", "1e3"}, IdleCommand::Refused, 0},
        {{"--idle", "86401"}, IdleCommand::Refused, 0},
        {{"--idle", "18446744073709551617"}, IdleCommand::Refused, 0},
        {{"--idle", "4294967896"}, IdleCommand::Refused, 0},  // 600 + 2^32
        {{"--idle", "600", "600"}, IdleCommand::Refused, 0},
        {{"--idle-enable"}, IdleCommand::Refused, 0},
        {{"--idle-enable", "-1"}, IdleCommand::Refused, 0},
        {{"--idle-enable", "90000"}, IdleCommand::Refused, 0},
        {{"--idle-disable", "600"}, IdleCommand::Refused, 0},
        {{"--every-output", "600"}, IdleCommand::Refused, 0},
        {{"--idle=600"}, IdleCommand::Refused, 0},
        {{}, IdleCommand::Refused, 0},
    };
    for (const CommandCase& c : cases) {
        std::string shown;
        // Brackets keep empty and padded arguments visible in a failure: {"--idle", ""} shows as
        // [--idle][] and " 5" as [ 5].
        for (const std::string& a : c.args) shown += "[" + a + "]";
        const IdleCommand command = idle::ParseIdleCommand(c.args);
        EXPECT_EQ(command.mode, c.mode) << shown;
        if (c.mode == IdleCommand::Refused) {
            EXPECT_FALSE(command.refusal.empty()) << shown;
            // A newline at the very end counts as well, so the refusal must come without a line
            // ending.
            EXPECT_EQ(command.refusal.find('\n'), std::string::npos) << shown;
        } else {
            EXPECT_EQ(command.seconds, c.seconds) << shown;
        }
    }
}

TEST(IdleCommandLine, RefusalOfATimeoutSaysWhatIsAccepted) {
    const IdleCommand command = idle::ParseIdleCommand({"--idle-enable", "abc"});
    // An empty refusal fails here too, since find then gives npos. The option is the one that was
    // typed, --idle-enable, not the shorter --idle.
    EXPECT_NE(command.refusal.find("--idle-enable"), std::string::npos) << command.refusal;
    EXPECT_NE(command.refusal.find("1 to 86400"), std::string::npos) << command.refusal;
}

struct LockCase {
    std::vector<std::string> args;
    // When false, only the mode and a non-empty refusal are checked, and the row's empty lock is
    // ignored.
    bool taken;
    idle::LockRequest lock;
};

TEST(IdleCommandLine, LockOptionsFollowAWatchsTimeoutInAnyOrderEachOnce) {
    // The lock fields are listed as on, graceSeconds, locker. A grace of 5 is expected wherever
    // --lock-grace is absent, even with the lock off. In the row with --locker followed by --lock
    // twice, the first --lock is taken as the locker's value and the second turns the lock on, so
    // it does not count as a repeat. The timeout must directly follow its option, which is why
    // --idle --lock 600 is refused.
    const LockCase cases[] = {
        {{"--idle", "600"}, true, {false, 5, ""}},
        {{"--idle", "600", "--lock"}, true, {true, 5, ""}},
        {{"--idle-enable", "600", "--lock"}, true, {true, 5, ""}},
        {{"--idle", "600", "--lock", "--lock-grace", "0"}, true, {true, 0, ""}},
        {{"--idle", "600", "--lock-grace", "3600", "--lock"}, true, {true, 3600, ""}},
        {{"--idle", "600", "--lock", "--locker", "swaylock -f -c 000000"}, true, {true, 5, "swaylock -f -c 000000"}},
        // The locker's words as given, whatever they hold.
        {{"--idle", "600", "--locker", "--lock", "--lock"}, true, {true, 5, "--lock"}},
        {{"--idle", "600", "--lock", "--locker", "a \"b\" $c %d"}, true, {true, 5, "a \"b\" $c %d"}},
        // Refused: out of range, missing values, twice, without --lock, or
        // after anything but a watch.
        {{"--idle", "600", "--lock", "--lock-grace", "3601"}, false, {}},
        {{"--idle", "600", "--lock", "--lock-grace", "-1"}, false, {}},
        {{"--idle", "600", "--lock", "--lock-grace", "5s"}, false, {}},
        {{"--idle", "600", "--lock", "--lock-grace"}, false, {}},
        {{"--idle", "600", "--lock", "--locker"}, false, {}},
        {{"--idle", "600", "--lock", "--locker", ""}, false, {}},
        {{"--idle", "600", "--lock", "--lock"}, false, {}},
        {{"--idle", "600", "--lock", "--lock-grace", "1", "--lock-grace", "2"}, false, {}},
        {{"--idle", "600", "--lock", "--locker", "a", "--locker", "b"}, false, {}},
        {{"--idle", "600", "--lock-grace", "10"}, false, {}},
        {{"--idle", "600", "--locker", "i3lock"}, false, {}},
        {{"--idle", "--lock", "600"}, false, {}},
        {{"--lock", "--idle", "600"}, false, {}},
        {{"--idle-disable", "--lock"}, false, {}},
        {{"--every-output", "--lock"}, false, {}},
        {{"--idle", "600", "--lock=yes"}, false, {}},
    };
    for (const LockCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        const IdleCommand command = idle::ParseIdleCommand(c.args);
        if (!c.taken) {
            EXPECT_EQ(command.mode, IdleCommand::Refused) << shown;
            EXPECT_FALSE(command.refusal.empty()) << shown;
            continue;
        }
        // A row refused by mistake ends the whole test here, so the rows after it do not run.
        ASSERT_NE(command.mode, IdleCommand::Refused) << shown << ": " << command.refusal;
        // Every accepted row uses a timeout of 600, so the case needs no field for it; a new
        // accepted row has to keep that value.
        EXPECT_EQ(command.seconds, 600u) << shown;
        EXPECT_EQ(command.lock.on, c.lock.on) << shown;
        EXPECT_EQ(command.lock.graceSeconds, c.lock.graceSeconds) << shown;
        EXPECT_EQ(command.lock.locker, c.lock.locker) << shown;
        // Said again (the autostart entry, a detached watcher), the same.
        std::vector<std::string> again = {c.args[0], "600"};
        // The locker must come back as one argument however many spaces or quotes it holds:
        // "swaylock -f -c 000000" split into words would no longer match. The words go after the
        // timeout, the only place the parser takes lock options, and the first argument is reused
        // so that --idle and --idle-enable are both tried.
        for (const std::string& a : idle::LockArguments(command.lock)) again.push_back(a);
        const IdleCommand reparsed = idle::ParseIdleCommand(again);
        EXPECT_EQ(reparsed.lock.on, c.lock.on) << shown;
        EXPECT_EQ(reparsed.lock.graceSeconds, c.lock.graceSeconds) << shown;
        EXPECT_EQ(reparsed.lock.locker, c.lock.locker) << shown;
    }
}

TEST(IdleCommandLine, LockRefusalsNameTheOptionAndWhatItTakes) {
    // Each pair is an argument list and the pieces its refusal must contain. The last row gives an
    // unknown option, whose refusal has to name that option as well as ones that would have been
    // accepted.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"--idle", "600", "--lock", "--lock-grace", "4000"}, {"--lock-grace", "0 to 3600"}},
        {{"--idle", "600", "--locker", "i3lock"}, {"--locker", "needs --lock"}},
        {{"--idle", "600", "--lock", "--unlock"}, {"--unlock", "--lock-grace", "--locker"}},
    };
    for (const auto& c : cases) {
        const IdleCommand command = idle::ParseIdleCommand(c.first);
        // The pieces are looked for separately, so the wording between them and their order may
        // change without failing the test.
        for (const std::string& said : c.second)
            EXPECT_NE(command.refusal.find(said), std::string::npos) << said << " in " << command.refusal;
    }
}

}  // namespace

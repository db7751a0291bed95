// The idle watcher's command line, as a table: what is taken, and what is
// refused with the line that says what is accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using idle::IdleCommand;

struct CommandCase {
    std::vector<std::string> args;
    IdleCommand::Mode mode;
    unsigned seconds;
};

TEST(IdleCommandLine, TakesOnlyWholeSecondsFromOneToADay) {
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
        for (const std::string& a : c.args) shown += "[" + a + "]";
        const IdleCommand command = idle::ParseIdleCommand(c.args);
        EXPECT_EQ(command.mode, c.mode) << shown;
        if (c.mode == IdleCommand::Refused) {
            EXPECT_FALSE(command.refusal.empty()) << shown;
            EXPECT_EQ(command.refusal.find('\n'), std::string::npos) << shown;
        } else {
            EXPECT_EQ(command.seconds, c.seconds) << shown;
        }
    }
}

TEST(IdleCommandLine, RefusalOfATimeoutSaysWhatIsAccepted) {
    const IdleCommand command = idle::ParseIdleCommand({"--idle-enable", "abc"});
    EXPECT_NE(command.refusal.find("--idle-enable"), std::string::npos) << command.refusal;
    EXPECT_NE(command.refusal.find("1 to 86400"), std::string::npos) << command.refusal;
}

}  // namespace

#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "SaverContract.h"

namespace idle {

const std::string kIdleUsage = std::string("Usage: velomire-idle --help | --version\n") + common::kIdleUsageLines +
                               "\n"
                               "SECONDS is a whole number from 1 to 86400. velomire hands these options to\n"
                               "velomire-idle, the idle watcher.\n"
                               "\n"
                               "Manual pages: man 6 velomire-idle, man 6 velomire\n";

bool ParseSeconds(const std::string& text, unsigned* seconds) {
    // NOTE: strtoul alone takes leading blanks, a sign (and negates "-5" into
    // a huge value) and stops at junk; only plain digits pass this check.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = strtoul(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    if (value < 1 || value > kMaxSeconds) return false;
    *seconds = (unsigned)value;
    return true;
}

namespace {

IdleCommand Refuse(const std::string& option) {
    IdleCommand command;
    if (option == common::kIdleDisableOption || option == common::kEveryOutputOption)
        command.refusal = option + " takes no value";
    else
        command.refusal = option + " takes one timeout in whole seconds, from 1 to " + std::to_string(kMaxSeconds) +
                          " (a day), e.g. " + option + " 600";
    return command;
}

}  // namespace

IdleCommand ParseIdleCommand(const std::vector<std::string>& args) {
    IdleCommand command;
    if (args.empty()) {
        command.refusal = "use --idle SECONDS, --idle-enable SECONDS, --idle-disable or --every-output";
        return command;
    }
    const std::string& option = args[0];
    if (args.size() == 1 && option == "--help") {
        command.mode = IdleCommand::Help;
        return command;
    }
    if (args.size() == 1 && option == "--version") {
        command.mode = IdleCommand::Version;
        return command;
    }
    if (option == common::kIdleDisableOption || option == common::kEveryOutputOption) {
        if (args.size() != 1) return Refuse(option);
        command.mode = option == common::kIdleDisableOption ? IdleCommand::Disable : IdleCommand::EveryOutput;
        return command;
    }
    if (!common::IsWatcherOption(option)) {
        command.refusal = option +
                          " is not an idle option: use --idle SECONDS, --idle-enable SECONDS, --idle-disable or "
                          "--every-output";
        return command;
    }
    if (args.size() != 2 || !ParseSeconds(args[1], &command.seconds)) return Refuse(option);
    command.mode = option == common::kIdleOption ? IdleCommand::Watch : IdleCommand::Enable;
    return command;
}

}  // namespace idle

/*
 * Turns the command line into one IdleCommand, and a LockRequest back into arguments.
 * ParseIdleCommand chooses the mode by the first argument, reads the timeout from the second and
 * hands the rest to ParseLockOptions; a step that fails leaves the mode at its default, Refused,
 * with a line to print. The timeout and the grace both go through ParseWhole, so they share one
 * strict format. LockArguments writes what ParseLockOptions reads back to the same request, so the
 * two must change together.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "SaverContract.h"

namespace idle {

// 86400 is written out in this text, not built from kMaxSeconds, so a change of that limit has to
// be made here too.
const std::string kIdleUsage = std::string("Usage: velomire-idle --help | --version\n") + common::kIdleUsageLines +
                               "\n"
                               "SECONDS is a whole number from 1 to 86400. velomire hands these options to\n"
                               "velomire-idle, the idle watcher.\n"
                               "\n"
                               "The lock is the desktop's own: GNOME Shell's, Plasma's (or any locker that\n"
                               "owns org.freedesktop.ScreenSaver), else logind's session lock (which\n"
                               "xss-lock, swayidle and light-locker act on), else COMMAND, run by /bin/sh:\n"
                               "--locker 'swaylock -f' (sway and other wlroots desktops), 'hyprlock'\n"
                               "(Hyprland), 'i3lock' or 'xsecurelock' (X11). Where none of these can lock,\n"
                               "--lock is refused.\n"
                               "\n"
                               "Manual pages: man 6 velomire-idle, man 6 velomire\n";

namespace {

// text as a whole number from low to high, in plain digits only.
bool ParseWhole(const std::string& text, unsigned low, unsigned high, unsigned* number) {
    // NOTE: strtoul alone takes leading blanks, a sign (and negates "-5" into
    // a huge value) and stops at junk; only plain digits pass this check.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // strtoul reports overflow through errno and does not clear it on success, so an old error
    // would refuse a good number. Ten digits can overflow: 9999999999 fails here where unsigned
    // long has 32 bits, and fails the range check below where it has 64.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = strtoul(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    // Compared before the cast narrows it: 4294967297 would turn into 1 as a 32-bit unsigned and
    // pass.
    if (value < low || value > high) return false;
    *number = (unsigned)value;
    return true;
}

}  // namespace

bool ParseSeconds(const std::string& text, unsigned* seconds) { return ParseWhole(text, 1, kMaxSeconds, seconds); }

// The locker's command line stays one argument, blanks and all: a grace of 10 with "swaylock -f"
// gives --lock, --lock-grace, 10, --locker, "swaylock -f".
std::vector<std::string> LockArguments(const LockRequest& lock) {
    // A grace or locker left in a request that is off must not be written: ParseLockOptions
    // refuses either without --lock.
    if (!lock.on) return {};
    std::vector<std::string> args = {"--lock"};
    if (lock.graceSeconds != kDefaultLockGrace) {
        args.push_back("--lock-grace");
        args.push_back(std::to_string(lock.graceSeconds));
    }
    if (!lock.locker.empty()) {
        args.push_back("--locker");
        args.push_back(lock.locker);
    }
    return args;
}

namespace {

// The mode is left at Refused, the default of a new IdleCommand; only the text differs, by whether
// the option takes a value.
IdleCommand Refuse(const std::string& option) {
    IdleCommand command;
    if (option == common::kIdleDisableOption || option == common::kEveryOutputOption)
        command.refusal = option + " takes no value";
    else
        command.refusal = option + " takes one timeout in whole seconds, from 1 to " + std::to_string(kMaxSeconds) +
                          " (a day), e.g. " + option + " 600";
    return command;
}

// The lock options after a watch's timeout, each at most once; "" when they
// are taken, else the refusal.
std::string ParseLockOptions(const std::vector<std::string>& args, size_t from, LockRequest* lock) {
    // The grace has a valid default, so its value cannot tell whether the option was given;
    // lock->on and a non-empty locker can.
    bool graceGiven = false;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool hasValue = i + 1 < args.size();
        if (option == "--lock") {
            if (lock->on) return "--lock is given twice";
            lock->on = true;
        } else if (option == "--lock-grace") {
            if (graceGiven) return "--lock-grace is given twice";
            // Unlike the timeout, 0 is accepted. hasValue is tested first, since args[i + 1] does
            // not exist after the last option.
            if (!hasValue || !ParseWhole(args[i + 1], 0, kMaxLockGrace, &lock->graceSeconds))
                return "--lock-grace takes whole seconds, from 0 to " + std::to_string(kMaxLockGrace) +
                       ", e.g. --lock-grace 5";
            graceGiven = true;
            ++i;
        } else if (option == "--locker") {
            if (!lock->locker.empty()) return "--locker is given twice";
            // An empty command is refused because "" already stands for no locker, both in the
            // test above and in LockArguments.
            if (!hasValue || args[i + 1].empty()) return "--locker takes the locker's command line, e.g. --locker 'swaylock -f'";
            lock->locker = args[++i];
        } else {
            return option + " is not an option of a watch: use --lock, --lock-grace SECONDS or --locker COMMAND";
        }
    }
    // Checked after the loop, so that the order is free: "--lock-grace 10 --lock" is taken,
    // "--lock-grace 10" alone is refused.
    if (!lock->on && (graceGiven || !lock->locker.empty()))
        return std::string(graceGiven ? "--lock-grace" : "--locker") + " needs --lock";
    return "";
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
    if (args.size() < 2 || !ParseSeconds(args[1], &command.seconds)) return Refuse(option);
    // The timeout is already stored by now and the lock may be half filled when this refuses, so a
    // caller must look at the mode before the other fields.
    const std::string refusal = ParseLockOptions(args, 2, &command.lock);
    if (!refusal.empty()) {
        command.refusal = refusal;
        return command;
    }
    // Whatever IsWatcherOption accepts besides --idle becomes Enable, so an option added there
    // needs a case of its own here.
    command.mode = option == common::kIdleOption ? IdleCommand::Watch : IdleCommand::Enable;
    return command;
}

}  // namespace idle

// The watcher's command line: `--idle SECONDS`, `--idle-enable SECONDS`,
// `--idle-disable` or `--every-output` (the savers on every output once,
// now), as the saver hands it over, and `--help` or `--version` when it is
// run by name; a watch may add `--lock`, `--lock-grace SECONDS` and
// `--locker COMMAND`. Parsed strictly: a timeout is digits only, from 1 to a
// day.
#pragma once
#include <string>
#include <vector>

namespace idle {

const unsigned kMaxSeconds = 86400;
const unsigned kMaxLockGrace = 3600;
const unsigned kDefaultLockGrace = 5;

// Whether the session locks when the user returns to a saver that has shown
// longer than the grace, and through which locker when the desktop's own
// are absent (the user's command line, "" for none).
struct LockRequest {
    bool on = false;
    unsigned graceSeconds = kDefaultLockGrace;
    std::string locker;
};

struct IdleCommand {
    enum Mode { Watch, Enable, Disable, EveryOutput, Help, Version, Refused };
    Mode mode = Refused;
    unsigned seconds = 0;
    LockRequest lock;  // Watch and Enable only
    std::string refusal;  // Refused: the one line that says what is accepted
};

// What `--help` prints on standard output.
extern const std::string kIdleUsage;

// args: the arguments after the program's name.
IdleCommand ParseIdleCommand(const std::vector<std::string>& args);

// "600" -> 600; false for anything but 1..kMaxSeconds written in digits.
bool ParseSeconds(const std::string& text, unsigned* seconds);

// The options that say lock again, for the autostart entry and a detached
// watcher: {} when it is off, the grace only when it is not the default.
std::vector<std::string> LockArguments(const LockRequest& lock);

}  // namespace idle

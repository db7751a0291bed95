// The watcher's command line: `--idle SECONDS`, `--idle-enable SECONDS`,
// `--idle-disable` or `--every-output` (the savers on every output once,
// now), as the saver hands it over, and `--help` or `--version` when it is
// run by name. Parsed strictly: a timeout is digits only, from 1 to a day.
#pragma once
#include <string>
#include <vector>

namespace idle {

const unsigned kMaxSeconds = 86400;

struct IdleCommand {
    enum Mode { Watch, Enable, Disable, EveryOutput, Help, Version, Refused };
    Mode mode = Refused;
    unsigned seconds = 0;
    std::string refusal;  // Refused: the one line that says what is accepted
};

// What `--help` prints on standard output.
extern const std::string kIdleUsage;

// args: the arguments after the program's name.
IdleCommand ParseIdleCommand(const std::vector<std::string>& args);

// "600" -> 600; false for anything but 1..kMaxSeconds written in digits.
bool ParseSeconds(const std::string& text, unsigned* seconds);

}  // namespace idle

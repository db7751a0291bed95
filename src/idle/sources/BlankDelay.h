// The desktop's own blank delay against the watcher's timeout: a saver that
// would start only behind a dark screen is said at the start.
#pragma once
#include <string>

namespace idle {

// The warning when the timeout is not shorter than the desktop's own blank
// delay (the saver would start behind a dark screen), "" otherwise.
std::string BlankDelayWarning(unsigned seconds, unsigned blankDelaySeconds);

}  // namespace idle

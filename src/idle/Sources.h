// The idle sources in the order the watcher asks them: the first that
// answers is used.
#pragma once
#include <memory>
#include <string>

#include "IdleSource.h"

namespace idle {

// NULL when none answers; then *tried names each source and why it did not.
std::unique_ptr<IdleSource> ConnectFirstSource(unsigned seconds, IdleEvents& events, std::string* tried);

// The warning when the timeout is not shorter than the desktop's own blank
// delay (the saver would start behind a dark screen), "" otherwise.
std::string BlankDelayWarning(unsigned seconds, unsigned blankDelaySeconds);

}  // namespace idle

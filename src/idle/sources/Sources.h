// The idle sources in the order the watcher asks them: the first that
// answers is used.
#pragma once
#include <memory>
#include <string>

#include "sources/IdleSource.h"

namespace idle {

// NULL when none answers; then *tried names each source and why it did not.
std::unique_ptr<IdleSource> ConnectFirstSource(unsigned seconds, IdleEvents& events, std::string* tried);

}  // namespace idle

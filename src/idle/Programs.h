// Where the watcher finds the programs it starts: beside its own file first
// (the build tree, where both are built into one folder), else where the
// install rules put them, relative to the watcher's own file.
#pragma once
#include <string>

namespace idle {

// The watcher's own file.
std::string WatcherProgram();
// The saver that the watcher starts, with no arguments.
std::string SaverProgram();
// The saver as the autostart entry's Exec names it (the one on the PATH
// when installed).
std::string SaverCommand();

}  // namespace idle

/*
 * Finds the programs through common's path lookups; the two saver lookups differ only in the
 * built-in path they pass.
 */
#include "Programs.h"

#include <unistd.h>

#include "ProgramPath.h"

namespace idle {

std::string WatcherProgram() { return common::ProgramPath(); }

std::string SaverProgram() { return common::BesideElseInstalled("velomire", VELOMIRE_SAVER_FROM_WATCHER, X_OK); }

std::string SaverCommand() { return common::BesideElseInstalled("velomire", VELOMIRE_COMMAND_FROM_WATCHER, X_OK); }

}  // namespace idle

// src/launcher: the Linux program's own options and modes, read before the
// framework starts: --help and --version, the idle commands handed to the
// watcher, a companion's output and the saver's report to the watcher, and
// a screen-saver daemon's command line; the stop signals as the quit
// message, the fresh start at a new size, and Mesa's shader cache where the
// user's own cannot be written. The layer below (src/framework/linux) is the
// Win32 slice and the driver table; the program's entry point (Entry.cpp,
// here) calls these in order and then hands over to the framework.
#pragma once

#include "DaemonCommandLine.h"
#include "FreshStart.h"
#include "HelpAndVersion.h"
#include "IdleHandOff.h"
#include "OutputRole.h"
#include "ShaderCacheFolder.h"
#include "StopSignals.h"

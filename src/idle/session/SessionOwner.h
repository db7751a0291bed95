// Whether a screen-saver daemon already owns this session: XScreenSaver
// (its window's _SCREENSAVER_VERSION property), MATE's or Xfce's screen
// saver (their names on the session bus). Velomire is a module of each, and
// a watcher beside one would start a second saver over the first.
#pragma once
#include <string>

namespace idle {

// "" when none does; else one line naming the daemon and its own setting.
std::string SessionSaverDaemon();

}  // namespace idle

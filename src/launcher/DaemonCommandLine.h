// How the screen-saver daemons start a module (`--root`, `--window-id ID`,
// $XSCREENSAVER_WINDOW and their usual options), read into the window to draw
// in. Pure: no display, so a unit test reads it as a table.
#pragma once
#include <string>
#include <vector>

struct DaemonLaunch {
    bool fromDaemon = false;   // the command line is a daemon's, not the program's own
    unsigned long window = 0;  // the window to draw in; 0 is the root window
    // -delay: the shortest time between frames the daemon asks for, in
    // microseconds (at most a second); 0 when it asks for none.
    unsigned long frameDelayUs = 0;
    std::vector<std::string> warnings;  // options ignored, ids not understood
};

// args: the arguments after the program's name. xscreensaverWindow: the
// variable's value, or NULL when it is not set.
DaemonLaunch ParseDaemonCommandLine(const std::vector<std::string>& args,
                                    const char* xscreensaverWindow);

// An X window id as the daemons write it: 0x-prefixed hexadecimal or decimal,
// non-zero and within 32 bits.
bool ParseWindowId(const std::string& text, unsigned long* id);

/*
 * Answers the two informational switches on standard output and ends the process with code 0. Any
 * other command line comes back to the caller untouched, so the normal start goes on.
 */
#include "HelpAndVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Printed verbatim by fputs, which adds no newline, so the last literal must end with its own.
const char kUsage[] =
    "Usage: velomire [s | c]              full screen on the primary monitor, until a key,\n"
    "                                     a mouse button or the mouse moves\n"
    "       velomire p WINDOW             inside the X window with that decimal id\n"
    "       velomire --every-output       the same on every monitor at once (for the\n"
    "                                     lines of idle daemons: swayidle, xss-lock, ...)\n"
    "       velomire --root [--window-id ID] [-delay MICROSECONDS]\n"
    "                                     inside a screen-saver daemon's window\n"
    "                                     (XSCREENSAVER_WINDOW), until a signal ends it\n"
    "       velomire --idle SECONDS       start the saver each time the session has been\n"
    "                                     idle that long (the idle watcher)\n"
    "       velomire --idle-enable SECONDS\n"
    "                                     the same at every login, starting now\n"
    "         [--lock [--lock-grace SECONDS] [--locker COMMAND]]\n"
    "                                     and lock the session on the user's return\n"
    "       velomire --idle-disable       stop the watcher, and no more at login\n"
    "       velomire --help | --version\n"
    "\n"
    "Switches may begin with - or / and are read case-insensitively; only the first\n"
    "counts, and anything else ends the program at once without a window.\n"
    "\n"
    "Manual pages: man 6 velomire, man 6 velomire-idle\n";

}  // namespace

// Returns only when there was nothing to answer. Just argv[1] is compared, exactly and in lower
// case: `velomire s --help` returns here, because its first argument is `s`.
void AnswerHelpOrVersion(int argc, char** argv) {
    // With argc 1, argv[1] is the terminating null pointer, which strcmp must not be given.
    if (argc < 2) return;
    if (strcmp(argv[1], "--help") == 0) {
        fputs(kUsage, stdout);
    } else if (strcmp(argv[1], "--version") == 0) {
        printf("velomire %s\n", VELOMIRE_VERSION);
    } else {
        return;
    }
    // A closed or full standard output is the caller's business; the answer
    // was all there was to do.
    fflush(stdout);
    // Unlike _exit, this runs whatever atexit handlers are registered by then.
    exit(0);
}

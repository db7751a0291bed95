// The answers to `velomire --help` and `velomire --version` (HelpAndVersion.h);
// the watcher's lines of the usage are the ones its own --help shows.
#include "HelpAndVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SaverContract.h"

namespace {

const char kUsage[] =
    "Usage: velomire [s | c]              full screen on the primary monitor, until a key,\n"
    "                                     a mouse button or the mouse moves\n"
    "       velomire p WINDOW             inside the X window with that decimal id\n"
    "       velomire --root [--window-id ID] [-delay MICROSECONDS]\n"
    "                                     inside a screen-saver daemon's window\n"
    "                                     (XSCREENSAVER_WINDOW), until a signal ends it\n";
const char kUsageEnd[] =
    "       velomire --help | --version\n"
    "\n"
    "Switches may begin with - or / and are read case-insensitively; only the first\n"
    "counts, and anything else ends the program at once without a window.\n"
    "\n"
    "Manual pages: man 6 velomire, man 6 velomire-idle\n";

}  // namespace

void AnswerHelpOrVersion(int argc, char** argv) {
    if (argc < 2) return;
    if (strcmp(argv[1], "--help") == 0) {
        fputs(kUsage, stdout);
        fputs(common::kIdleUsageLines, stdout);
        fputs(kUsageEnd, stdout);
    } else if (strcmp(argv[1], "--version") == 0) {
        printf("velomire %s\n", VELOMIRE_VERSION);
    } else {
        return;
    }
    // A closed or full standard output is the caller's business; the answer
    // was all there was to do.
    fflush(stdout);
    exit(0);
}

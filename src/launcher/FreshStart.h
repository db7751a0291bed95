// Starting the program afresh in the same process, for a drawing whose size
// changed: the drawing's viewport and projection are fixed when its first
// frame is set up (the program draws that way on every platform), so a new
// size or scale is met by the same program started again, with the same
// arguments and environment. Whoever watches the process (a daemon, an idle
// watcher) keeps the process id it signals.
#pragma once

namespace launcher {

// The program's arguments and the descriptors open at start, and the
// layer's word of a new size followed from then on (NewSize.h). Called
// first in main, before anything opens a descriptor of its own.
// A new size (or scale) given, once it has been kept a moment (a window
// being dragged changes size many times a second), starts the program
// afresh, unless the run is ending; the old size given again before then
// leaves it as it is. If the exec fails (a line on standard error) the run
// goes on at the old size.
void RememberStart(char** argv);

}  // namespace launcher

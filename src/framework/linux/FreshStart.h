// Starting the program afresh in the same process, for a drawing whose size
// changed: the drawing's viewport and projection are fixed when its first
// frame is set up (the program draws that way on every platform), so a new
// size or scale is met by the same program started again, with the same
// arguments and environment. Whoever watches the process (a daemon, an idle
// watcher) keeps the process id it signals.
#pragma once

namespace layer {

// The program's arguments and the descriptors open at start. Called first
// in main, before anything opens a descriptor of its own.
void RememberStart(char** argv);
// A new size (or scale) was given, or the old one again (changed false):
// once it has been kept a moment (a window being dragged changes size many
// times a second) the program starts afresh, unless the run is ending. If
// the exec fails (a line on standard error) the run goes on at the old size.
void StartAfreshWhenSettled(bool changed);

}  // namespace layer

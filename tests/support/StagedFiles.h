// What the session's user (SessionUser.h) runs or reads, copied where that
// user can reach it: the checkout may sit in a home no other user may enter
// (root's, mode 0700), so the build's programs, helpers and preload
// libraries are run from a folder of this process's own under /tmp instead.
#pragma once
#include <string>

// The copy of the file at path (a program keeps its execute bits), made at
// the first call for it. The copies lie side by side under their own names,
// as in the build tree; the folder goes when the process ends. A file that
// cannot be staged ends the process with the reason: nothing the test would
// do after it could tell what went wrong.
std::string Staged(const std::string& path);

// A program of the native build, staged with what a program of that build
// finds beside itself: the saver (velomire), its driver module
// (velomire-wayland.so) and the idle watcher (velomire-idle), those of them
// the build made.
std::string StagedProgram(const std::string& path);

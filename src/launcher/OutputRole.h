// Which output a run covers when several runs of the program cover every
// output together: the saver on the output the display system picks, which
// takes the input and says where it landed, and a companion on each other
// output, told its output's name, which takes no keyboard. Read off the
// command line and the environment by the entry point, told to the layer.
#pragma once
#include <string>

namespace launcher {

// `--companion NAME` at the start of the command line: the run is a
// companion on output NAME (a Wayland output's name, an X11 RandR monitor's
// name), and the program's own command line is empty. The arguments are left
// as they are (a fresh start takes them again). False, after a line on
// standard error, when the option lacks its name.
bool TakeCompanionOption(int argc, char** argv);
bool IsCompanion();

// The descriptor the watcher gives the saver for its report (its number in
// VELOMIRE_OUTPUT_REPORT_FD), checked before anything of the run opens a
// descriptor of its own, so that no later one (the display's connection)
// can pass for it. Once its window shows, the saver writes its one line
// there (SaverContract.h). A value that names no pipe or socket of the
// parent's is ignored, with one line on standard error.
void TakeOutputReport();

// The checks, for a value of the variable: the descriptor, or -1 with the
// reason in *why.
int OutputReportDescriptor(const char* value, std::string* why);

}  // namespace launcher

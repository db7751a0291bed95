// Which output a run covers when several runs of the program cover every
// output together: the saver on the output the display system picks, which
// takes the input and says where it landed, and a companion on each other
// output, told its output's name, which takes no keyboard. Set by the entry
// point, read by the drivers.
#pragma once
#include <string>

namespace layer {

// `--companion NAME` at the start of the command line: the run is a
// companion on output NAME (a Wayland output's name, an X11 RandR monitor's
// name), and the program's own command line is empty. The arguments are left
// as they are (a fresh start takes them again). False, after a line on
// standard error, when the option lacks its name.
bool TakeCompanionOption(int argc, char** argv);
// The companion's output; "" for a run that is no companion.
const std::string& CompanionOutput();
inline bool IsCompanion() { return !CompanionOutput().empty(); }

// The saver says which output it covers, once its window shows there, to
// the one who started it (a descriptor named by VELOMIRE_OUTPUT_REPORT_FD):
// one line, once per start. Nothing without that variable, or for a companion.
void ReportCoveredOutput(const std::string& name);

}  // namespace layer

// What the saver (velomire) and the watcher (velomire-idle) agree on, said
// once for both: the options one gives the other, the usage lines of the
// watcher's options that both --help answers show, and the saver's report of
// the output it covers (its descriptor's variable and its words).
#pragma once
#include <string>

namespace common {

// The saver's options that belong to the watcher: the saver hands a command
// line that starts with one of them to velomire-idle as it stands.
extern const char kIdleOption[];          // "--idle SECONDS"
extern const char kIdleEnableOption[];    // "--idle-enable SECONDS"
extern const char kIdleDisableOption[];   // "--idle-disable"
extern const char kEveryOutputOption[];   // "--every-output"
bool IsWatcherOption(const std::string& arg);
// The watcher's options as both programs' --help list them.
extern const char kIdleUsageLines[];

// `--companion NAME`: the watcher starts a companion of the saver on the
// output NAME, an output of the display system the saver reported.
extern const char kCompanionOption[];

// The display systems a run draws on; the report names the saver's, so that
// the watcher follows the outputs of that one system (the saver's choice
// depends on its Wayland driver's module, which only the saver loads).
enum class DisplaySystem { X11, Wayland };
const char* NameOf(DisplaySystem system);  // "x11", "wayland"

// The saver's report: a descriptor, named by this variable, that the
// watcher gives it, on which the saver writes one line once its window
// shows: the display system's word, a space, the output's name.
extern const char kOutputReportVariable[];  // "VELOMIRE_OUTPUT_REPORT_FD"
std::string CoveredOutputLine(DisplaySystem system, const std::string& output);
// A line as the saver writes it (without its newline); false for any other.
bool ReadCoveredOutputLine(const std::string& line, DisplaySystem* system, std::string* output);

}  // namespace common

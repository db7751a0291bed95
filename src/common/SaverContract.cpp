// The words of the contract between the saver and the watcher
// (SaverContract.h).
#include "SaverContract.h"

namespace common {

const char kIdleOption[] = "--idle";
const char kIdleEnableOption[] = "--idle-enable";
const char kIdleDisableOption[] = "--idle-disable";
const char kEveryOutputOption[] = "--every-output";
const char kCompanionOption[] = "--companion";
const char kOutputReportVariable[] = "VELOMIRE_OUTPUT_REPORT_FD";

// Adjacent literals join into one string, so each line carries its own \n, the last one included.
const char kIdleUsageLines[] =
    "       velomire --every-output       the saver on every monitor at once (for the\n"
    "                                     lines of idle daemons: swayidle, xss-lock, ...)\n"
    "       velomire --idle SECONDS       start the saver each time the session has been\n"
    "                                     idle that long (the idle watcher)\n"
    "       velomire --idle-enable SECONDS\n"
    "                                     the same at every login, starting now\n"
    "         [--lock [--lock-grace SECONDS] [--locker COMMAND]]\n"
    "                                     and lock the session on the user's return\n"
    "       velomire --idle-disable       stop the watcher, and no more at login\n";

// Whole words are compared, so "--idle=60" is not taken for "--idle". The companion option is left
// out, as it is one the watcher gives to the saver.
bool IsWatcherOption(const std::string& arg) {
    return arg == kIdleOption || arg == kIdleEnableOption || arg == kIdleDisableOption || arg == kEveryOutputOption;
}

// Both the writer and the reader of the report take their words from here, so a changed word stays
// in step between them as long as both programs are built from the same source.
const char* NameOf(DisplaySystem system) { return system == DisplaySystem::Wayland ? "wayland" : "x11"; }

std::string CoveredOutputLine(DisplaySystem system, const std::string& output) {
    return std::string(NameOf(system)) + " " + output + "\n";
}

// Undoes CoveredOutputLine once the newline is off: "x11 DP 1" matches the word "x11 " and leaves
// "DP 1" as the output. A line of "x11 " alone has no name and is refused. Neither result is
// written unless the line matches.
bool ReadCoveredOutputLine(const std::string& line, DisplaySystem* system, std::string* output) {
    for (DisplaySystem s : {DisplaySystem::X11, DisplaySystem::Wayland}) {
        const std::string word = std::string(NameOf(s)) + " ";
        // An output's name may hold spaces (a RandR monitor's is any atom).
        if (line.size() <= word.size() || line.compare(0, word.size(), word) != 0) continue;
        *system = s;
        *output = line.substr(word.size());
        return true;
    }
    return false;
}

}  // namespace common

// Reads a daemon's command line. The daemons add options of their own and
// of their settings to every module; a module that exits on one of them is
// relaunched at once, over and over, so nothing here ever refuses: what is
// not understood becomes a warning.
#include "DaemonCommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace {

// "-name" and "--name" mean the same to the daemons.
std::string OptionName(const std::string& arg) {
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') return arg.substr(2);
    if (arg.size() > 1 && arg[0] == '-') return arg.substr(1);
    return std::string();
}

bool IsDaemonOption(const std::string& arg) {
    const std::string name = OptionName(arg);
    return name == "root" || name == "window-id";
}

bool IsIgnoredFlag(const std::string& name) {
    static const char* const kFlags[] = {"fps", "no-fps", "install", "window", "mono"};
    for (const char* flag : kFlags)
        if (name == flag) return true;
    return false;
}

bool IsIgnoredOptionWithValue(const std::string& name) { return name == "visual"; }

const unsigned long kLongestFrameDelayUs = 1000000;  // a frame a second at least

// -delay's value: whole microseconds, no sign.
bool ParseFrameDelay(const std::string& text, unsigned long* us) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *us = std::stoul(text);
    return true;
}

}  // namespace

bool ParseWindowId(const std::string& text, unsigned long* id) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;  // no sign, no blank
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits < '0' || (*digits > '9' && !hex)) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = strtoull(digits, &end, hex ? 16 : 10);
    if (errno != 0 || end == digits || *end != '\0' || value == 0 || value > 0xFFFFFFFFull)
        return false;
    *id = (unsigned long)value;
    return true;
}

DaemonLaunch ParseDaemonCommandLine(const std::vector<std::string>& args,
                                    const char* xscreensaverWindow) {
    DaemonLaunch launch;
    for (const std::string& arg : args)
        if (IsDaemonOption(arg)) launch.fromDaemon = true;
    if (!launch.fromDaemon) return launch;  // the program's own command line

    bool haveWindowId = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string name = OptionName(args[i]);
        if (name == "root") continue;
        if (name == "window-id") {
            if (i + 1 >= args.size()) {
                launch.warnings.push_back("-window-id needs a window id");
            } else if (ParseWindowId(args[++i], &launch.window)) {
                haveWindowId = true;
            } else {
                launch.warnings.push_back("ignoring window id \"" + args[i] + "\"");
            }
        } else if (name == "delay") {
            if (i + 1 >= args.size()) {
                launch.warnings.push_back("-delay needs a number of microseconds");
            } else if (!ParseFrameDelay(args[++i], &launch.frameDelayUs)) {
                launch.warnings.push_back("ignoring delay \"" + args[i] + "\"");
            } else if (launch.frameDelayUs > kLongestFrameDelayUs) {
                launch.warnings.push_back("delay " + args[i] + " is longer than a second: using one second");
                launch.frameDelayUs = kLongestFrameDelayUs;
            }
        } else if (IsIgnoredFlag(name)) {
        } else if (IsIgnoredOptionWithValue(name)) {
            if (i + 1 < args.size()) ++i;
        } else {
            launch.warnings.push_back("ignoring unknown option \"" + args[i] + "\"");
        }
    }
    if (haveWindowId) return launch;

    launch.window = 0;
    if (xscreensaverWindow != nullptr && *xscreensaverWindow != '\0' &&
        !ParseWindowId(xscreensaverWindow, &launch.window)) {
        launch.window = 0;
        launch.warnings.push_back(std::string("ignoring XSCREENSAVER_WINDOW=\"") + xscreensaverWindow +
                                  "\": drawing on the root window");
    }
    return launch;
}

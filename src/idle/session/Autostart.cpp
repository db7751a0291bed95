#include "session/Autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace idle {

namespace {

std::string ConfigHome() {
    const char* config = getenv("XDG_CONFIG_HOME");
    // The XDG rule: a relative value is ignored.
    if (config != nullptr && config[0] == '/') return config;
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
    return "";
}

// A path's bytes as UTF-8 with no control character but tab, newline and
// carriage return: what a desktop entry's value can carry (those three
// through its escapes).
bool WritableInEntry(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
            ++i;
            continue;
        }
        // A multi-byte character: its length from the first byte, then
        // continuation bytes only, the second's range narrowed where a
        // first byte would allow an overlong form, a surrogate or more
        // than U+10FFFF.
        const size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if (((unsigned char)text[i + k] & 0xc0) != 0x80) return false;
        const unsigned char second = (unsigned char)text[i + 1];
        if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second > 0x9f) || (c == 0xf0 && second < 0x90) ||
            (c == 0xf4 && second > 0x8f))
            return false;
        i += length;
    }
    return true;
}

// One argument of an Exec line: as it is when it holds only plain path
// characters, else in double quotes with ", `, $ and \ escaped by a
// backslash; % doubled (a field code otherwise).
std::string QuotedArgument(const std::string& arg) {
    bool plain = !arg.empty();
    for (char c : arg)
        if (!(isalnum((unsigned char)c) || strchr("/._+-", c) != nullptr)) plain = false;
    if (plain) return arg;
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A string value's own escapes, applied to the whole Exec value: a newline
// written as \n can add no line to the entry.
std::string EscapedValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::string AutostartEntryPath() {
    const std::string config = ConfigHome();
    return config.empty() ? "" : config + "/autostart/velomire-idle.desktop";
}

std::string AutostartEntry(const std::string& saverCommand, unsigned seconds, const std::vector<std::string>& more) {
    if (!WritableInEntry(saverCommand)) return "";
    std::string exec = QuotedArgument(saverCommand) + " --idle " + std::to_string(seconds);
    for (const std::string& arg : more) {
        if (!WritableInEntry(arg)) return "";
        exec += " " + QuotedArgument(arg);
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velomire idle watcher\n"
           "Comment=Starts the Velomire screen saver when the session has been idle\n"
           "Exec=" + EscapedValue(exec) + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutostartEntry(const std::string& saverCommand, unsigned seconds, std::string* why,
                         const std::vector<std::string>& more) {
    const std::string path = AutostartEntryPath();
    if (path.empty()) {
        *why = "neither XDG_CONFIG_HOME nor HOME names a folder";
        return false;
    }
    const std::string text = AutostartEntry(saverCommand, seconds, more);
    if (text.empty()) {
        *why = "cannot name " + saverCommand + (more.empty() ? "" : " or its options") +
               " in an autostart entry (a control character, or not UTF-8)";
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!MakeFolders(folder)) {
        *why = "cannot make " + folder + ": " + strerror(errno);
        return false;
    }
    std::string temporary = folder + "/.velomire-idle.desktop.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *why = "cannot write in " + folder + ": " + strerror(errno);
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size() && fchmod(fd, 0644) == 0 &&
                         fsync(fd) == 0;
    const int writeErrno = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        *why = "cannot write " + path + ": " + strerror(written ? errno : writeErrno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool RemoveAutostartEntry(bool* existed, std::string* why) {
    *existed = false;
    const std::string path = AutostartEntryPath();
    if (path.empty()) return true;
    if (unlink(path.c_str()) == 0) {
        *existed = true;
        return true;
    }
    if (errno == ENOENT) return true;
    *why = "cannot remove " + path + ": " + strerror(errno);
    return false;
}

}  // namespace idle

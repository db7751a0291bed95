/*
 * Installs and removes the desktop entry that starts the saver command with --idle and a number of
 * seconds when a session begins. Writing and removing both take the location from
 * AutostartEntryPath, so they meet at the same file while the environment is unchanged. The writer
 * makes the folders, fills a temporary file and renames it into place.
 */
#include "Autostart.h"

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

// One argument of an Exec line: quoted when it holds anything but plain
// path characters, with the desktop entry's escapes (quoting, then the
// string value's own backslash, and %% for a literal %).
std::string ExecArgument(const std::string& arg) {
    // An empty argument is quoted too, since unquoted it would vanish from the line.
    bool plain = !arg.empty();
    for (char c : arg)
        if (!(isalnum((unsigned char)c) || strchr("/._+-", c) != nullptr)) plain = false;
    if (plain) return arg;
    std::string quoted = "\"";
    for (char c : arg) {
        // A reader unescapes twice, first the string value and then the quoting, so a$b is written
        // a\\$b and one backslash becomes four.
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

bool MakeFolders(const std::string& path) {
    // Makes each prefix in turn: /a/b gives /a, then the whole path once no slash is left. Folders
    // that exist count as made; on failure errno is left for the caller.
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

std::string AutostartEntry(const std::string& saverCommand, unsigned seconds) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velomire idle watcher\n"
           "Comment=Starts the Velomire screen saver when the session has been idle\n"
           "Exec=" + ExecArgument(saverCommand) + " --idle " + std::to_string(seconds) + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutostartEntry(const std::string& saverCommand, unsigned seconds, std::string* why) {
    const std::string path = AutostartEntryPath();
    if (path.empty()) {
        *why = "neither XDG_CONFIG_HOME nor HOME names a folder";
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!MakeFolders(folder)) {
        *why = "cannot make " + folder + ": " + strerror(errno);
        return false;
    }
    // In the target's own folder, so the rename stays on one file system and replaces an old entry
    // in one step.
    std::string temporary = folder + "/.velomire-idle.desktop.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *why = "cannot write in " + folder + ": " + strerror(errno);
        return false;
    }
    const std::string text = AutostartEntry(saverCommand, seconds);
    // mkstemp gives access to the owner alone, hence the fchmod; fsync comes before the rename
    // exposes the text.
    const bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size() && fchmod(fd, 0644) == 0 &&
                         fsync(fd) == 0;
    // Kept because close can change errno.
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
    // An entry already gone is success, with *existed left false.
    if (errno == ENOENT) return true;
    *why = "cannot remove " + path + ": " + strerror(errno);
    return false;
}

}  // namespace idle

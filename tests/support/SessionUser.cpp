/*
 * Picks the account a test session runs under and prepares its folders, both depending on whether
 * the process is root. As root, command lines get a setpriv prefix and the folders are handed to
 * kUser by chown; otherwise both stay with the calling user. The two folder makers let mkdtemp
 * choose a unique name under /tmp, then set the mode and owner. ReadWholeFile stands apart and
 * needs none of this.
 */
#include "SessionUser.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

const char kUser[] = "nobody";
const char kGroup[] = "nogroup";

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

std::vector<std::string> AsSessionUser(const std::vector<std::string>& argv) {
    if (!RunningAsRoot()) return argv;
    // setpriv changes the ids and then execs the rest in the same process, so {"sway", "-d"}
    // becomes setpriv --reuid=nobody --regid=nogroup --clear-groups sway -d. Clearing the groups
    // drops root's supplementary ones.
    std::vector<std::string> full = {"setpriv", std::string("--reuid=") + kUser,
                                     std::string("--regid=") + kGroup, "--clear-groups"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

bool MakeSessionFolders(const char* prefix, std::string* dir, std::string* runtime, std::string* why) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        *why = "cannot make a temporary folder";
        return false;
    }
    *dir = pattern;
    // mkdtemp makes the folder with mode 0700; without this, kUser could not pass through root's
    // folder to reach "run".
    chmod(dir->c_str(), 0755);
    *runtime = *dir + "/run";
    mkdir(runtime->c_str(), 0700);
    if (RunningAsRoot()) {
        const passwd* user = getpwnam(kUser);
        if (user == nullptr || chown(runtime->c_str(), user->pw_uid, user->pw_gid) != 0) {
            *why = std::string("cannot give the runtime folder to ") + kUser;
            return false;
        }
    }
    return true;
}

std::string MakeUserFolder(const char* prefix) {
    std::string dir = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(&dir[0]) == nullptr) return "";
    chmod(dir.c_str(), 0700);
    if (RunningAsRoot()) {
        const passwd* user = getpwnam(kUser);
        if (user == nullptr || chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0) return "";
    }
    return dir;
}

// NOTE: plain reads: a /proc file of a process that ends while it is read
// fails with ESRCH, which libstdc++ 14's file streams throw; here such a file
// reads as what was read before.
std::string ReadWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buffer[65536];
    ssize_t n;
    // An interrupted read returns -1 and is retried; the inner test keeps that -1 from being
    // appended as a huge length.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, (size_t)n);
    close(fd);
    return text;
}

#include "Programs.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace idle {

namespace {

std::string OwnFolder() {
    const std::string own = WatcherProgram();
    const size_t slash = own.rfind('/');
    return slash == std::string::npos ? "" : own.substr(0, slash);
}

std::string Beside(const char* name) {
    const std::string folder = OwnFolder();
    if (folder.empty()) return "";
    const std::string path = folder + "/" + name;
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

// NOTE: installed paths are taken relative to the watcher's own file, not
// compiled in whole: the package installs under another prefix than the
// build was configured with.
std::string Installed(const std::string& relative) {
    std::vector<std::string> parts;
    const std::string path = OwnFolder() + "/" + relative;
    size_t start = 1;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string normal;
    for (const std::string& part : parts) normal += "/" + part;
    return normal;
}

}  // namespace

std::string WatcherProgram() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    return std::string(path, (size_t)n);
}

std::string SaverProgram() {
    const std::string beside = Beside("velomire");
    return beside.empty() ? Installed(VELOMIRE_SAVER_FROM_WATCHER) : beside;
}

std::string SaverCommand() {
    const std::string beside = Beside("velomire");
    return beside.empty() ? Installed(VELOMIRE_COMMAND_FROM_WATCHER) : beside;
}

}  // namespace idle

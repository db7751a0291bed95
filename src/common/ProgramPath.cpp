// The program's own path from /proc, and the two places of its installation's
// files (see ProgramPath.h).
#include "ProgramPath.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace common {

namespace {

// "/a/b/../c/./d" -> "/a/c/d". NOTE: taken by the letters, which is right
// here: the folder it starts from is the kernel's, with no link in it.
std::string Plain(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        // The last part has no slash after it, so the path's end stands in for one; start then
        // becomes size + 1, which ends the loop.
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            // At the root there is nothing to drop, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string plain;
    for (const std::string& part : parts) plain += "/" + part;
    return plain.empty() ? "/" : plain;
}

}  // namespace

std::string ProgramPath(const std::string& exeLink) {
    char target[PATH_MAX];
    const ssize_t n = readlink(exeLink.c_str(), target, sizeof target);
    // readlink adds no terminator and does not report a cut, so a result that fills the whole
    // buffer may be incomplete and is refused like a failure.
    if (n <= 0 || (size_t)n >= sizeof target) return "";
    std::string path(target, (size_t)n);
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string ProgramFolder() {
    const std::string program = ProgramPath();
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash);
}

Places PlacesFrom(const std::string& folder, const std::string& name, const std::string& installed) {
    Places places;
    if (!folder.empty()) places.beside = folder + "/" + name;
    // With folder "/usr/bin", an installed path of "../lib/x" becomes "/usr/lib/x"; an absolute
    // one is taken as it is, even when the folder is unknown.
    if (!installed.empty() && installed[0] == '/') places.installed = installed;
    else if (!folder.empty()) places.installed = Plain(folder + "/" + installed);
    return places;
}

Places PlacesOf(const std::string& name, const std::string& installed) {
    return PlacesFrom(ProgramFolder(), name, installed);
}

std::string BesideElseInstalled(const std::string& name, const std::string& installed, int mode) {
    const Places places = PlacesOf(name, installed);
    // Only the place beside the program is checked. The installed path is returned untested and
    // may be "", so the caller still has to deal with a file that is not there.
    if (!places.beside.empty() && access(places.beside.c_str(), mode) == 0) return places.beside;
    return places.installed;
}

}  // namespace common

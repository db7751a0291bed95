// The file a program runs, and where it finds the other files of its
// installation: beside itself in a build tree, else where the install rules
// put them, relative to its own folder.
#pragma once
#include <string>

namespace common {

// The file the process behind an exe link of /proc runs (this one's by
// default), as the kernel resolved it: the file it was started from, whose
// name the process carries (ps, pkill). A file an upgrade has replaced keeps
// its path, without the kernel's " (deleted)". "" when it cannot be read.
std::string ProgramPath(const std::string& exeLink = "/proc/self/exe");
// The folder of this program's file; "" when it is unknown.
std::string ProgramFolder();

// The places a file of the installation may be: beside this program (a
// build tree keeps its files together) and where the install rules put it.
struct Places {
    std::string beside;     // "" when this program's folder is unknown
    std::string installed;  // "" when it is relative and the folder is unknown
};
// `installed` is absolute, or relative to the program's folder (the package
// installs under another prefix than the build was configured with).
Places PlacesOf(const std::string& name, const std::string& installed);
// The same for a program in `folder`, for the rules' own sake.
Places PlacesFrom(const std::string& folder, const std::string& name, const std::string& installed);
// The file beside this program where it is there with the access `mode`
// (access(2): X_OK, F_OK), else the installed one.
std::string BesideElseInstalled(const std::string& name, const std::string& installed, int mode);

}  // namespace common

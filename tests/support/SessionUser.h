// The unprivileged user a headless desktop session of the tests runs as when
// the tests run as root (sway and mutter refuse root), and the throw-away
// folders such a session lives in.
#pragma once
#include <string>
#include <vector>

bool RunningAsRoot();

// argv, run as the session's user when the tests run as root. A program of
// the build tree must be staged first (StagedFiles.h).
std::vector<std::string> AsSessionUser(const std::vector<std::string>& argv);

// A fresh folder /tmp/PREFIX-XXXXXX that the session's user may read, and in
// it "run", the user's own: its XDG_RUNTIME_DIR and HOME. False with why.
bool MakeSessionFolders(const char* prefix, std::string* dir, std::string* runtime, std::string* why);

// A fresh folder /tmp/PREFIX-XXXXXX of the session's user's own (mode 0700);
// empty when it cannot be made.
std::string MakeUserFolder(const char* prefix);

// A whole file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

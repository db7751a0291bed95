// Mesa's shader cache folder where the user's own cannot be written: the
// user's runtime folder when it is private to them, else the user's own
// private folder in /tmp. Never a folder another user could read or fill.
#include "ShaderCacheFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace launcher {

namespace {

bool IsSet(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && *value != '\0';
}

// Mesa makes its folders (and any missing parent) itself: they can be had
// where the nearest existing folder on the path can be written.
bool CanBeMadeAndWritten(std::string path) {
    while (!path.empty()) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return false;
        path.resize(slash);
    }
    return false;
}

// Mesa reads XDG_CACHE_HOME, else the passwd entry's home (not HOME).
std::string MesasDefaultFolder() {
    if (IsSet("XDG_CACHE_HOME")) return getenv("XDG_CACHE_HOME");
    const passwd* pw = getpwuid(getuid());
    if (pw == nullptr || pw->pw_dir == nullptr || *pw->pw_dir == '\0') return "";
    return std::string(pw->pw_dir) + "/.cache";
}

bool IsOwnPrivateFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

ShaderCacheFacts ReadFacts() {
    ShaderCacheFacts facts;
    facts.userChose = IsSet("MESA_SHADER_CACHE_DIR") || IsSet("MESA_GLSL_CACHE_DIR");
    const std::string folder = MesasDefaultFolder();
    facts.defaultWritable = !folder.empty() && CanBeMadeAndWritten(folder);
    if (IsSet("XDG_RUNTIME_DIR")) facts.runtimeDir = getenv("XDG_RUNTIME_DIR");
    facts.runtimeDirPrivate = IsOwnPrivateFolder(facts.runtimeDir);
    return facts;
}

}  // namespace

ShaderCacheChoice ChooseShaderCache(const ShaderCacheFacts& facts) {
    if (facts.userChose || facts.defaultWritable) return ShaderCacheChoice::LeaveToMesa;
    if (!facts.runtimeDir.empty() && facts.runtimeDirPrivate) return ShaderCacheChoice::UnderRuntimeDir;
    return ShaderCacheChoice::PrivateTemporary;
}

void GiveMesaAWritableShaderCache() {
    const ShaderCacheFacts facts = ReadFacts();
    const ShaderCacheChoice choice = ChooseShaderCache(facts);
    if (choice == ShaderCacheChoice::LeaveToMesa) return;
    std::string folder;
    if (choice == ShaderCacheChoice::UnderRuntimeDir) {
        // Inside a folder only the user can enter, a fixed name is safe, and
        // the next start finds its shaders there.
        folder = facts.runtimeDir + "/velomire-shader-cache";
        if (mkdir(folder.c_str(), 0700) != 0 && !IsOwnPrivateFolder(folder)) folder.clear();
    }
    if (folder.empty()) {
        // One folder of the user's own for every start (a folder per start
        // would pile up in /tmp); where another user made that name first,
        // Mesa goes without a cache rather than into a folder not ours.
        folder = "/tmp/velomire-shader-cache-" + std::to_string(getuid());
        mkdir(folder.c_str(), 0700);
        if (!IsOwnPrivateFolder(folder)) return;
    }
    setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
}

}  // namespace launcher

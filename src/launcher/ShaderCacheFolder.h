// Where Mesa keeps its compiled shaders when the user's own cache folder
// cannot be written (a daemon's user, a read-only home): a private folder of
// the user's own, so that a start does not compile every shader again.
#pragma once
#include <string>

namespace launcher {

// What the run knows about the folders Mesa may use.
struct ShaderCacheFacts {
    bool userChose = false;          // MESA_SHADER_CACHE_DIR (or the older MESA_GLSL_CACHE_DIR) is set
    bool defaultWritable = false;    // XDG_CACHE_HOME, else the passwd entry's ~/.cache, can be made and written
    std::string runtimeDir;          // XDG_RUNTIME_DIR, empty when unset
    bool runtimeDirPrivate = false;  // it is the user's own folder, closed to everyone else
};

enum class ShaderCacheChoice { LeaveToMesa, UnderRuntimeDir, PrivateTemporary };

ShaderCacheChoice ChooseShaderCache(const ShaderCacheFacts& facts);

// Sets MESA_SHADER_CACHE_DIR when the choice is not Mesa's own; the
// companions and fresh starts this run execs inherit it. Before any GL
// driver loads.
void GiveMesaAWritableShaderCache();

}  // namespace launcher

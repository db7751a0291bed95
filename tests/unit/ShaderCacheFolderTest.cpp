// Where Mesa's shader cache goes when the user's own folder cannot be
// written: a private folder, never a shared one, and never over the user's
// own choice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ShaderCacheFolder.h"

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/shader-cache-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
};

void SetOrUnset(const char* name, const std::string& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

// Root may write anywhere, so a folder that cannot be had is one whose path
// runs through a file.
constexpr const char* kNoFolder = "/dev/null/cache";

struct Case {
    const char* what;
    const char* userChoice;  // MESA_SHADER_CACHE_DIR, "" when unset
    bool cacheHomeWritable;
    mode_t runtimeMode;  // 0: no XDG_RUNTIME_DIR
    const char* expected;  // "user", "mesa", "runtime", "temporary"
};

TEST(ShaderCacheFolder, PrivateFolderOnlyWhereMesasOwnCannotBeWritten) {
    const Case cases[] = {
        {"writable cache home", "", true, 0700, "mesa"},
        {"the user's own choice", "/somewhere/else", false, 0700, "user"},
        {"private runtime folder", "", false, 0700, "runtime"},
        {"runtime folder others can enter", "", false, 0755, "temporary"},
        {"runtime folder others can write", "", false, 0777, "temporary"},
        {"no runtime folder", "", false, 0, "temporary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const std::string runtime = scratch.path + "/run";
        if (c.runtimeMode != 0) {
            ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
            ASSERT_EQ(chmod(runtime.c_str(), c.runtimeMode), 0);
        }
        SetOrUnset("MESA_SHADER_CACHE_DIR", c.userChoice);
        unsetenv("MESA_GLSL_CACHE_DIR");
        SetOrUnset("XDG_CACHE_HOME", c.cacheHomeWritable ? scratch.path + "/cache" : kNoFolder);
        SetOrUnset("XDG_RUNTIME_DIR", c.runtimeMode != 0 ? runtime : "");

        launcher::GiveMesaAWritableShaderCache();

        const char* set = getenv("MESA_SHADER_CACHE_DIR");
        const std::string expected = c.expected;
        if (expected == "mesa") {
            EXPECT_EQ(set, nullptr);
            continue;
        }
        ASSERT_NE(set, nullptr);
        const std::string folder = set;
        if (expected == "user") {
            EXPECT_EQ(folder, c.userChoice);
            continue;
        }
        if (expected == "runtime")
            EXPECT_EQ(folder, runtime + "/velomire-shader-cache");
        else
            EXPECT_EQ(folder.rfind("/tmp/velomire-shader-cache-", 0), 0u) << folder;
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
        EXPECT_EQ(st.st_uid, getuid());
        if (expected == "temporary") rmdir(folder.c_str());
    }
}

// Without a private runtime folder, every start gets the same folder: the
// shaders of one start serve the next, and no folder piles up per start.
TEST(ShaderCacheFolder, EveryStartWithoutARuntimeFolderFindsTheSameFolder) {
    unsetenv("MESA_SHADER_CACHE_DIR");
    unsetenv("MESA_GLSL_CACHE_DIR");
    setenv("XDG_CACHE_HOME", kNoFolder, 1);
    unsetenv("XDG_RUNTIME_DIR");
    std::string folders[2];
    for (std::string& folder : folders) {
        unsetenv("MESA_SHADER_CACHE_DIR");
        launcher::GiveMesaAWritableShaderCache();
        const char* set = getenv("MESA_SHADER_CACHE_DIR");
        ASSERT_NE(set, nullptr);
        folder = set;
    }
    EXPECT_EQ(folders[0], folders[1]);
    rmdir(folders[0].c_str());
}

// A cache folder in the runtime folder that others may write is not used.
TEST(ShaderCacheFolder, ForeignFolderInTheRuntimeFolderIsNotUsed) {
    Scratch scratch;
    const std::string runtime = scratch.path + "/run", planted = runtime + "/velomire-shader-cache";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
    unsetenv("MESA_SHADER_CACHE_DIR");
    unsetenv("MESA_GLSL_CACHE_DIR");
    setenv("XDG_CACHE_HOME", kNoFolder, 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    launcher::GiveMesaAWritableShaderCache();
    const char* set = getenv("MESA_SHADER_CACHE_DIR");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(std::string(set).rfind("/tmp/velomire-shader-cache-", 0), 0u) << set;
    rmdir(set);
}

}  // namespace

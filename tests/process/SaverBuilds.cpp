#include "SaverBuilds.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Patience.h"

namespace {

SaverBuild g_native;
SaverBuild g_wine;
std::string g_winePrefix;
std::string g_wineServer;

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Whether this machine can start the given Wine loader at all (32-bit code
// cannot run on every kernel).
bool LoaderRuns(const std::string& loader) {
    return FileExists(loader) && RunToEnd({loader, "--version"}, {}, 20000) == 0;
}

void SetUpWine(const std::string& display) {
    g_wine.name = "wine";
    g_wine.suffix = ".scr";
    const char* demanded = getenv("VELOMIRE_WINE_BUILD");
    g_wine.required = demanded != nullptr && std::string(demanded) == "win32";
    const char* win32Dir = getenv("VELOMIRE_WIN32_DIR");
    const std::string win32 = win32Dir != nullptr ? win32Dir : VELOMIRE_WIN32_DIR;
    std::string loader;
    if (FileExists(win32 + "/Velomire.scr") && LoaderRuns("/usr/lib/wine/wine")) {
        loader = "/usr/lib/wine/wine";
        g_wine.dir = win32;
        g_wineServer = "/usr/lib/wine/wineserver32";
    } else if (!g_wine.required && FileExists(VELOMIRE_WIN64_DIR "/Velomire.scr") &&
               LoaderRuns("/usr/lib/wine/wine64")) {
        loader = "/usr/lib/wine/wine64";
        g_wine.dir = VELOMIRE_WIN64_DIR;
        g_wineServer = "/usr/lib/wine/wineserver64";
    } else {
        g_wine.available = g_wine.required
                               ? "the 32-bit Wine does not run here, or " + win32 + "/Velomire.scr is missing"
                               : "no Wine loader that runs here, or the Windows builds are missing";
        return;
    }
    if (!FileExists(g_wineServer)) g_wineServer = "/usr/lib/wine/wineserver";
    char dir[] = "/tmp/velomire-wine-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        g_wine.available = "cannot make a Wine prefix";
        return;
    }
    g_winePrefix = dir;
    g_wine.launcher = {loader};
    g_wine.env = {{"WINEPREFIX", g_winePrefix},
                  {"WINEDEBUG", "-all"},
                  {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                  {"DISPLAY", display}};
    if (RunToEnd({loader, "wineboot", "-i"}, g_wine.env, Patient(180000)) != 0) {
        g_wine.available = "wineboot failed";
        return;
    }
    // Without a window manager Wine waits for one whenever a managed window
    // goes; unmanaged windows end the saver without that delay.
    RunToEnd({loader, "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t",
              "REG_SZ", "/d", "N", "/f"},
             g_wine.env, Patient(60000));
    // Keep one server for the whole run so that each start is quick.
    RunToEnd({g_wineServer, "-p"}, g_wine.env, Patient(10000));
}

}  // namespace

std::vector<std::string> SaverBuild::command(const std::string& program,
                                             const std::vector<std::string>& args) const {
    std::vector<std::string> cmd = launcher;
    cmd.push_back(programPath(program));
    cmd.insert(cmd.end(), args.begin(), args.end());
    return cmd;
}

void SetUpSaverBuilds(const std::string& display) {
    g_native.name = "native";
    g_native.dir = VELOMIRE_NATIVE_DIR;
    g_native.env = {{"DISPLAY", display}};
    if (!FileExists(g_native.programPath("velomire"))) g_native.available = "native build missing";
    SetUpWine(display);
}

void TearDownSaverBuilds() {
    if (!g_winePrefix.empty()) {
        RunToEnd({g_wineServer, "-k"}, g_wine.env, Patient(20000));
        RunToEnd({"rm", "-rf", g_winePrefix}, {}, 60000);
    }
}

const SaverBuild& GetSaverBuild(const std::string& name) { return name == "wine" ? g_wine : g_native; }

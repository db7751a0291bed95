#include "SaverBuilds.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "ChildProcess.h"
#include "Patience.h"

namespace {

SaverBuild g_native;
SaverBuild g_wine;
std::string g_winePrefix;

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The processes whose environment names this Wine prefix.
std::vector<pid_t> ProcessesOfPrefix(const std::string& prefix) {
    std::vector<pid_t> found;
    const std::string wanted = "WINEPREFIX=" + prefix;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0 || pid == getpid()) continue;
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        while (at < env.size()) {
            const size_t end = std::min(env.find('\0', at), env.size());
            if (env.compare(at, end - at, wanted) == 0) {
                found.push_back(pid);
                break;
            }
            at = end + 1;
        }
    }
    closedir(proc);
    return found;
}

// Ends every process of a prefix that outlived its server. Wine's services
// and desktop processes can survive a server that was told to end; left
// alone they would later open windows on whatever X server takes over their
// display number.
void EndProcessesOfPrefix(const std::string& prefix) {
    for (int round = 0; round < 50; ++round) {
        const std::vector<pid_t> left = ProcessesOfPrefix(prefix);
        if (left.empty()) return;
        for (pid_t pid : left) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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
    } else if (!g_wine.required && FileExists(VELOMIRE_WIN64_DIR "/Velomire.scr") &&
               LoaderRuns("/usr/lib/wine/wine64")) {
        loader = "/usr/lib/wine/wine64";
        g_wine.dir = VELOMIRE_WIN64_DIR;
    } else {
        g_wine.available = g_wine.required
                               ? "the 32-bit Wine does not run here, or " + win32 + "/Velomire.scr is missing"
                               : "no Wine loader that runs here, or the Windows builds are missing";
        return;
    }
    // The server must match the prefix, which is 64-bit wherever the 64-bit
    // Wine is installed, whichever loader made it: Wine's own wrapper picks
    // that server, as the loaders do when they start one.
    g_wine.server = "/usr/lib/wine/wineserver";
    g_wine.launcher = {loader};
    std::string why;
    g_winePrefix = MakeWinePrefix(g_wine, display, {}, &g_wine.env, &why);
    if (g_winePrefix.empty()) g_wine.available = why;
    // "wine-10.0 (Debian 10.0~repack-6)": some checks depend on what this
    // Wine can show.
    std::string version;
    RunToEnd({loader, "--version"}, {}, 20000, &version);
    if (version.compare(0, 5, "wine-") == 0) g_wine.wineMajor = atoi(version.c_str() + 5);
}

}  // namespace

std::string MakeWinePrefix(const SaverBuild& wine, const std::string& display,
                           const std::vector<RegistryValue>& values,
                           std::map<std::string, std::string>* env, std::string* why,
                           const std::map<std::string, std::string>* copyOf) {
    char dir[] = "/tmp/velomire-wine-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        *why = "cannot make a Wine prefix";
        return "";
    }
    *env = {{"WINEPREFIX", dir},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"DISPLAY", display}};
    const std::string& loader = wine.launcher.front();
    if (copyOf != nullptr) {
        // A copy of a prepared prefix costs seconds where wineboot costs
        // minutes (in an emulated PC). Its server ends first, saving the
        // registry (SIGTERM), and starts again for the tests that use it.
        RunToEnd({wine.server, "-k15"}, *copyOf, Patient(20000));
        RunToEnd({wine.server, "-w"}, *copyOf, Patient(60000));
        EndProcessesOfPrefix(copyOf->at("WINEPREFIX"));
        std::string copyOutput;
        const int copied =
            RunToEnd({"cp", "-a", copyOf->at("WINEPREFIX") + "/.", dir}, {}, Patient(120000), &copyOutput);
        RunToEnd({wine.server, "-p"}, *copyOf, Patient(10000));
        if (copied != 0) {
            *why = "cannot copy the Wine prefix " + copyOf->at("WINEPREFIX") + ": " + copyOutput;
            RunToEnd({"rm", "-rf", dir}, {}, 60000);
            return "";
        }
    } else if (RunToEnd({loader, "wineboot", "-i"}, *env, Patient(180000)) != 0) {
        *why = "wineboot failed";
        RunToEnd({"rm", "-rf", dir}, {}, 60000);
        return "";
    }
    // Without a window manager Wine waits for one whenever a managed window
    // goes; unmanaged windows end the saver without that delay.
    std::vector<RegistryValue> all = {{"HKCU\\Software\\Wine\\X11 Driver", "Managed", "REG_SZ", "N"}};
    all.insert(all.end(), values.begin(), values.end());
    for (const RegistryValue& v : all) {
        if (RunToEnd({loader, "reg", "add", v.key, "/v", v.name, "/t", v.type, "/d", v.data, "/f"}, *env,
                     Patient(60000)) != 0) {
            *why = "reg add " + v.key + " " + v.name + " failed";
            RemoveWinePrefix(wine, *env);
            return "";
        }
    }
    // Settings that Wine reads once per session take effect from a new one;
    // then one server for the whole run, so that each start is quick.
    if (!values.empty()) RunToEnd({wine.server, "-k"}, *env, Patient(20000));
    RunToEnd({wine.server, "-p"}, *env, Patient(10000));
    return dir;
}

void RemoveWinePrefix(const SaverBuild& wine, const std::map<std::string, std::string>& env) {
    RunToEnd({wine.server, "-k"}, env, Patient(20000));
    RunToEnd({wine.server, "-w"}, env, Patient(20000));
    EndProcessesOfPrefix(env.at("WINEPREFIX"));
    RunToEnd({"rm", "-rf", env.at("WINEPREFIX")}, {}, 60000);
}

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
    if (!g_winePrefix.empty()) RemoveWinePrefix(g_wine, g_wine.env);
}

const SaverBuild& GetSaverBuild(std::string_view name) { return name == "wine" ? g_wine : g_native; }

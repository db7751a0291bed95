// The builds that the process-level tests drive with one table of cases: the
// native X11 program, and the Windows program under Wine on the same private
// X server. Wine runs the 32-bit product where this machine can execute
// 32-bit code, else the test-only 64-bit build of the same sources.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SaverBuild {
    std::string name;                     // "native" or "wine"
    std::vector<std::string> launcher;    // prepended to the program's command line
    std::map<std::string, std::string> env;
    std::string server;                   // Wine's server program, for Wine builds
    int wineMajor = 0;                    // Wine's major version, for Wine builds
    std::string dir;                      // where the programs are
    std::string suffix;                   // ".scr" under Wine
    std::string available;                // empty when usable, else why not
    bool required = false;                // its absence fails the tests instead of skipping them

    std::vector<std::string> command(const std::string& program,
                                     const std::vector<std::string>& args) const;
    std::string programPath(const std::string& program) const { return dir + "/" + program + suffix; }
};

// Set up once per test program: the private X server and, if Wine can run
// here, a throw-away Wine prefix. VELOMIRE_WINE_BUILD=win32 demands the
// 32-bit product (from VELOMIRE_WIN32_DIR when set) and fails without it.
void SetUpSaverBuilds(const std::string& display);
void TearDownSaverBuilds();
// Builds live for the whole test program, so the reference never dangles.
const SaverBuild& GetSaverBuild(std::string_view name);

// A throw-away Wine prefix of its own for the given Wine build on display,
// with these registry values set before any program runs there: made by
// wineboot, or copied from the prefix of the environment copyOf. Returns the
// prefix (its environment in env), or "" and why not.
struct RegistryValue {
    std::string key, name, type, data;
};
std::string MakeWinePrefix(const SaverBuild& wine, const std::string& display,
                           const std::vector<RegistryValue>& values,
                           std::map<std::string, std::string>* env, std::string* why,
                           const std::map<std::string, std::string>* copyOf = nullptr);
void RemoveWinePrefix(const SaverBuild& wine, const std::map<std::string, std::string>& env);

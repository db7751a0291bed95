/*
 * Observes the module from outside, through /proc and through screen grabs, and gives each test
 * case its own X server. The waiting functions poll ModuleProcesses, which needs g_module to be
 * set before the first case runs. SceneFills polls in the same way: it grabs the screen, reduces a
 * rectangle to a few figures with Measure and repeats until they pass or the attempts run out.
 * DaemonCase owns the server and the probe that these checks use.
 */
#include "DaemonSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

std::string g_work;
std::string g_deb;
std::string g_module;
std::string g_prepareError;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// setpriv runs whatever follows its options, so the command goes after the prefix unchanged. It
// drops root's supplementary groups as well as its user and group.
std::vector<std::string> AsDaemonUser(std::vector<std::string> argv) {
    if (getuid() != 0) return argv;
    std::vector<std::string> prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    prefix.insert(prefix.end(), argv.begin(), argv.end());
    return prefix;
}

std::set<pid_t> ModuleProcesses() {
    std::set<pid_t> pids;
    struct stat module;
    // The set is also empty when the module file or /proc cannot be read.
    if (stat(g_module.c_str(), &module) != 0) return pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = (pid_t)atoi(entry->d_name);
        // Entries such as "self" or "meminfo" are not processes; atoi turns them into 0.
        if (pid <= 0) continue;
        // The file itself, not its name: a daemon may see it under another
        // path (a mount namespace of its own).
        struct stat exe;
        const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
        if (stat(link.c_str(), &exe) != 0) continue;  // another user's process we may not see, or a zombie
        if (exe.st_dev == module.st_dev && exe.st_ino == module.st_ino) pids.insert(pid);
    }
    closedir(proc);
    return pids;
}

// With several processes the lowest pid is returned, as the set is sorted. On a timeout *pid is
// left untouched.
bool WaitForModule(int timeoutMs, pid_t* pid) {
    const auto start = Clock::now();
    while (ElapsedMs(start) < timeoutMs) {
        const std::set<pid_t> pids = ModuleProcesses();
        if (!pids.empty()) {
            *pid = *pids.begin();
            return true;
        }
        Pause(20);
    }
    return false;
}

// Gathers samples taken about 20 ms apart, so a module restarted under a new pid leaves both pids
// in the result.
std::set<pid_t> ModuleProcessesDuring(int ms) {
    std::set<pid_t> seen;
    const auto start = Clock::now();
    while (ElapsedMs(start) < ms) {
        for (pid_t p : ModuleProcesses()) seen.insert(p);
        Pause(20);
    }
    return seen;
}

bool WaitForNoModule(int timeoutMs) {
    const auto start = Clock::now();
    while (ElapsedMs(start) < timeoutMs) {
        if (ModuleProcesses().empty()) return true;
        Pause(20);
    }
    return false;
}

// Entries in environ end with a NUL, hence the delimiter. Including "=" in the comparison keeps
// HOME from matching HOMEDIR=/x.
std::string EnvironmentOf(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
    return "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads after the label's first occurrence; atoi skips the blanks, so "Width: 800" with the label
// "Width:" gives 800. A label with no number after it gives 0, not -1.
int FieldOf(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    return at == std::string::npos ? -1 : atoi(report.c_str() + at + label.size());
}

namespace {

// What the scene looks like inside a rectangle of the screen.
struct Scene {
    size_t blue = 0;      // pixels of the rings and the planet after the first frame
    double centreX = 0;   // of the blue pixels, as a fraction of the rectangle's width
    double centreY = 0;
    double spanX = 0;     // the blue pixels' extent, as a fraction of the width
};

// Positions are counted from the rectangle's corner. The part beyond the image's right or bottom
// edge is skipped, yet the fractions still refer to the full width and height. x0 and y0 must not
// be negative.
Scene Measure(const ScreenImage& image, int x0, int y0, int width, int height) {
    Scene scene;
    double sumX = 0, sumY = 0;
    // Reversed extremes, so that the first blue pixel sets both.
    int minX = width, maxX = -1;
    for (int y = y0; y < y0 + height && y < image.height; ++y)
        for (int x = x0; x < x0 + width && x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            // Blue must reach 48 and lead each other channel by at least 24: (40, 60, 90) counts,
            // while (40, 70, 90) does not, as 90 is below 94.
            if (p[2] < 48 || p[2] < p[0] + 24 || p[2] < p[1] + 24) continue;
            ++scene.blue;
            sumX += x - x0;
            sumY += y - y0;
            minX = std::min(minX, x - x0);
            maxX = std::max(maxX, x - x0);
        }
    // Without blue pixels there is nothing to divide by; the zeros stay and fail the checks in
    // SceneFills.
    if (scene.blue > 0) {
        scene.centreX = sumX / (double)scene.blue / width;
        scene.centreY = sumY / (double)scene.blue / height;
        // The + 1 counts both end columns: blue from column 0 to 511 of 1024 gives 0.5.
        scene.spanX = (double)(maxX - minX + 1) / width;
    }
    return scene;
}

std::string Describe(const Scene& s) {
    std::ostringstream out;
    out << s.blue << " blue pixels, centre at " << s.centreX * 100 << "% x " << s.centreY * 100
        << "%, " << s.spanX * 100 << "% of the width";
    return out.str();
}

}  // namespace

bool SceneFills(XProbe& probe, int x, int y, int width, int height, std::string* why,
                bool centred_in_view) {
    Scene scene;
    for (int attempt = 0; attempt < 40; ++attempt) {  // the first frames
        scene = Measure(probe.grab(), x, y, width, height);
        const bool centred = !centred_in_view || (scene.centreX >= 0.45 && scene.centreX <= 0.55 &&
                                                  scene.centreY >= 0.35 && scene.centreY <= 0.65);
        // More than a fiftieth of the area must be blue, for 1024x768 over 15728 pixels, and the
        // blue must span half the width. The cast comes first so that the product is computed as
        // size_t.
        if (scene.blue > (size_t)width * height / 50 && centred && scene.spanX >= 0.5) return true;
        Pause(100);
    }
    *why = Describe(scene);
    return false;
}

// A failed ASSERT only leaves this function, so a derived SetUp has to check HasFatalFailure
// before it uses the server or the probe.
void DaemonCase::SetUp() {
    ASSERT_TRUE(g_prepareError.empty()) << g_prepareError;
    m_xvfb = std::make_unique<PrivateXvfb>("1024x768x24");
    ASSERT_TRUE(m_xvfb->ok());
    m_probe = std::make_unique<XProbe>(m_xvfb->display());
    ASSERT_TRUE(m_probe->ok());
}

void DaemonCase::ResizeScreen(int width, int height) {
    // xrandr complains that the output no longer fits; the screen changes all the same.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    RunToEnd({"xrandr", "--fb", size}, Env(), 10000);
    std::string root;
    RunToEnd({"xwininfo", "-root"}, Env(), 10000, &root);
    // xwininfo opens a new connection, so its report shows the size now in force; xrandr's exit
    // code is not consulted.
    ASSERT_NE(std::string::npos, root.find("geometry " + size)) << root;
    // A connection knows the screen's size as it was when it opened.
    m_probe = std::make_unique<XProbe>(m_xvfb->display());
    ASSERT_TRUE(m_probe->ok());
}

// Looks once, without waiting, so the windows must already be up. Sizes must match exactly,
// against the screen size the current probe knows; *why is written only on failure.
bool DaemonCase::FullScreenWindowHoldsModule(std::string* why) {
    for (const TopLevelWindow& w : m_probe->viewableTopLevels()) {
        if (w.width != m_probe->screenWidth() || w.height != m_probe->screenHeight()) continue;
        for (const TopLevelWindow& child : m_probe->children(w.id))
            if (child.viewable && child.width == w.width && child.height == w.height) return true;
    }
    *why = "no full-screen window with a child filling it";
    return false;
}

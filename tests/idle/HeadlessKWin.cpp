// The private KWin (HeadlessKWin.h): its start in the session bus, its
// desktop, its pictures and its locker's answer.
#include "HeadlessKWin.h"

#include <glob.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Patience.h"
#include "SessionUser.h"
#include "StagedFiles.h"

namespace {

const char kKWin[] = "/usr/bin/kwin_wayland";
const char kSocket[] = "wayland-velomire";

// KWin's own lock on idle, and on sleep, off: only the watcher locks here.
const char kLockerSettings[] = "[Daemon]\nAutolock=false\nLockOnResume=false\n";

int KWinMajorVersion(const std::string& program) {
    std::string version;
    int major = 0;
    RunToEnd({program, "--version"}, {}, 10000, &version);
    const size_t at = version.find("kwin ");
    if (at != std::string::npos) sscanf(version.c_str() + at, "kwin %d", &major);
    return major;
}

bool HasRenderNode() {
    glob_t found = {};
    const bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0;
    globfree(&found);
    return any;
}

}  // namespace

bool HeadlessKWin::Installed() { return access(kKWin, X_OK) == 0; }

HeadlessKWin::HeadlessKWin() {
    if (!m_bus.ok()) {
        m_error = m_bus.error();
        return;
    }
    m_env = m_bus.clientEnv();
    m_env["XDG_CACHE_HOME"] = runtimeDir() + "/cache";
    if (startKWin()) showDesktop();
}

HeadlessKWin::~HeadlessKWin() {
    m_desktop.kill();
    // The locker's greeter is KWin's child, in its process group.
    m_kwin.kill();
}

std::vector<std::string> HeadlessKWin::asUser(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = {"env", "-u", "DISPLAY", "-u", "DBUS_SYSTEM_BUS_ADDRESS"};
    full.insert(full.end(), argv.begin(), argv.end());
    return AsSessionUser(full);
}

std::string HeadlessKWin::log() const {
    return ReadWholeFile(runtimeDir() + "/kwin.log") + ReadWholeFile(runtimeDir() + "/desktop.log");
}

// kwin_wayland carries a file capability (to raise its own limits, or its
// priority), and exec refuses a program whose capability lies outside the
// bounding set, as in a container. The staged copy carries none; KWin runs
// without it as it does where setcap was never run.
bool HeadlessKWin::startKWin() {
    const std::string kwin = Staged(kKWin);
    const int major = KWinMajorVersion(kwin);
    m_takesPictures = major == 5 || (major > 5 && HasRenderNode());
    const std::string config = runtimeDir() + "/.config";
    if (RunToEnd(asUser({"sh", "-c", "mkdir -p \"$1\" && printf '%s' \"$2\" > \"$1/kscreenlockerrc\"", "sh", config,
                         kLockerSettings}),
                 m_env, 10000) != 0) {
        m_error = "cannot write the locker's settings";
        return false;
    }
    std::map<std::string, std::string> env = m_env;
    // Its screenshot service for any caller, its fake input for the tests'
    // keyboard: both are KWin's to grant only to clients it knows otherwise.
    env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1";
    env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
    const std::vector<std::string> argv = {kwin, "--virtual", "--width", std::to_string(kWidth), "--height",
                                           std::to_string(kHeight), "--socket", kSocket};
    if (!m_kwin.start(asUser(argv), env, runtimeDir() + "/kwin.log")) {
        m_error = "cannot start kwin_wayland";
        return false;
    }
    if (!waitFor("KWin's Wayland socket and its screen locker", Patient(30000), &HeadlessKWin::listens)) return false;
    m_env["WAYLAND_DISPLAY"] = kSocket;
    return !m_takesPictures || waitFor("KWin's screenshot service", Patient(10000), &HeadlessKWin::servesPictures);
}

// Maximized, not full screen: KWin stacks a full-screen window above the
// layer shell's top layer, where the watcher's cover lies, and such a window
// shows between the saver's end and the lock.
bool HeadlessKWin::showDesktop() {
    const std::string log = runtimeDir() + "/desktop.log";
    if (!m_desktop.start(asUser({Staged(VELOMIRE_WL_WINDOW), "maximized", HexRgb(kDesktopRgb)}), m_env, log) ||
        !waitFor("the desktop's window", Patient(10000), &HeadlessKWin::windowReady))
        return false;
    return !m_takesPictures || waitFor("the desktop", Patient(10000), &HeadlessKWin::desktopShows);
}

bool HeadlessKWin::waitFor(const std::string& what, int timeoutMs, bool (HeadlessKWin::*ready)() const) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!(this->*ready)()) {
        if (std::chrono::steady_clock::now() >= deadline || !m_kwin.running()) {
            m_error = what + " did not come: " + log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool HeadlessKWin::listens() const {
    return access((runtimeDir() + "/" + kSocket).c_str(), F_OK) == 0 && m_bus.hasOwner("org.freedesktop.ScreenSaver");
}

bool HeadlessKWin::servesPictures() const { return m_bus.hasOwner("org.kde.KWin.ScreenShot2"); }

bool HeadlessKWin::windowReady() const {
    return ReadWholeFile(runtimeDir() + "/desktop.log").find("ready") != std::string::npos;
}

bool HeadlessKWin::desktopShows() const {
    Screenshot shot;
    if (!screenshot(&shot) || shot.rgb.empty()) return false;
    for (size_t p = 0; p < shot.rgb.size(); p += 3)
        if (!IsDesktopColour(&shot.rgb[p])) return false;
    return true;
}

bool HeadlessKWin::screenshot(Screenshot* shot) const {
    const std::string path = runtimeDir() + "/shot.ppm";
    if (RunToEnd(asUser({Staged(VELOMIRE_KWIN_SCREENSHOT), path}), m_env, Patient(10000)) != 0) return false;
    const bool parsed = ParsePpm(ReadWholeFile(path), shot);
    unlink(path.c_str());
    return parsed;
}

bool HeadlessKWin::lockerActive() const {
    std::string reply;
    return m_bus.call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                      "org.freedesktop.ScreenSaver.GetActive", {}, &reply) &&
           reply.find("true") != std::string::npos;
}

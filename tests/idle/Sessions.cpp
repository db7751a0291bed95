// The rows of the idle watcher's table: a private Xvfb (the plain X11
// source) and a headless sway (the Wayland sources: org_kde_kwin_idle on
// sway 1.7, ext-idle-notify-v1 on later ones).
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "HeadlessCompositor.h"
#include "IdleSession.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "StagedFiles.h"
#include "VirtualInput.h"
#include "XProbe.h"

namespace {


void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The file is read afresh on each round and the deadline is checked only after a miss, so text
// that arrives during the last pause is still found, and a timeout of 0 still gets one look.
bool WaitForText(const std::string& path, const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadWholeFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Pause(20);
    }
    return true;
}

// ---- Xvfb: MIT-SCREEN-SAVER, and XScreenSaverSuspend as the inhibitor. ----

bool CoversScreen(const TopLevelWindow& w, const XProbe& probe) {
    return w.x == 0 && w.y == 0 && w.width == probe.screenWidth() && w.height == probe.screenHeight();
}

// Failures in the constructor are kept as text in error() and nothing is thrown. If the server did
// not start, m_probe stays null, so a caller has to see an empty error() before it calls
// pressKey(), inhibit() or the saver checks, which use the probe unchecked.
class XvfbSession : public IdleSession {
public:
    explicit XvfbSession(XInhibitor inhibitor) : m_inhibitorKind(inhibitor), m_dir(MakeUserFolder("velomire-idle-x11")) {
        if (!m_xvfb.ok()) {
            m_error = "Xvfb did not start";
            return;
        }
        m_probe = std::make_unique<XProbe>(m_xvfb.display());
        if (!m_probe->ok()) m_error = "cannot open " + m_xvfb.display();
    }
    ~XvfbSession() override {
        // The X clients go first: m_xvfb is a member and is destroyed only after this body, so the
        // inhibitor and the probe still have a living server when they end.
        m_inhibitor.kill();
        m_probe.reset();
        if (!m_dir.empty()) RunToEnd({"rm", "-rf", m_dir}, {}, 10000);
    }

    std::string error() const override { return m_error; }
    std::map<std::string, std::string> clientEnv() const override {
        return {{"DISPLAY", m_xvfb.display()}, {"XDG_RUNTIME_DIR", m_dir}, {"HOME", m_dir}};
    }
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const override {
        return AsSessionUser(argv);
    }
    std::string userDir() const override { return m_dir; }

    bool pressKey() override {
        m_probe->key("space");
        m_probe->sync();
        return true;
    }
    bool inhibit() override {
        if (m_inhibitorKind == XInhibitor::XdgScreensaver) {
            // The script is given a window id, so the window has to exist before the call.
            // m_window keeps the id because release() must name the same window to resume.
            m_window = m_probe->createWindow(0, 0, 64, 64, false);
            m_probe->sync();
            return XdgScreensaver("suspend");
        }
        // Waiting for "ready" keeps inhibit() from returning while the helper is still starting,
        // when idle time would still count.
        const std::string log = m_dir + "/x_suspend.log";
        return m_inhibitor.start({VELOMIRE_X_SUSPEND}, {{"DISPLAY", m_xvfb.display()}}, log) &&
               WaitForText(log, "ready", Patient(10000));
    }
    bool release() override {
        if (m_inhibitorKind == XInhibitor::XdgScreensaver) return XdgScreensaver("resume");
        // Ending the client is the release: the server drops a client's XScreenSaverSuspend when
        // its connection closes.
        m_inhibitor.kill();
        return true;
    }

    // Two conditions: one viewable top-level window has exactly the screen's geometry, and the
    // picture holds some blue. A full-size window that is still black does not count, so this and
    // saverGone() can both be false at the same moment.
    bool saverCovers() override {
        bool full = false;
        for (const TopLevelWindow& w : m_probe->viewableTopLevels()) full = full || CoversScreen(w, *m_probe);
        if (!full) return false;
        const ScreenImage image = m_probe->grab();
        // Pixels are three bytes, red first, so starting at 2 and stepping by 3 visits the blue
        // bytes only. A value of 16 still counts as dark; 17 is enough to return true.
        for (size_t i = 2; i < image.rgb.size(); i += 3)
            if (image.rgb[i] > 16) return true;
        return false;
    }
    bool saverGone() override {
        for (const TopLevelWindow& w : m_probe->viewableTopLevels())
            if (CoversScreen(w, *m_probe)) return false;
        return true;
    }
    std::string describe() override {
        return "the stacking: " + m_probe->describeStacking() + "; xdg-screensaver said: " + m_lastMessage;
    }

private:
    // xdg-screensaver on a session it knows as no desktop of its own (plain
    // X11): it turns the server's blanking off and back on.
    bool XdgScreensaver(const char* action) {
        // Large enough for any id: "0x", at most 16 hex digits of a 64-bit long and the final null
        // make 19 bytes.
        char window[32];
        snprintf(window, sizeof window, "0x%lx", m_window);
        // env -i drops the caller's variables, so none that names a desktop session can steer the
        // script away from its plain X11 path.
        return RunToEnd({"env", "-i", "PATH=/usr/bin:/bin", "DISPLAY=" + m_xvfb.display(), "HOME=" + m_dir,
                         "USER=velomire-test", "xdg-screensaver", action, window},
                        {}, Patient(10000), &m_lastMessage) == 0;
    }

    XInhibitor m_inhibitorKind;
    unsigned long m_window = 0;
    std::string m_lastMessage;
    std::string m_dir, m_error;
    // Declared before the probe and the inhibitor, so it is destroyed after both.
    PrivateXvfb m_xvfb;
    std::unique_ptr<XProbe> m_probe;
    ChildProcess m_inhibitor;
};

// ---- sway: its idle protocol, and a view with `inhibit_idle open`. --------

class SwaySession : public IdleSession {
public:
    // The virtual keyboard connects to the compositor, so it is made only once that is up. After a
    // failed start m_input stays null, and pressKey() must not be called.
    SwaySession() : m_compositor(CompositorKind::Sway, {{640, 480, 1}}, false) {
        if (!m_compositor.ok()) {
            m_error = m_compositor.error();
            return;
        }
        m_input = std::make_unique<VirtualInput>(m_compositor.asUser({Staged(VELOMIRE_VIRTUAL_INPUT)}),
                                                 m_compositor.clientEnv());
        if (!m_input->addKeyboard()) m_error = "the virtual keyboard was refused: " + m_input->lastAnswer();
    }
    ~SwaySession() override { m_inhibitor.kill(); }

    std::string error() const override { return m_error; }
    std::map<std::string, std::string> clientEnv() const override {
        std::map<std::string, std::string> env = m_compositor.clientEnv();
        // Without DISPLAY a client cannot fall back to X11 through Xwayland, so it has to use the
        // Wayland side under test.
        env.erase("DISPLAY");
        return env;
    }
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const override {
        return m_compositor.asUser(argv);
    }
    std::string userDir() const override { return m_compositor.runtimeDir(); }

    bool pressKey() override { return m_input->tap(kKeySpace); }

    // A small floating window of the test's own, so that the desktop shows
    // around it, made an inhibitor by sway's own command.
    bool inhibit() override {
        const std::string log = userDir() + "/inhibitor.log";
        if (!m_inhibitor.start(asUser({Staged(VELOMIRE_WL_WINDOW)}), clientEnv(), log) ||
            !WaitForText(log, "ready", Patient(10000)))
            return false;
        // The criteria match only views that exist, hence the wait for "ready" first. The title is
        // an anchored pattern, so no window with a longer title is caught.
        return SwayMsg({"[title=\"^velomire-idle-test$\"] inhibit_idle open, floating enable"}) == 0;
    }
    bool release() override {
        // "inhibit_idle open" holds for as long as the view exists, so closing the window lifts
        // it.
        m_inhibitor.kill();
        return true;
    }

    bool saverCovers() override {
        Screenshot shot;
        // A single pixel of the desktop's colour is enough to fail, so a saver that leaves an edge
        // free does not pass as covering.
        if (!m_compositor.screenshot(0, &shot) || shot.rgb.empty() || DesktopPixels(shot) != 0) return false;
        for (size_t i = 2; i < shot.rgb.size(); i += 3)
            if (shot.rgb[i] > 16) return true;
        return false;
    }
    bool saverGone() override {
        Screenshot shot;
        // Every pixel must be the desktop's: for a 640x480 picture, 307200 matches times 3 equal
        // its 921600 bytes. The inhibitor's window would spoil that, so this can hold only once it
        // has gone. The check for an empty picture matters, as 0 * 3 == 0 would otherwise pass.
        return m_compositor.screenshot(0, &shot) && !shot.rgb.empty() && DesktopPixels(shot) * 3 == shot.rgb.size();
    }
    std::string describe() override {
        Screenshot shot;
        m_compositor.screenshot(0, &shot);
        return "swaymsg said: " + m_lastMessage + "; the inhibitor said: " + ReadWholeFile(userDir() + "/inhibitor.log") +
               "; the output shows " + std::to_string(DesktopPixels(shot)) + " of " + std::to_string(shot.rgb.size() / 3) +
               " pixels of the desktop; the compositor's log: " + m_compositor.log();
    }

private:
    static size_t DesktopPixels(const Screenshot& shot) {
        size_t n = 0;
        // Adding 2 to i, and not taking 2 from the unsigned size, keeps the bound from wrapping on
        // an empty picture, which counts 0.
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
            n += shot.rgb[i] == kDesktopRgb[0] && shot.rgb[i + 1] == kDesktopRgb[1] && shot.rgb[i + 2] == kDesktopRgb[2];
        return n;
    }

    // swaymsg through the compositor's IPC socket in its runtime folder.
    int SwayMsg(const std::vector<std::string>& args) {
        std::string socket;
        if (DIR* dir = opendir(userDir().c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                // The socket's full name varies from run to run, so it is found by its prefix.
                if (name.compare(0, 9, "sway-ipc.") == 0) socket = userDir() + "/" + name;
            }
            closedir(dir);
        }
        // Callers compare the result with 0, so a missing socket counts as a failed command;
        // m_lastMessage then keeps its earlier text.
        if (socket.empty()) return -1;
        std::vector<std::string> argv = {"swaymsg", "-s", socket};
        argv.insert(argv.end(), args.begin(), args.end());
        // swaymsg says "No matching node" (and fails) until the view exists.
        return RunToEnd(asUser(argv), clientEnv(), 10000, &m_lastMessage);
    }

    HeadlessCompositor m_compositor;
    std::unique_ptr<VirtualInput> m_input;
    ChildProcess m_inhibitor;
    std::string m_error, m_lastMessage;
};

}  // namespace

// The session is returned even when its start failed; the caller learns of that from error().
std::unique_ptr<IdleSession> MakeXvfbSession(XInhibitor inhibitor) { return std::make_unique<XvfbSession>(inhibitor); }
std::unique_ptr<IdleSession> MakeSwaySession() { return std::make_unique<SwaySession>(); }

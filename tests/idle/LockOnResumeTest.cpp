// Lock on resume through the real lockers a user names with --locker, on
// two outputs: a headless sway with swaylock, an Xvfb of two RandR monitors
// with i3lock and xsecurelock; and through a desktop's own locker found on
// its bus: KWin's, headless with one output. From the key until the locker
// shows (or says it is locked), every output's picture, taken every 50 ms,
// holds no pixel of the desktop; within the grace the key only ends the
// saver.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "ChildProcess.h"
#include "HeadlessCompositor.h"
#include "HeadlessKWin.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "SessionUser.h"
#include "StagedFiles.h"
#include "VirtualInput.h"
#include "XProbe.h"

namespace {

using Clock = std::chrono::steady_clock;
const uint8_t kLockerRgb[3] = {0x33, 0x66, 0x99};

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
long MsSince(Clock::time_point start) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

size_t PixelsOf(const Screenshot& shot, const uint8_t rgb[3]) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        n += shot.rgb[i] == rgb[0] && shot.rgb[i + 1] == rgb[1] && shot.rgb[i + 2] == rgb[2];
    return n;
}
size_t DesktopPixels(const Screenshot& shot) { return PixelsOf(shot, kDesktopRgb); }
bool Bluish(const Screenshot& shot) {
    for (size_t i = 2; i < shot.rgb.size(); i += 3)
        if (shot.rgb[i] > 16 && shot.rgb[i - 2] < 8) return true;
    return false;
}

// A desktop of two outputs whose background is kDesktopRgb.
class Desk {
public:
    virtual ~Desk() = default;
    virtual std::string error() const = 0;
    virtual std::map<std::string, std::string> env() const = 0;
    virtual std::vector<std::string> asUser(const std::vector<std::string>& argv) const = 0;
    virtual std::string dir() const = 0;
    virtual bool pressKey() = 0;
    // Each output's picture now; none where the desktop takes no pictures.
    virtual std::vector<Screenshot> pictures() = 0;
    // Whether something other than the test holds the keyboard (X11).
    virtual bool keyboardHeld() { return false; }
    // Whether the desktop's own locker says the session is locked.
    virtual bool desktopLocked() { return false; }
};

class XvfbDesk : public Desk {
public:
    XvfbDesk() : m_dir(MakeUserFolder("velomire-lock-x11")) {
        if (!m_xvfb.ok() || m_dir.empty()) {
            m_error = "Xvfb did not start";
            return;
        }
        const std::map<std::string, std::string> display = {{"DISPLAY", m_xvfb.display()}};
        if (RunToEnd({"xrandr", "--setmonitor", "LEFT", "1024/270x768/203+0+0", "screen"}, display, 10000) != 0 ||
            RunToEnd({"xrandr", "--setmonitor", "RIGHT", "800/211x768/203+1024+0", "none"}, display, 10000) != 0 ||
            RunToEnd({"xsetroot", "-solid", "#806040"}, display, 10000) != 0) {
            m_error = "xrandr or xsetroot failed";
            return;
        }
        m_probe = std::make_unique<XProbe>(m_xvfb.display());
        m_display = XOpenDisplay(m_xvfb.display().c_str());
    }
    ~XvfbDesk() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
        m_probe.reset();
        m_xvfb.kill();
        if (!m_dir.empty()) RunToEnd({"rm", "-rf", m_dir}, {}, 10000);
    }
    std::string error() const override { return m_error; }
    std::map<std::string, std::string> env() const override {
        return {{"DISPLAY", m_xvfb.display()}, {"XDG_RUNTIME_DIR", m_dir}, {"HOME", m_dir}};
    }
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const override {
        return AsSessionUser(argv);
    }
    std::string dir() const override { return m_dir; }
    bool pressKey() override {
        m_probe->key("space");
        m_probe->sync();
        return true;
    }
    std::vector<Screenshot> pictures() override {
        const ScreenImage image = m_probe->grab();
        std::vector<Screenshot> shots;
        const int monitors[2][2] = {{0, 1024}, {1024, 1824}};  // LEFT and RIGHT, from x to x
        for (const auto& m : monitors) {
            Screenshot shot;
            shot.width = m[1] - m[0];
            shot.height = image.height;
            for (int y = 0; y < image.height; ++y)
                shot.rgb.insert(shot.rgb.end(), image.at(m[0], y), image.at(m[0], y) + shot.width * 3);
            shots.push_back(shot);
        }
        return shots;
    }
    bool keyboardHeld() override {
        const int grab = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync,
                                       CurrentTime);
        if (grab == GrabSuccess) XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
        return grab == AlreadyGrabbed;
    }

private:
    PrivateXvfb m_xvfb{"1824x768x24"};
    std::string m_dir, m_error;
    std::unique_ptr<XProbe> m_probe;
    Display* m_display = nullptr;
};

class SwayDesk : public Desk {
public:
    SwayDesk() : m_compositor(CompositorKind::Sway, {{640, 480, 1}, {640, 480, 1}}, false) {
        if (!m_compositor.ok()) return;
        m_input = std::make_unique<VirtualInput>(m_compositor.asUser({Staged(VELOMIRE_VIRTUAL_INPUT)}),
                                                 m_compositor.clientEnv());
        if (!m_input->addKeyboard()) m_error = "the virtual keyboard was refused: " + m_input->lastAnswer();
    }
    std::string error() const override { return m_compositor.ok() ? m_error : m_compositor.error(); }
    std::map<std::string, std::string> env() const override {
        std::map<std::string, std::string> env = m_compositor.clientEnv();
        env.erase("DISPLAY");
        env["HOME"] = m_compositor.runtimeDir();
        return env;
    }
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const override {
        return m_compositor.asUser(argv);
    }
    std::string dir() const override { return m_compositor.runtimeDir(); }
    bool pressKey() override { return m_input->tap(kKeySpace); }
    std::vector<Screenshot> pictures() override {
        std::vector<Screenshot> shots(2);
        for (int i = 0; i < 2; ++i)
            if (!m_compositor.screenshot(i, &shots[i])) shots[i] = Screenshot();
        return shots;
    }

private:
    HeadlessCompositor m_compositor;
    std::unique_ptr<VirtualInput> m_input;
    std::string m_error;
};

// KWin's own desktop, as far as the test can see it: with pictures where
// KWin takes them (HeadlessKWin::takesPictures), its locker's word always.
class KWinDesk : public Desk {
public:
    KWinDesk() {
        if (!HeadlessKWin::Installed()) {
            m_error = "KWin is not installed (kwin-wayland, see scripts/install-deps.sh)";
            return;
        }
        m_kwin = std::make_unique<HeadlessKWin>();
        if (!m_kwin->error().empty()) return;
        m_input = std::make_unique<VirtualInput>(m_kwin->asUser({Staged(VELOMIRE_VIRTUAL_INPUT)}), m_kwin->clientEnv());
        if (!m_input->addKeyboard()) m_error = "KWin's fake input was refused: " + m_input->lastAnswer();
    }
    std::string error() const override {
        return m_kwin != nullptr && !m_kwin->error().empty() ? m_kwin->error() : m_error;
    }
    std::map<std::string, std::string> env() const override { return m_kwin->clientEnv(); }
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const override {
        return m_kwin->asUser(argv);
    }
    std::string dir() const override { return m_kwin->runtimeDir(); }
    bool pressKey() override { return m_input->tap(kKeySpace); }
    std::vector<Screenshot> pictures() override {
        if (!m_kwin->takesPictures()) return {};
        std::vector<Screenshot> shots(1);
        if (!m_kwin->screenshot(&shots[0])) shots[0] = Screenshot();
        return shots;
    }
    bool desktopLocked() override { return m_kwin->lockerActive(); }

private:
    std::unique_ptr<HeadlessKWin> m_kwin;
    std::unique_ptr<VirtualInput> m_input;
    std::string m_error;
};

// How the test sees that the locker holds the session.
enum class LockSeen {
    Colour,        // its colour on every output
    KeyboardGrab,  // xsecurelock shows black, as the cover does
    DesktopSays    // the desktop's locker answers that it is active
};

struct LockerRow {
    const char* name;
    std::unique_ptr<Desk> (*make)();
    const char* locker;  // --locker COMMAND; nullptr: the desktop's own
    LockSeen seen;
};

// The locker as the watcher's log names it: the command, or the bus name
// the watcher asked.
std::string LockerName(const LockerRow& row) { return row.locker != nullptr ? row.locker : "org.freedesktop.ScreenSaver"; }

std::unique_ptr<Desk> MakeXvfbDesk() { return std::make_unique<XvfbDesk>(); }
std::unique_ptr<Desk> MakeSwayDesk() { return std::make_unique<SwayDesk>(); }
std::unique_ptr<Desk> MakeKWinDesk() { return std::make_unique<KWinDesk>(); }

const LockerRow kRows[] = {
    {"sway_swaylock", MakeSwayDesk, "swaylock -f -c 336699", LockSeen::Colour},
    {"xvfb_i3lock", MakeXvfbDesk, "i3lock -c 336699", LockSeen::Colour},
    {"xvfb_xsecurelock", MakeXvfbDesk, "xsecurelock", LockSeen::KeyboardGrab},
    {"kwin_screenlocker", MakeKWinDesk, nullptr, LockSeen::DesktopSays},
};
void PrintTo(const LockerRow& row, std::ostream* out) { *out << row.name; }
std::string RowName(const ::testing::TestParamInfo<LockerRow>& info) { return info.param.name; }

class LockerCommand : public ::testing::TestWithParam<LockerRow> {
protected:
    void SetUp() override {
        desk = GetParam().make();
        ASSERT_TRUE(desk->error().empty()) << desk->error();
    }
    // A locker that stays (xsecurelock) runs in a process group of its own
    // under the watcher: it ends with its helpers before the display goes,
    // or one could reach the next case's display of the same number.
    void TearDown() override {
        if (watcher.running())
            for (pid_t child : LiveChildrenOf(watcher.pid())) kill(-child, SIGKILL);
        watcher.kill();
    }

    void StartWatcher(const std::string& grace) {
        log = desk->dir() + "/watcher.log";
        std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin",
                                         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + desk->dir() + "/no-bus",
                                         "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + desk->dir() + "/no-bus"};
        for (const auto& kv : desk->env()) argv.push_back(kv.first + "=" + kv.second);
        for (const std::string& arg : {StagedProgram(VELOMIRE_NATIVE_DIR "/velomire"), std::string("--idle"),
                                       std::string("2"), std::string("--lock"), std::string("--lock-grace"), grace})
            argv.push_back(arg);
        if (GetParam().locker != nullptr) argv.insert(argv.end(), {"--locker", GetParam().locker});
        ASSERT_TRUE(watcher.start(desk->asUser(argv), {}, log));
    }

    // Until every output shows the saver (its blue, no desktop); on a desk
    // without pictures, until the saver runs.
    bool WaitForSaver() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(Patient(30000));
        while (Clock::now() < deadline && watcher.running()) {
            const std::vector<Screenshot> shots = desk->pictures();
            bool all = !shots.empty() || !LiveChildrenOf(watcher.pid()).empty();
            for (const Screenshot& shot : shots)
                all = all && !shot.rgb.empty() && DesktopPixels(shot) == 0 && Bluish(shot);
            if (all) return true;
            Pause(100);
        }
        return false;
    }

    // What each output shows, for a failure's message.
    std::string Describe() {
        std::string text;
        const uint8_t black[3] = {0, 0, 0};
        for (const Screenshot& shot : desk->pictures())
            text += "[" + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ": " +
                    std::to_string(DesktopPixels(shot)) + " of the desktop, " + std::to_string(PixelsOf(shot, black)) +
                    " black, " + std::to_string(PixelsOf(shot, kLockerRgb)) + " of the locker" +
                    (Bluish(shot) ? ", the saver's blue" : "") + "] ";
        return text + "; the watcher's log: " + ReadWholeFile(log);
    }

    // The locker's colour on every output; for a locker that shows black,
    // its keyboard grab while neither the saver (which grabs it too) nor the
    // desktop shows.
    bool LockerShows(const std::vector<Screenshot>& shots) {
        if (GetParam().seen == LockSeen::DesktopSays) return desk->desktopLocked();
        if (GetParam().seen == LockSeen::KeyboardGrab) {
            for (const Screenshot& shot : shots)
                if (shot.rgb.empty() || Bluish(shot) || DesktopPixels(shot) != 0) return false;
            return desk->keyboardHeld();
        }
        for (const Screenshot& shot : shots)
            if (shot.rgb.empty() || PixelsOf(shot, kLockerRgb) * 10 < shot.rgb.size() / 3 * 9) return false;
        return true;
    }

    std::unique_ptr<Desk> desk;
    ChildProcess watcher;
    std::string log;
};

TEST_P(LockerCommand, AKeyPastTheGraceLocksWithinTwoSecondsAndTheDesktopNeverShows) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher("1"));
    ASSERT_TRUE(WaitForSaver()) << "no saver on both outputs: " << Describe();
    Pause(1500);
    ASSERT_TRUE(desk->pressKey());
    const auto key = Clock::now();
    long lockedMs = -1;
    int pictures = 0;
    while (MsSince(key) < Patient(10000)) {
        const auto taken = Clock::now();
        const std::vector<Screenshot> shots = desk->pictures();
        pictures += !shots.empty() && !shots[0].rgb.empty();
        for (size_t i = 0; i < shots.size(); ++i)
            ASSERT_EQ(DesktopPixels(shots[i]), 0u) << "output " << i << " showed the desktop " << MsSince(key)
                                                   << " ms after the key; the watcher's log: " << ReadWholeFile(log);
        if (LockerShows(shots)) {
            lockedMs = MsSince(key);
            break;
        }
        const long spent = MsSince(taken);
        if (spent < 50) Pause(50 - (int)spent);
    }
    printf("%s: the lock showed %ld ms after the key, %d pictures of each output before\n", GetParam().name,
           lockedMs, pictures);
    ASSERT_GE(lockedMs, 0) << "the locker never showed; the watcher's log: " << ReadWholeFile(log);
    EXPECT_LE(lockedMs, Patient(2000)) << ReadWholeFile(log);
    // The cover is gone once the lock is up: what shows is the locker's.
    Pause(500);
    EXPECT_TRUE(LockerShows(desk->pictures())) << ReadWholeFile(log);
    EXPECT_NE(ReadWholeFile(log).find("the session is locked (" + LockerName(GetParam()) + ") after "), std::string::npos)
        << ReadWholeFile(log);
    // No protocol error of the watcher's own Wayland connections.
    EXPECT_EQ(ReadWholeFile(log).find("wl_display"), std::string::npos) << ReadWholeFile(log);
}

TEST_P(LockerCommand, AKeyWithinTheGraceEndsTheSaverAndNoLockFollows) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher("60"));
    ASSERT_TRUE(WaitForSaver()) << "no saver on both outputs: " << Describe();
    ASSERT_TRUE(desk->pressKey());
    const auto key = Clock::now();
    bool desktopBack = false;
    while (MsSince(key) < Patient(3000) || !desktopBack) {
        ASSERT_LT(MsSince(key), Patient(15000)) << "the desktop never came back; " << ReadWholeFile(log);
        const std::vector<Screenshot> shots = desk->pictures();
        ASSERT_FALSE(LockerShows(shots)) << "locked within the grace " << MsSince(key) << " ms after the key: " << Describe();
        bool all = true;
        for (const Screenshot& shot : shots) all = all && DesktopPixels(shot) * 10 >= shot.rgb.size() / 3 * 9;
        desktopBack = desktopBack || all;
        Pause(100);
    }
    EXPECT_EQ(ReadWholeFile(log).find("locking"), std::string::npos) << ReadWholeFile(log);
}

INSTANTIATE_TEST_SUITE_P(Lockers, LockerCommand, ::testing::ValuesIn(kRows), RowName);

}  // namespace

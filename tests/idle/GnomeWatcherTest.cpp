// The idle watcher (`velomire --idle SECONDS`) on headless mutter, the GNOME
// path end to end: the saver it starts at idle covers the output, the first
// key ends it, a second idle period brings it back, an idle inhibitor
// registered with the session manager (the tests' stand-in) holds it off,
// and SIGTERM to the watcher takes the saver with it. mutter has no
// screenshot tool without its shell: the saver's own Wayland log
// (WAYLAND_DEBUG) shows the output's size in its full-screen configure and
// buffers of that size attached to its surface.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessMutter.h"
#include "Patience.h"
#include "SessionUser.h"
#include "ShellPictures.h"
#include "StagedFiles.h"
#include "WaitFor.h"

namespace {

const int kSeconds = 3;

bool Alive(pid_t pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// The watcher, run as the session's user, with the Wayland log of every
// client it starts in its output.
class Watcher {
public:
    // more: options after the timeout (--lock ...).
    explicit Watcher(const HeadlessMutter& session, const std::vector<std::string>& more = {})
        : m_log(session.runtimeDir() + "/watcher.log") {
        auto env = session.clientEnv();
        env["WAYLAND_DEBUG"] = "1";
        std::vector<std::string> argv = {StagedProgram(VELOMIRE_NATIVE_DIR "/velomire"), "--idle",
                                         std::to_string(kSeconds)};
        argv.insert(argv.end(), more.begin(), more.end());
        m_process.start(session.asUser(argv), env, m_log);
    }
    std::string log() const { return ReadWholeFile(m_log); }
    // The saver it runs now, or 0.
    pid_t saver() {
        const auto children = LiveChildrenOf(m_process.pid());
        return children.empty() ? 0 : *children.begin();
    }
    pid_t waitForSaver(int timeoutMs) {
        pid_t pid = 0;
        WaitFor([&] { return (pid = saver()) != 0 || !m_process.running(); }, Patient(timeoutMs));
        return pid;
    }
    // Whether a surface got a full-screen configure of the output's size and
    // then had a buffer of that size attached, in the log from `from` on.
    bool coveredOutputSince(size_t from) const {
        const std::string text = log().substr(std::min(from, log().size()));
        const std::string size = std::to_string(HeadlessMutter::kWidth) + ", " +
                                 std::to_string(HeadlessMutter::kHeight);
        const size_t configure = text.find(".configure(" + size + ",");
        if (configure == std::string::npos) return false;
        // wl_shm (software GL) or linux-dmabuf buffers of the output's size.
        // NOTE: libwayland's debug log names objects interface@id up to 1.22
        // and interface#id from 1.23 (Debian 13) on.
        const std::regex buffer("(create_buffer|create_immed)\\(new id wl_buffer[@#](\\d+), (0, )?" + size + ",");
        std::smatch made;
        const std::string after = text.substr(configure);
        if (!std::regex_search(after, made, buffer)) return false;
        const size_t at = made.position(0);
        for (const char* mark : {"@", "#"})
            if (after.find(".attach(wl_buffer" + std::string(mark) + made[2].str() + ",", at) != std::string::npos)
                return true;
        return false;
    }
    bool waitForCover(size_t from, int timeoutMs) const {
        return WaitFor([&] { return coveredOutputSince(from); }, Patient(timeoutMs));
    }
    // Until the saver has the keyboard (its wl_keyboard's enter), which the
    // shell may give a moment after the surface covers the output.
    bool waitForKeyboard(int timeoutMs) const {
        static const std::regex entered("wl_keyboard[@#][0-9]+\\.enter\\(");
        return WaitFor([&] { return std::regex_search(log(), entered); }, Patient(timeoutMs));
    }
    ChildProcess& process() { return m_process; }

private:
    std::string m_log;
    ChildProcess m_process;
};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Tail(const std::string& text) { return text.size() > 4000 ? text.substr(text.size() - 4000) : text; }

// The desktop's plain background (set by the test), which neither the
// saver's scene nor the shell's lock screen (a dimmed blur of it) shows.
const char kDesktopColour[] = "'#ff00ff'";
size_t DesktopPixels(const std::vector<uint8_t>& rgb) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] >= 247 && rgb[i + 1] <= 8 && rgb[i + 2] >= 247;
    return n;
}
// Pixels that are not black: the saver's scene, never the cover.
size_t LitPixels(const std::vector<uint8_t>& rgb) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += std::max({rgb[i], rgb[i + 1], rgb[i + 2]}) > 32;
    return n;
}

}  // namespace

// Two idle periods, each ending at the first key with the watcher staying;
// then SIGTERM while the saver shows. The desktop never blanks here (see
// the blank test below).
TEST(GnomeWatcher, SaverAtIdleCoversTheOutputEndsAtKeyTwiceAndGoesWithTheWatcher) {
    HeadlessMutter session;
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_TRUE(session.setSetting("org.gnome.desktop.session", "idle-delay", "0")) << session.log();
    // NOTE: mutter adds the remote-desktop keyboard to the seat at its first
    // key, which no window receives: pressed once before the watcher runs.
    ASSERT_TRUE(session.startKeyboard()) << session.log();
    ASSERT_TRUE(session.pressKey()) << session.log();
    Watcher watcher(session);

    size_t from = 0;
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // Well short of the timeout after the last key: no saver yet.
        Sleep(kSeconds * 1000 / 2);
        EXPECT_EQ(watcher.saver(), 0) << Tail(watcher.log());
        const pid_t saver = watcher.waitForSaver(15000);
        ASSERT_NE(saver, 0) << "no saver came\n" << Tail(watcher.log());
        ASSERT_TRUE(watcher.waitForCover(from, 15000)) << "the saver did not cover the output\n"
                                                       << Tail(watcher.log());
        from = watcher.log().size();
        // A user who comes back once the picture runs (the watcher's table,
        // tests/idle/IdleWatcherTest.cpp, presses as soon as it covers).
        Sleep(1000);
        ASSERT_TRUE(session.pressKey()) << session.log();
        ASSERT_TRUE(WaitFor([&] { return !Alive(saver); }, Patient(10000))) << "the key did not end the saver\n"
                                                                            << Tail(watcher.log());
        ASSERT_TRUE(watcher.process().running()) << Tail(watcher.log());
    }
    const pid_t saver = watcher.waitForSaver(15000);
    ASSERT_NE(saver, 0) << Tail(watcher.log());
    kill(watcher.process().pid(), SIGTERM);
    int code = -1;
    ASSERT_TRUE(watcher.process().wait(Patient(10000), &code)) << Tail(watcher.log());
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Alive(saver)) << "the saver outlived its watcher";
}

// An idle inhibitor registered with the session manager holds the saver off
// for longer than the timeout; releasing it lets the saver come. The real
// session manager also publishes its inhibitors to the compositor, whose
// idle monitor then holds its idle watches; the second row leaves that out,
// so only the watcher's own question to the session manager holds it.
TEST(GnomeWatcher, InhibitorHoldsTheSaverOffUntilReleased) {
    const struct {
        const char* name;
        bool compositorSeesInhibitors;
    } rows[] = {{"the compositor follows the session's inhibitors", true},
                {"only the watcher asks the session manager", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeadlessMutter session;
        ASSERT_TRUE(session.ok()) << session.error();
        ASSERT_TRUE(session.startSessionManager(row.compositorSeesInhibitors)) << session.log();
        const unsigned cookie = session.inhibit(8);
        ASSERT_NE(cookie, 0u) << session.log();
        ASSERT_TRUE(session.resetIdletime()) << session.log();
        Watcher watcher(session);

        Sleep(kSeconds * 2 * 1000);
        EXPECT_EQ(watcher.saver(), 0) << "the inhibitor did not hold the saver off\n" << Tail(watcher.log());
        ASSERT_TRUE(watcher.process().running()) << Tail(watcher.log());
        ASSERT_TRUE(session.uninhibit(cookie));
        EXPECT_NE(watcher.waitForSaver(15000), 0) << "no saver after the release\n" << Tail(watcher.log());
    }
}

// GNOME's blank delay (2 s) not longer than the timeout: the watcher says so
// (only the GNOME source reads it), and the saver, started behind the dark
// screen mutter turns off itself, still ends at the first key.
TEST(GnomeWatcherBehindBlank, WarnsAndTheKeyStillEndsTheSaver) {
    HeadlessMutter session;
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_TRUE(session.setSetting("org.gnome.desktop.session", "idle-delay", "2")) << session.log();
    ASSERT_TRUE(session.startKeyboard()) << session.log();
    ASSERT_TRUE(session.pressKey()) << session.log();
    Watcher watcher(session);
    EXPECT_TRUE(WaitFor([&] { return watcher.log().find("blanks the screen after 2 s") != std::string::npos; },
                        Patient(10000)))
        << Tail(watcher.log());
    const pid_t saver = watcher.waitForSaver(15000);
    ASSERT_NE(saver, 0) << "no saver came\n" << Tail(watcher.log());
    Sleep(1000);
    ASSERT_TRUE(session.pressKey()) << session.log();
    EXPECT_TRUE(WaitFor([&] { return !Alive(saver); }, Patient(10000))) << "the key did not end the saver\n"
                                                                        << Tail(watcher.log());
    EXPECT_TRUE(watcher.process().running()) << Tail(watcher.log());
}

// GNOME Shell itself, headless with its lock screen, with an application
// focused, as a user's desktop is when the saver comes.
class GnomeShellLock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok()) << session.error();
        ASSERT_TRUE(session.setSetting("org.gnome.desktop.session", "idle-delay", "0")) << session.log();
        ASSERT_TRUE(session.startKeyboard()) << session.log();
        ASSERT_TRUE(session.pressKey()) << session.log();
        const std::string applicationLog = session.runtimeDir() + "/application.log";
        ASSERT_TRUE(
            application.start(session.asUser({Staged(VELOMIRE_WL_WINDOW)}), session.clientEnv(), applicationLog));
        ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(applicationLog).find("ready") != std::string::npos; },
                            Patient(10000)))
            << ReadWholeFile(applicationLog);
    }
    HeadlessMutter session{HeadlessMutter::Desktop::Shell};
    ChildProcess application;
};

// With --lock, the user's key after the grace locks the session
// through the shell's own name, and the shell's shield is up within 2 s of
// the key, while org.gnome.ScreenSaver never runs. From the saver to the
// shield, pictures of the output show no desktop: the watcher's cover
// stands under the saver and stays once it goes, until the shield is up,
// however long the lock takes.
TEST_F(GnomeShellLock, TheUsersReturnLocksTheSessionThroughTheShell) {
    for (const char* key : {"picture-uri", "picture-uri-dark"})
        ASSERT_TRUE(session.setSetting("org.gnome.desktop.background", key, "''")) << session.log();
    ASSERT_TRUE(session.setSetting("org.gnome.desktop.background", "primary-color", kDesktopColour));
    ASSERT_TRUE(session.setSetting("org.gnome.desktop.background", "color-shading-type", "'solid'"));
    // The desktop as the pictures show it, before the saver: recognisable
    // once the shell has faded to the new background.
    {
        ShellPictures desktop(session, "desktop");
        ASSERT_TRUE(desktop.waitForTaken(1, Patient(10000))) << desktop.log() << session.log();
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::vector<uint8_t> rgb = desktop.pixels(desktop.taken());
                return DesktopPixels(rgb) > rgb.size() / 3 / 2;
            },
            Patient(10000)))
            << "the desktop's colour is not in its pictures\n" << desktop.log();
        desktop.keep(desktop.taken());
    }
    Watcher watcher(session, {"--lock", "--lock-grace", "0"});
    const pid_t saver = watcher.waitForSaver(15000);
    ASSERT_NE(saver, 0) << "no saver came\n" << Tail(watcher.log());
    ASSERT_TRUE(watcher.waitForCover(0, 15000)) << "the saver did not cover the output\n" << Tail(watcher.log());
    ASSERT_FALSE(session.shellLocked()) << "locked before the key: the case is not the one meant";
    ASSERT_TRUE(watcher.waitForKeyboard(10000)) << "the saver never had the keyboard\n" << Tail(watcher.log());

    // From a picture of the saver's scene alone on: it stands above the
    // black cover (and the shell may show a window a moment before its
    // first frame, the desktop showing through).
    ShellPictures pictures(session, "return");
    ASSERT_TRUE(pictures.waitForTaken(1, Patient(10000))) << pictures.log();
    int first = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            first = pictures.taken();
            const std::vector<uint8_t> rgb = pictures.pixels(first);
            return DesktopPixels(rgb) == 0 && LitPixels(rgb) > rgb.size() / 3 / 20;
        },
        Patient(10000)))
        << "no picture of the saver's scene alone\n" << pictures.log();
    // The lock a moment after the saver's end, as on a busy machine: the
    // watcher is held from just before the key until the saver has gone and
    // the shell has made three pictures of what stands under it (the
    // watcher's cover, whose connection lives on meanwhile).
    const int beforeKey = pictures.taken();
    kill(watcher.process().pid(), SIGSTOP);
    const bool pressed = session.pressKey();
    const auto key = std::chrono::steady_clock::now();
    const bool saverEnded = WaitFor([&] { return !Alive(saver); }, Patient(5000));
    const int afterSaver = pictures.taken() + 1;  // the one under way may show the saver
    const bool pictured = WaitFor([&] { return pictures.taken() >= afterSaver + 3; }, Patient(5000));
    kill(watcher.process().pid(), SIGCONT);
    ASSERT_TRUE(pressed) << session.log();
    ASSERT_TRUE(saverEnded) << "the key did not end the saver\n" << Tail(watcher.log());
    ASSERT_TRUE(pictured) << "no pictures after the saver's end\n" << pictures.log();
    EXPECT_TRUE(WaitFor([&] { return session.shellLocked(); }, Patient(10000)))
        << "the shell did not lock\n" << Tail(watcher.log());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - key).count();
    const int untilShield = pictures.taken();
    pictures.stop();
    EXPECT_LE(ms, Patient(2000)) << "the lock came late\n" << Tail(watcher.log());
    for (int n = first; n <= untilShield; ++n) {
        const std::vector<uint8_t> rgb = pictures.pixels(n);
        ASSERT_EQ(rgb.size(), (size_t)HeadlessMutter::kWidth * HeadlessMutter::kHeight * 3) << pictures.path(n);
        pictures.keep(n);
        if (n <= beforeKey) {
            EXPECT_GT(LitPixels(rgb), rgb.size() / 3 / 20) << "the saver's scene went before the key, in picture " << n;
        }
        EXPECT_EQ(DesktopPixels(rgb), 0u) << "the desktop showed in picture " << n << " of " << untilShield
                                          << " (the key came after " << beforeKey << ")\n"
                                          << pictures.log();
    }
    EXPECT_TRUE(WaitFor([&] { return !Alive(saver); }, Patient(5000))) << Tail(watcher.log());
    EXPECT_FALSE(session.hasOwner("org.gnome.ScreenSaver"))
        << "org.gnome.ScreenSaver ran: the case is not the one meant";
    EXPECT_TRUE(watcher.process().running()) << Tail(watcher.log());
}

// Locked through the shell's own name while org.gnome.ScreenSaver
// (a relay the shell leaves to D-Bus activation) never runs: the running
// saver ends when the lock comes, and none starts during the lock, however
// many timeouts pass.
TEST_F(GnomeShellLock, NoSaverBehindTheShellsOwnLock) {
    Watcher watcher(session);
    const pid_t saver = watcher.waitForSaver(15000);
    ASSERT_NE(saver, 0) << "no saver came\n" << Tail(watcher.log());
    ASSERT_TRUE(watcher.waitForCover(0, 15000)) << "the saver did not cover the output\n" << Tail(watcher.log());

    ASSERT_TRUE(session.lockThroughShell()) << session.log();
    ASSERT_TRUE(WaitFor([&] { return session.shellLocked(); }, Patient(10000))) << "the shell did not lock";
    EXPECT_TRUE(WaitFor([&] { return !Alive(saver); }, Patient(5000))) << "the saver stayed behind the lock\n"
                                                                       << Tail(watcher.log());
    const auto lockedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(4 * kSeconds);
    pid_t behind = 0;
    while (behind == 0 && std::chrono::steady_clock::now() < lockedUntil) {
        behind = watcher.saver();
        Sleep(100);
    }
    EXPECT_EQ(behind, 0) << "a saver started behind the lock\n" << Tail(watcher.log());
    EXPECT_TRUE(session.shellLocked()) << "the lock went by itself: the case is not the one meant";
    EXPECT_FALSE(session.hasOwner("org.gnome.ScreenSaver"))
        << "org.gnome.ScreenSaver ran: the case is not the one meant";
    EXPECT_TRUE(watcher.process().running()) << Tail(watcher.log());
}

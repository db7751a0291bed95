// The idle watcher (`velomire --idle SECONDS`) on each desktop's real idle
// source, headless, run as an unprivileged user: one table of cases, one row
// per desktop (IdleSession). The saver it starts is the real program, and
// "covers" is read from the output's picture.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "IdleSession.h"
#include "Patience.h"
#include "StagedFiles.h"
#include "WaitFor.h"

namespace {

const int kSeconds = 2;  // the watcher's timeout in every case
using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The saver as the session's user runs it (with its watcher beside it).
std::string Saver() { return StagedProgram(VELOMIRE_NATIVE_DIR "/velomire"); }

long MsSince(Clock::time_point start) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A live process (a zombie left for a reaper that never comes is gone).
bool Alive(pid_t pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return false;
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

bool WaitUntilGone(pid_t pid, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Alive(pid)) {
        if (Clock::now() >= deadline) return false;
        Pause(20);
    }
    return true;
}

// "... (pid 1234) ..." -> 1234, the first pid a message names.
pid_t PidIn(const std::string& text, const std::string& before = "pid ") {
    const size_t at = text.find(before);
    return at == std::string::npos ? 0 : (pid_t)atoi(text.c_str() + at + before.size());
}

// A figure of /proc/PID/status in kB ("VmRSS:", "VmHWM:"), -1 when absent.
long StatusKb(pid_t pid, const std::string& field) {
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\n" + field);
    return at == std::string::npos ? -1 : atol(status.c_str() + at + 1 + field.size());
}

struct SessionRow {
    const char* name;
    std::unique_ptr<IdleSession> (*make)();
    // desktop_standin --rival's arguments, for the rows of a rival owner
    // (none: the session's own service is the silent one).
    std::vector<std::string> rival = {};
    // The outputs the rows of a rival owner cover: 2 splits an X screen.
    size_t outputs = 1;
};

void PrintTo(const SessionRow& row, std::ostream* out) { *out << row.name; }

std::unique_ptr<IdleSession> MakeXvfb() { return MakeXvfbSession(XInhibitor::Suspend); }
std::unique_ptr<IdleSession> MakeXvfbWithXdgScreensaver() { return MakeXvfbSession(XInhibitor::XdgScreensaver); }

const SessionRow kRows[] = {
    {"xvfb", MakeXvfb},
    {"sway", MakeSwaySession},
    {"mutter", MakeMutterSession},
};
std::unique_ptr<IdleSession> MakeXvfbWithPlayer() {
    return WithSessionBus(MakeXvfb(), BusRole::ScreenSaverInhibitor);
}
std::unique_ptr<IdleSession> MakeSwayWithPlayer() {
    return WithSessionBus(MakeSwaySession(), BusRole::ScreenSaverInhibitor);
}
std::unique_ptr<IdleSession> MakeXvfbWithPlasmaPlayer() {
    return WithSessionBus(MakeXvfb(), BusRole::PlasmaInhibitor);
}
std::unique_ptr<IdleSession> MakeXvfbWithPowerDevil() {
    return WithSessionBus(MakeXvfb(), BusRole::PowerDevilInhibitor);
}
// The inhibitor case runs once more for each further kind of inhibitor.
const SessionRow kInhibitorRows[] = {
    {"xvfb_screensaver_suspend", MakeXvfb},
    {"xvfb_xdg_screensaver", MakeXvfbWithXdgScreensaver},
    {"sway_inhibit_idle", MakeSwaySession},
    {"mutter_session_inhibitor", MakeMutterSession},
    // A player's org.freedesktop.ScreenSaver.Inhibit, served by the watcher.
    {"xvfb_freedesktop_inhibit", MakeXvfbWithPlayer},
    {"sway_freedesktop_inhibit", MakeSwayWithPlayer},
    // The same, once Plasma's pair has taken the name from the watcher.
    {"xvfb_plasma_policy_agent", MakeXvfbWithPlasmaPlayer},
    // An inhibition held by Plasma's own power management (PowerDevil).
    {"xvfb_powerdevil", MakeXvfbWithPowerDevil},
};

std::unique_ptr<IdleSession> MakeXvfbWithGnomeLocker() { return WithSessionBus(MakeXvfb(), BusRole::GnomeLocker); }
std::unique_ptr<IdleSession> MakeXvfbWithFreedesktopLocker() {
    return WithSessionBus(MakeXvfb(), BusRole::FreedesktopLocker);
}
std::unique_ptr<IdleSession> MakeXvfbWithLogind() { return WithSessionBus(MakeXvfb(), BusRole::LogindLocker); }
std::unique_ptr<IdleSession> MakeXvfbWithLogindUser() {
    return WithSessionBus(MakeXvfb(), BusRole::LogindUserDisplay);
}
std::unique_ptr<IdleSession> MakeXvfbWithBus() { return WithSessionBus(MakeXvfb(), BusRole::ScreenSaverInhibitor); }
const SessionRow kBusRows[] = {{"xvfb", MakeXvfbWithBus}};

// Each locker the watcher follows.
const SessionRow kLockRows[] = {
    {"gnome_screensaver", MakeXvfbWithGnomeLocker},
    {"freedesktop_screensaver_owner", MakeXvfbWithFreedesktopLocker},
    {"logind_locked_hint", MakeXvfbWithLogind},
    {"logind_user_display", MakeXvfbWithLogindUser},
};

std::unique_ptr<IdleSession> MakeXvfbWithXssLock() { return WithSessionBus(MakeXvfb(), BusRole::LogindXssLock); }
// Each locker the watcher asks to lock on resume; logind as it is, with the
// real xss-lock acting on its Lock (the lock known by i3lock's grab).
const SessionRow kLockOnResumeRows[] = {
    {"gnome_screensaver", MakeXvfbWithGnomeLocker},
    {"freedesktop_screensaver_owner", MakeXvfbWithFreedesktopLocker},
    {"logind_session_lock", MakeXvfbWithLogind},
    {"logind_xss_lock", MakeXvfbWithXssLock},
};

class IdleWatcher : public ::testing::TestWithParam<SessionRow> {
protected:
    void SetUp() override {
        session = GetParam().make();
        ASSERT_TRUE(session->error().empty()) << session->error();
    }
    void TearDown() override {
        watcher.kill();
        for (pid_t pid : detached)
            if (Alive(pid)) kill(pid, SIGKILL);
    }

    // argv of the saver program as the session's user, in exactly the
    // session's environment (plus any extra variables).
    std::vector<std::string> Command(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& extra = {}) const {
        std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin"};
        std::map<std::string, std::string> env = session->clientEnv();
        for (const auto& kv : extra) env[kv.first] = kv.second;
        for (const auto& kv : env) argv.push_back(kv.first + "=" + kv.second);
        argv.push_back(Saver());
        argv.insert(argv.end(), args.begin(), args.end());
        return session->asUser(argv);
    }

    void StartWatcher(const std::vector<std::string>& more = {}) {
        logPath = session->userDir() + "/watcher.log";
        std::vector<std::string> args = {"--idle", std::to_string(kSeconds)};
        args.insert(args.end(), more.begin(), more.end());
        ASSERT_TRUE(watcher.start(Command(args), {}, logPath));
        // It says which source it watches once it holds the session.
        const auto deadline = Clock::now() + std::chrono::milliseconds(Patient(10000));
        while (ReadWholeFile(logPath).find("watching") == std::string::npos) {
            ASSERT_TRUE(watcher.running()) << "the watcher ended: " << ReadWholeFile(logPath);
            ASSERT_LT(Clock::now(), deadline) << "the watcher said nothing: " << ReadWholeFile(logPath);
            Pause(20);
        }
        printf("%s: %s", GetParam().name, ReadWholeFile(logPath).c_str());
    }

    std::vector<pid_t> Savers() { return LiveChildrenOf(watcher.pid()); }

    // Waits until one saver of the watcher's covers the output; its pid.
    // Never more than one at a time.
    pid_t WaitForSaver(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline && watcher.running()) {
            const std::vector<pid_t> savers = Savers();
            EXPECT_LE(savers.size(), 1u) << "two savers at once";
            if (savers.size() == 1 && session->saverCovers()) return savers[0];
            Pause(100);
        }
        ADD_FAILURE() << "no saver covers the output; " << session->describe() << "; the watcher's log: "
                      << ReadWholeFile(logPath);
        return 0;
    }

    // The saver ends, the desktop shows again, the watcher stays.
    void ExpectSaverEnded(pid_t saver) {
        EXPECT_TRUE(WaitUntilGone(saver, Patient(10000))) << "the saver still runs";
        const auto deadline = Clock::now() + std::chrono::milliseconds(Patient(10000));
        while (!session->saverGone() && Clock::now() < deadline) Pause(100);
        EXPECT_TRUE(session->saverGone()) << session->describe();
        EXPECT_TRUE(watcher.running()) << "the watcher ended: " << ReadWholeFile(logPath);
    }

    std::unique_ptr<IdleSession> session;
    ChildProcess watcher;
    std::string logPath;
    std::vector<pid_t> detached;  // watchers started by --idle-enable
};

std::string RowName(const ::testing::TestParamInfo<SessionRow>& info) { return info.param.name; }

TEST_P(IdleWatcher, SaverComesAfterTheTimeoutGoesAtAKeyAndComesAgain) {
    // Activity is timed before each key: the desktop takes it later, never earlier.
    auto active = Clock::now();
    ASSERT_TRUE(session->pressKey());
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
        ASSERT_NE(saver, 0);
        EXPECT_GE(MsSince(active), kSeconds * 1000) << "the saver came before the timeout";
        // A user who comes back once the picture runs. NOTE: on a loaded
        // machine mutter may show the saver's window a while after its first
        // buffer; a key pressed before then reaches no window of the saver.
        Pause(1500);
        active = Clock::now();
        ASSERT_TRUE(session->pressKey());
        ASSERT_NO_FATAL_FAILURE(ExpectSaverEnded(saver));
    }
}

class IdleInhibitor : public IdleWatcher {};

TEST_P(IdleInhibitor, HoldsTheSaverOffAndItsReleaseLetsItCome) {
    // The watcher first, as at login, then the player: xdg-screensaver's
    // inhibitor is the blanking turned off after the watcher started.
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    ASSERT_TRUE(session->inhibit()) << session->describe();
    // Setting up the inhibitor may take longer than the timeout: a key then
    // ends a saver that came first, and the held time counts from it.
    ASSERT_TRUE(session->pressKey());
    for (pid_t early : Savers()) ASSERT_TRUE(WaitUntilGone(early, Patient(10000))) << "a saver stays after a key";
    const auto held = Clock::now();
    while (MsSince(held) < kSeconds * 3000) {
        ASSERT_TRUE(Savers().empty()) << "a saver started under the inhibitor after " << MsSince(held) << " ms";
        Pause(200);
    }
    ASSERT_TRUE(session->release()) << session->describe();
    // NOTE: a release may count as activity (XScreenSaverSuspend's does) or
    // not (xdg-screensaver's), so the saver comes within SECONDS or at once.
    ASSERT_NE(WaitForSaver(Patient(kSeconds * 1000 + 20000)), 0);
}

class ScreenLock : public IdleWatcher {};

TEST_P(ScreenLock, EndsTheSaverHoldsItOffAndAfterUnlockingIdleCountsAfresh) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
    ASSERT_NE(saver, 0);
    ASSERT_TRUE(session->setLocked(true)) << session->describe();
    EXPECT_TRUE(WaitUntilGone(saver, Patient(10000))) << "the saver stays behind the lock";
    EXPECT_TRUE(watcher.running()) << ReadWholeFile(logPath);
    // A key at the lock dialog starts a new idle period, which stays
    // without a saver while the session is locked.
    ASSERT_TRUE(session->pressKey());
    const auto locked = Clock::now();
    while (MsSince(locked) < kSeconds * 3000) {
        ASSERT_TRUE(Savers().empty()) << "a saver started behind the lock after " << MsSince(locked)
                                      << " ms; the watcher's log: " << ReadWholeFile(logPath)
                                      << "; " << session->describe();
        Pause(200);
    }
    // NOTE: a saver started behind the lock would be ended there at once,
    // too briefly for the look above; the watcher says each end.
    const std::string log = ReadWholeFile(logPath);
    size_t ends = 0;
    for (size_t at = log.find("the saver ends"); at != std::string::npos; at = log.find("the saver ends", at + 1)) ++ends;
    EXPECT_EQ(ends, 1u) << "savers started behind the lock: " << log;
    // Unlocked with no key (as a stand-in can): the session is idle all
    // along, yet the timeout counts from the unlock.
    const auto unlocked = Clock::now();
    ASSERT_TRUE(session->setLocked(false)) << session->describe();
    ASSERT_NE(WaitForSaver(Patient(kSeconds * 1000 + 20000)), 0);
    EXPECT_GE(MsSince(unlocked), kSeconds * 1000) << "the saver came before a fresh timeout";
}

// Lock on resume through each locker: a key past the grace locks the
// session within 2 s; one within the grace only ends the saver.
class LockOnResume : public IdleWatcher {
protected:
    // Presses the key once the saver has shown graceMs; the ms from the key
    // until the session's locker holds it, -1 when it never does.
    long KeyAndTimeTheLock(int graceMs, int waitMs) {
        const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
        if (saver == 0) return -1;
        Pause(graceMs);
        if (!session->pressKey()) return -1;
        const auto key = Clock::now();
        while (MsSince(key) < waitMs) {
            if (session->lockedNow()) return MsSince(key);
            Pause(20);
        }
        return -1;
    }
};

TEST_P(LockOnResume, AKeyPastTheGraceLocksTheSessionWithinTwoSeconds) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher({"--lock", "--lock-grace", "1"}));
    const long ms = KeyAndTimeTheLock(1500, Patient(10000));
    EXPECT_GE(ms, 0) << "no lock; " << session->describe() << "; the watcher's log: " << ReadWholeFile(logPath);
    EXPECT_LE(ms, Patient(2000)) << "the lock came late; the watcher's log: " << ReadWholeFile(logPath);
    EXPECT_TRUE(watcher.running()) << ReadWholeFile(logPath);
    // The watcher knows it too (a locker that tells nothing, by its grab).
    const std::regex said("the session is locked \\([^)]+\\) after [0-9]+ ms");
    const auto seen = Clock::now();
    while (!std::regex_search(ReadWholeFile(logPath), said) && MsSince(seen) < Patient(2000)) Pause(20);
    EXPECT_TRUE(std::regex_search(ReadWholeFile(logPath), said)) << ReadWholeFile(logPath);
}

TEST_P(LockOnResume, AKeyWithinTheGraceOnlyEndsTheSaver) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher({"--lock", "--lock-grace", "60"}));
    const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
    ASSERT_NE(saver, 0);
    ASSERT_TRUE(session->pressKey());
    ASSERT_NO_FATAL_FAILURE(ExpectSaverEnded(saver));
    Pause(3000);
    EXPECT_FALSE(session->lockedNow()) << session->describe() << "; the watcher's log: " << ReadWholeFile(logPath);
    EXPECT_EQ(ReadWholeFile(logPath).find("locking"), std::string::npos) << ReadWholeFile(logPath);
}

// A lock that fails (its locker ends with an error) or never comes up (10 s)
// is given up: the cover goes, the watcher says why, a notification tells
// the user, and the next idle period brings the saver again.
class FailingLock : public IdleWatcher {};

TEST_P(FailingLock, ALockThatFailsOrNeverComesIsGivenUpAndSaidAndIdleTriesAgain) {
    struct FailCase {
        const char* locker;
        const char* said;
        int withinMs;
    };
    const FailCase cases[] = {
        {"exit 3", "status 3", 5000},
        {"sleep 60", "within 10 s", 15000},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.locker);
        ASSERT_NO_FATAL_FAILURE(StartWatcher({"--lock", "--lock-grace", "0", "--locker", c.locker}));
        ASSERT_NE(WaitForSaver(Patient(kSeconds * 1000 + 20000)), 0);
        ASSERT_TRUE(session->pressKey());
        const auto key = Clock::now();
        // The user stays at the desktop meanwhile: no new idle period.
        while (ReadWholeFile(logPath).find("could not be locked") == std::string::npos &&
               MsSince(key) < Patient(c.withinMs)) {
            ASSERT_TRUE(session->pressKey());
            Pause(500);
        }
        const std::string log = ReadWholeFile(logPath);
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        const auto given = Clock::now();
        while (!session->saverGone() && MsSince(given) < Patient(1000)) Pause(20);
        EXPECT_TRUE(session->saverGone()) << "the cover stays; " << session->describe() << "; " << log;
        EXPECT_NE(session->describe().find("notified: The session was not locked: "), std::string::npos)
            << session->describe();
        // No key since: the session is idle, and the next period brings the saver.
        EXPECT_NE(WaitForSaver(Patient(kSeconds * 1000 + 20000)), 0) << log;
        watcher.kill();
    }
}

// The machine sleeps while the saver shows: with --lock the session is
// locked before it sleeps (the delay inhibitor held until then); without,
// the saver ends and the session sleeps unlocked.
class SleepLock : public IdleWatcher {};

TEST_P(SleepLock, LockedBeforeSleepWithLockAndTheSaverEndedWithout) {
    struct SleepCase {
        std::vector<std::string> args;
        const char* slept;
    };
    const SleepCase cases[] = {
        {{"--lock"}, "slept locked"},
        {{}, "slept unlocked"},
    };
    for (const SleepCase& c : cases) {
        SCOPED_TRACE(c.slept);
        ASSERT_NO_FATAL_FAILURE(StartWatcher(c.args));
        const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
        ASSERT_NE(saver, 0);
        EXPECT_EQ(session->sleepAndWake(), c.slept) << session->describe() << "; the watcher's log: "
                                                    << ReadWholeFile(logPath);
        EXPECT_TRUE(WaitUntilGone(saver, Patient(10000))) << "the saver stays through the sleep";
        watcher.kill();
        ASSERT_TRUE(session->setLocked(false));
    }
}

class ScreenSaverName : public IdleWatcher {
protected:
    // gdbus on the session's bus; its printed reply, "" when it failed.
    std::string Gdbus(const std::string& dest, const std::string& path, const std::string& method,
                      const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                                         "--method", method};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string reply;
        return RunToEnd(session->asUser(argv), session->clientEnv(), Patient(10000), &reply) == 0 ? reply : "";
    }
    // The pid of the name's owner now, 0 for none.
    pid_t OwnerPid() {
        const std::string owner = Gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus.GetNameOwner", {"org.freedesktop.ScreenSaver"});
        std::smatch match;
        if (!std::regex_search(owner, match, std::regex("'(:[0-9.]+)'"))) return 0;
        const std::string pid = Gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.GetConnectionUnixProcessID", {match[1].str()});
        return PidIn(pid, "uint32 ");
    }
    pid_t WaitForOwner(bool watcherOwns) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(Patient(10000));
        pid_t owner = OwnerPid();
        while ((owner == watcher.pid()) != watcherOwns && Clock::now() < deadline) {
            Pause(100);
            owner = OwnerPid();
        }
        return owner;
    }
};

TEST_P(ScreenSaverName, GetActiveSaysWhetherTheSaverShowsAndTheNameGoesToTheDesktopAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    EXPECT_EQ(OwnerPid(), watcher.pid()) << "the watcher does not serve the name";
    const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
    ASSERT_NE(saver, 0);
    for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"})
        EXPECT_EQ(Gdbus("org.freedesktop.ScreenSaver", path, "org.freedesktop.ScreenSaver.GetActive"), "(true,)\n")
            << path;
    ASSERT_TRUE(session->pressKey());
    ASSERT_NO_FATAL_FAILURE(ExpectSaverEnded(saver));
    EXPECT_EQ(Gdbus("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                    "org.freedesktop.ScreenSaver.GetActive"),
              "(false,)\n");

    // A desktop's locker that takes the name: the watcher gives way and
    // runs on, and serves the name again once that service leaves.
    ChildProcess desktop;
    const std::string log = session->userDir() + "/desktop.log";
    ASSERT_TRUE(desktop.start(session->asUser({Staged(VELOMIRE_DESKTOP_STANDIN), "--freedesktop-locker"}),
                              session->clientEnv(), log));
    const pid_t taken = WaitForOwner(false);
    EXPECT_NE(taken, watcher.pid()) << ReadWholeFile(log);
    EXPECT_NE(taken, 0) << ReadWholeFile(log);
    EXPECT_TRUE(watcher.running()) << ReadWholeFile(logPath);
    desktop.kill();
    EXPECT_EQ(WaitForOwner(true), watcher.pid()) << ReadWholeFile(logPath);
}

// Inhibits whose strings are 8 MB each, from many callers until the table
// is full: the watcher keeps a few hundred bytes of each, stays under 16 MB
// resident (and at its peak under that and the one call it reads at a time),
// and answers every call.
TEST_P(ScreenSaverName, InhibitsOfEightMegabyteStringsLeaveTheWatcherUnderSixteenMegabytes) {
    const long kBytes = 8L << 20, kMostKb = 16L << 10;
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    ASSERT_TRUE(session->inhibit()) << session->describe();  // the player's holds the saver off from the start
    std::vector<std::unique_ptr<ChildProcess>> callers;
    long granted = 0, refused = 0;
    // 16 callers of 4 huge and 60 short inhibits ask for the whole table, the
    // player's one already in it: the last short one and a 17th caller's huge
    // one find it full.
    for (int i = 0; i <= 16; ++i) {
        const std::string log = session->userDir() + "/flood" + std::to_string(i) + ".log";
        callers.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(callers.back()->start(session->asUser({Staged(VELOMIRE_SCREENSAVER_INHIBITOR), "--flood",
                                                           i < 16 ? "4" : "1", i < 16 ? "60" : "0",
                                                           std::to_string(kBytes)}),
                                          session->clientEnv(), log));
        ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find("granted ") != std::string::npos; }, Patient(60000)))
            << "caller " << i << ": " << ReadWholeFile(log) << "; the watcher's log: " << ReadWholeFile(logPath);
        long g = 0, r = 0;
        ASSERT_EQ(sscanf(ReadWholeFile(log).c_str(), "granted %ld refused %ld", &g, &r), 2) << ReadWholeFile(log);
        granted += g;
        refused += r;
    }
    EXPECT_EQ(granted, 1023);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(Gdbus("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                    "org.freedesktop.ScreenSaver.GetActive"),
              "(false,)\n");
    const long resident = StatusKb(watcher.pid(), "VmRSS:"), peak = StatusKb(watcher.pid(), "VmHWM:");
    printf("the watcher: %ld kB resident, %ld kB at its peak\n", resident, peak);
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, kMostKb);
    EXPECT_LT(peak, kMostKb + 2 * kBytes / 1024 + 64);
    EXPECT_TRUE(watcher.running()) << ReadWholeFile(logPath);
}

TEST_P(IdleWatcher, SigtermEndsTheWatcherAndLeavesNoSaver) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
    ASSERT_NE(saver, 0);
    ASSERT_EQ(kill(watcher.pid(), SIGTERM), 0);
    int code = -1;
    ASSERT_TRUE(watcher.wait(Patient(10000), &code)) << "the watcher did not end";
    EXPECT_EQ(code, 0) << ReadWholeFile(logPath);
    EXPECT_TRUE(WaitUntilGone(saver, Patient(2000))) << "the saver outlived its watcher";
    const auto deadline = Clock::now() + std::chrono::milliseconds(Patient(10000));
    while (!session->saverGone() && Clock::now() < deadline) Pause(100);
    EXPECT_TRUE(session->saverGone()) << session->describe();
}

TEST_P(IdleWatcher, SecondWatcherInTheSessionIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    std::string output;
    EXPECT_EQ(RunToEnd(Command({"--idle", "60"}), {}, Patient(10000), &output), 1) << output;
    EXPECT_NE(output.find("already runs"), std::string::npos) << output;
    EXPECT_EQ(PidIn(output), watcher.pid()) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_TRUE(watcher.running());
}

// Entries of a folder, "." and ".." aside.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

TEST_P(IdleWatcher, EnableWritesTheAutostartEntryAndStartsTheWatcherDisableUndoesBoth) {
    const std::string home = MakeUserFolder("velomire-idle-home");
    ASSERT_FALSE(home.empty());
    const std::map<std::string, std::string> env = {{"HOME", home}};
    const std::string autostart = home + "/.config/autostart";
    const std::string entry = autostart + "/velomire-idle.desktop";

    std::string output;
    ASSERT_EQ(RunToEnd(Command({"--idle-enable", "2"}, env), {}, Patient(20000), &output), 0) << output;
    const pid_t first = PidIn(output);
    detached.push_back(first);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find(entry), std::string::npos) << output;
    EXPECT_TRUE(Alive(first)) << output;
    EXPECT_EQ(Entries(autostart), std::vector<std::string>{"velomire-idle.desktop"});
    const std::string text = ReadWholeFile(entry);
    EXPECT_EQ(text.find("[Desktop Entry]\n"), 0u) << text;
    for (const std::string& line : std::vector<std::string>{"Type=Application", "X-GNOME-Autostart-enabled=true",
                                                            "NoDisplay=true", "Exec=" + Saver() + " --idle 2"})
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << " in " << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nName=[^\n]+\n"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nComment=[^\n]+\n"))) << text;

    // The enabled watcher holds the session.
    std::string refused;
    EXPECT_EQ(RunToEnd(Command({"--idle", "60"}), {}, Patient(10000), &refused), 1) << refused;
    EXPECT_EQ(PidIn(refused), first) << refused;

    // Enabling again replaces the entry and the watcher (a new timeout).
    ASSERT_EQ(RunToEnd(Command({"--idle-enable", "3"}, env), {}, Patient(20000), &output), 0) << output;
    const pid_t second = PidIn(output);
    detached.push_back(second);
    EXPECT_EQ(PidIn(output, "replacing pid "), first) << output;
    EXPECT_TRUE(WaitUntilGone(first, Patient(5000))) << "the first watcher stays";
    EXPECT_TRUE(Alive(second)) << output;
    EXPECT_NE(ReadWholeFile(entry).find("\nExec=" + Saver() + " --idle 3\n"), std::string::npos)
        << ReadWholeFile(entry);
    EXPECT_EQ(Entries(autostart), std::vector<std::string>{"velomire-idle.desktop"});

    ASSERT_EQ(RunToEnd(Command({"--idle-disable"}, env), {}, Patient(20000), &output), 0) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("removed"), std::string::npos) << output;
    EXPECT_EQ(PidIn(output), second) << output;
    EXPECT_TRUE(WaitUntilGone(second, Patient(5000))) << "the watcher stays";
    EXPECT_TRUE(Entries(autostart).empty());

    // Again: nothing left to undo, and it says so.
    ASSERT_EQ(RunToEnd(Command({"--idle-disable"}, env), {}, Patient(20000), &output), 0) << output;
    EXPECT_NE(output.find("no watcher was running"), std::string::npos) << output;
    RunToEnd({"rm", "-rf", home}, {}, 10000);
}

// Through the saver's own command line, with no session at all: refusals
// and "no source" are one line each and status 1.
TEST(IdleWatcherCommand, RefusesBadTimeoutsAndSaysWhichSourcesItTriedWhereNoneAnswers) {
    const std::string saver = Saver();
    const std::string runtime = MakeUserFolder("velomire-idle-none");
    ASSERT_FALSE(runtime.empty());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {{"--idle"}, {"1 to 86400"}},
        {{"--idle", "-600"}, {"1 to 86400"}},
        {{"--idle-enable", "600s"}, {"--idle-enable", "1 to 86400"}},
        {{"--idle", "600"}, {"no idle source", "Wayland: WAYLAND_DISPLAY is not set", "GNOME: ", "X11: DISPLAY is not set"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime,
                                         "HOME=" + runtime, saver};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string output;
        EXPECT_EQ(RunToEnd(AsSessionUser(argv), {}, Patient(10000), &output), 1) << c.args.back() << ": " << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        for (const std::string& said : c.said) EXPECT_NE(output.find(said), std::string::npos) << said << " in " << output;
    }
    RunToEnd({"rm", "-rf", runtime}, {}, 10000);
}

// Programs of the same user that take the names the watcher asks and never
// answer: a new silent owner twice a second (each new owner is asked), or
// once with Plasma's power management's name too (asked at the timeout),
// and a rival that takes and drops the name 100 times a second; and a
// session manager that never answers.
const char kFreedesktop[] = "org.freedesktop.ScreenSaver";
const char kGnome[] = "org.gnome.ScreenSaver";
const SessionRow kRivalRows[] = {
    {"freedesktop_silent", MakeXvfbWithBus, {"2", kFreedesktop}, 2},
    {"gnome_silent", MakeXvfbWithBus, {"2", kGnome}, 2},
    {"plasma_silent", MakeXvfbWithBus, {"0", kFreedesktop, "org.kde.Solid.PowerManagement.PolicyAgent"}, 2},
    {"freedesktop_flapping", MakeXvfbWithBus, {"100", kFreedesktop}, 2},
    {"gnome_flapping", MakeXvfbWithBus, {"100", kGnome}, 2},
    // GNOME's session manager, asked IsInhibited at the timeout.
    {"mutter_silent_session_manager", MakeMutterSessionWithSilentSessionManager},
};

// What the watcher promises whatever another program does, and what a
// loaded machine may add to it (scheduling, the saver's own start and end).
const int kPromiseMs = 100;
const int kLoadMarginMs = 400;

class RivalOwner : public IdleWatcher {
protected:
    void TearDown() override {
        rival.kill();
        IdleWatcher::TearDown();
    }
    void StartRival() {
        const std::string log = session->userDir() + "/rival.log";
        std::vector<std::string> argv = {Staged(VELOMIRE_DESKTOP_STANDIN), "--rival"};
        argv.insert(argv.end(), GetParam().rival.begin(), GetParam().rival.end());
        ASSERT_TRUE(rival.start(session->asUser(argv), session->clientEnv(), log));
        const auto deadline = Clock::now() + std::chrono::milliseconds(Patient(10000));
        while (ReadWholeFile(log).find("ready") == std::string::npos) {
            ASSERT_TRUE(rival.running() && Clock::now() < deadline) << "the rival did not start: " << ReadWholeFile(log);
            Pause(10);
        }
    }
    // Two RandR monitors on the session's one screen: a saver and a companion.
    void SplitScreen() {
        const std::map<std::string, std::string> env = {{"DISPLAY", session->clientEnv().at("DISPLAY")}};
        for (const char* monitor : {"LEFT 512/135x768/203+0+0 screen", "RIGHT 512/135x768/203+512+0 none"}) {
            std::istringstream words(monitor);
            std::vector<std::string> argv = {"xrandr", "--setmonitor"};
            for (std::string word; words >> word;) argv.push_back(word);
            ASSERT_EQ(RunToEnd(argv, env, Patient(10000)), 0) << monitor;
        }
    }
    // How long until pred holds, checked every 5 ms; -1 past timeoutMs.
    template <typename Pred>
    long MsUntil(Pred pred, int timeoutMs) {
        const auto start = Clock::now();
        while (!pred()) {
            if (MsSince(start) > timeoutMs) return -1;
            Pause(5);
        }
        return MsSince(start);
    }
    long LinesWith(const std::string& text) {
        std::istringstream lines(ReadWholeFile(logPath));
        long count = 0;
        for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
        return count;
    }
    ChildProcess rival;
};

TEST_P(RivalOwner, NeitherSilenceNorFlappingDelaysTheSaverItsEndOrTheWatchersEnd) {
    const size_t outputs = GetParam().outputs;
    if (outputs == 2) ASSERT_NO_FATAL_FAILURE(SplitScreen());
    const auto active = Clock::now();
    ASSERT_TRUE(session->pressKey());
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    if (!GetParam().rival.empty()) ASSERT_NO_FATAL_FAILURE(StartRival());
    const int bound = Patient(kPromiseMs + kLoadMarginMs);

    // The saver within the promise of its timeout, counted from the key.
    ASSERT_GE(MsUntil([&] { return !Savers().empty(); }, Patient(kSeconds * 1000 + 20000)), 0)
        << "no saver: " << ReadWholeFile(logPath);
    const long startedAfter = MsSince(active);
    EXPECT_GE(startedAfter, kSeconds * 1000) << "the saver came before the timeout";
    EXPECT_LE(startedAfter, kSeconds * 1000 + bound) << ReadWholeFile(logPath);

    // The saver and its companion, then the first key ends both.
    ASSERT_GE(MsUntil([&] { return Savers().size() == outputs; }, Patient(20000)), 0)
        << "no companion: " << ReadWholeFile(logPath);
    Pause(1500);  // NOTE: the saver takes keys once its window shows
    const auto key = Clock::now();
    ASSERT_TRUE(session->pressKey());
    EXPECT_GE(MsUntil([&] { return Savers().empty(); }, Patient(10000)), 0)
        << "a saver stays after the key: " << ReadWholeFile(logPath);
    const long uncoveredAfter = MsSince(key);
    EXPECT_LE(uncoveredAfter, bound) << "every output uncovered after " << uncoveredAfter << " ms";

    // The watcher, between savers, ends at SIGTERM.
    const auto term = Clock::now();
    ASSERT_EQ(kill(watcher.pid(), SIGTERM), 0);
    int code = -1;
    ASSERT_TRUE(watcher.wait(Patient(10000), &code)) << "the watcher did not end";
    const long endedAfter = MsSince(term);
    EXPECT_EQ(code, 0) << ReadWholeFile(logPath);
    EXPECT_LE(endedAfter, bound) << "the watcher ended " << endedAfter << " ms after SIGTERM";

    printf("%s: saver %ld ms after the key, every output uncovered %ld ms after the key, the watcher ended %ld ms "
           "after SIGTERM\n",
           GetParam().name, startedAfter, uncoveredAfter, endedAfter);
    // Each change of owner is said once a minute at most.
    EXPECT_LE(LinesWith("passed to"), 1) << ReadWholeFile(logPath);
    EXPECT_LE(LinesWith("served by the watcher again"), 1) << ReadWholeFile(logPath);
}

class LateLocker : public IdleWatcher {};

// Until a new locker answers, the session counts as unlocked: a saver shown
// meanwhile stays below the lock screen, and the answer "locked" ends it.
TEST_P(LateLocker, SaverShownBeforeTheLockersAnswerEndsAtTheAnswerLocked) {
    ASSERT_NO_FATAL_FAILURE(StartWatcher());
    const pid_t saver = WaitForSaver(Patient(kSeconds * 1000 + 20000));
    ASSERT_NE(saver, 0);
    ChildProcess locker;
    const std::string log = session->userDir() + "/late_locker.log";
    ASSERT_TRUE(locker.start(session->asUser({Staged(VELOMIRE_DESKTOP_STANDIN), "--late-gnome-locker", "1500"}),
                             session->clientEnv(), log));
    const auto deadline = Clock::now() + std::chrono::milliseconds(Patient(10000));
    while (ReadWholeFile(log).find("ready") == std::string::npos && Clock::now() < deadline) Pause(10);
    ASSERT_NE(ReadWholeFile(log).find("ready"), std::string::npos) << ReadWholeFile(log);
    Pause(500);
    EXPECT_TRUE(Alive(saver)) << "the saver ended before the locker answered: " << ReadWholeFile(logPath);
    EXPECT_TRUE(WaitUntilGone(saver, Patient(10000))) << "the answer \"locked\" left the saver: "
                                                      << ReadWholeFile(logPath);
    EXPECT_NE(ReadWholeFile(logPath).find("the session locked (org.gnome.ScreenSaver)"), std::string::npos)
        << ReadWholeFile(logPath);
    locker.kill();
}

// --lock in a session where nothing can lock (no session bus, no logind) is
// refused at the start, and enabling it writes no entry; a named locker is
// a way to lock.
TEST(IdleWatcherCommand, LockWhereNothingCanLockIsRefusedAndEnablesNothing) {
    const std::string saver = Saver();
    const std::string runtime = MakeUserFolder("velomire-idle-nolock");
    ASSERT_FALSE(runtime.empty());
    struct Case {
        std::vector<std::string> args;
        bool refusedForTheLock;
    };
    const Case cases[] = {
        {{"--idle", "600", "--lock"}, true},
        {{"--idle-enable", "600", "--lock"}, true},
        {{"--idle", "600", "--lock", "--lock-grace", "0"}, true},
        {{"--idle", "600", "--lock", "--locker", "i3lock"}, false},
        {{"--idle-enable", "600", "--lock", "--locker", "i3lock"}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime,
                                         "HOME=" + runtime, "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + runtime + "/none",
                                         saver};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string output;
        EXPECT_EQ(RunToEnd(AsSessionUser(argv), {}, Patient(10000), &output), 1) << shown << ": " << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << shown << ": " << output;
        const bool refused = output.find("nothing can lock") != std::string::npos;
        EXPECT_EQ(refused, c.refusedForTheLock) << shown << ": " << output;
        if (refused) {
            EXPECT_NE(output.find("--locker"), std::string::npos) << output;
        }
        if (c.refusedForTheLock) {
            EXPECT_EQ(ReadWholeFile(runtime + "/.config/autostart/velomire-idle.desktop"), "") << shown;
        }
    }
    RunToEnd({"rm", "-rf", runtime}, {}, 10000);
}

INSTANTIATE_TEST_SUITE_P(Desktops, IdleWatcher, ::testing::ValuesIn(kRows), RowName);
INSTANTIATE_TEST_SUITE_P(Desktops, IdleInhibitor, ::testing::ValuesIn(kInhibitorRows), RowName);
INSTANTIATE_TEST_SUITE_P(Bus, ScreenSaverName, ::testing::ValuesIn(kBusRows), RowName);
INSTANTIATE_TEST_SUITE_P(Lockers, ScreenLock, ::testing::ValuesIn(kLockRows), RowName);
INSTANTIATE_TEST_SUITE_P(Bus, LateLocker, ::testing::ValuesIn(kBusRows), RowName);
INSTANTIATE_TEST_SUITE_P(Bus, RivalOwner, ::testing::ValuesIn(kRivalRows), RowName);
INSTANTIATE_TEST_SUITE_P(Lockers, LockOnResume, ::testing::ValuesIn(kLockOnResumeRows), RowName);
const SessionRow kSleepRows[] = {{"logind", MakeXvfbWithLogind}};
std::unique_ptr<IdleSession> MakeXvfbWithNotifications() { return WithSessionBus(MakeXvfb(), BusRole::Notifications); }
const SessionRow kFailingLockRows[] = {{"notified", MakeXvfbWithNotifications}};
INSTANTIATE_TEST_SUITE_P(Notified, FailingLock, ::testing::ValuesIn(kFailingLockRows), RowName);
INSTANTIATE_TEST_SUITE_P(Logind, SleepLock, ::testing::ValuesIn(kSleepRows), RowName);

}  // namespace

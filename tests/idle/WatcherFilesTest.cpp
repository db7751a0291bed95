// The watcher's own files against what another program or user left in
// their place: the session's lock (a FIFO, a hard link, a lock held by a
// process that is no watcher, in a runtime folder others can write or in a
// private one), the folder in /tmp another user made first, and the
// autostart entry's Exec line for any path. The watcher runs as this test's
// user (or the session's, where another user is needed), through the saver
// as a user starts it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "session/Autostart.h"
#include "SessionUser.h"
#include "StagedFiles.h"
#include "WaitFor.h"

namespace {

bool Alive(pid_t pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// A folder of this test's own under /tmp, in the given mode.
std::string MakeFolder(const char* prefix, mode_t mode) {
    std::string dir = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return "";
    chmod(dir.c_str(), mode);
    return dir;
}

// The saver's idle commands with only this environment: no idle source
// answers, so each reaches the lock and ends.
int RunSaver(const std::vector<std::string>& args, const std::string& runtime, const std::string& display,
             std::string* output) {
    std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime,
                                     "HOME=" + runtime, "DISPLAY=" + display,
                                     std::string(VELOMIRE_NATIVE_DIR) + "/velomire"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunToEnd(argv, {}, Patient(10000), output);
}

// "x11-" and the display, as the watcher names its lock.
std::string LockName(const std::string& display) {
    std::string name = "velomire-idle-x11-" + display + ".lock";
    std::replace(name.begin(), name.end(), ':', '_');
    return name;
}

enum class Planted {
    Fifo,      // a FIFO at the lock's path
    HardLink,  // a second name of a file of the user's
    HeldLock,  // a lock file naming another process of the user's, held by one that is no watcher
};

struct LockCase {
    const char* name;
    mode_t folderMode;  // of the runtime folder: 0700, or one any user may write
    Planted planted;
    std::string idleSays;  // what `--idle` says about the lock (no idle source answers after it)
};

TEST(WatcherLock, WhatIsPlantedAtTheLocksPathIsNeitherWaitedOnNorWrittenNorSignalled) {
    const LockCase cases[] = {
        {"a FIFO", 0700, Planted::Fifo, "is not the watcher's lock"},
        {"a hard link", 0700, Planted::HardLink, "is not the watcher's lock"},
        {"a held lock naming another process, in a folder any user may write", 0777, Planted::HeldLock,
         "no idle source answers"},
        {"a held lock naming another process, in the user's own folder", 0700, Planted::HeldLock,
         "an idle watcher already runs in this session (pid " + std::to_string(getpid()) + ")"},
    };
    const std::string display = ":lock-test-" + std::to_string(getpid());  // a session of this test alone
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string runtime = MakeFolder("velomire-lock", c.folderMode);
        ASSERT_FALSE(runtime.empty());
        const std::string lock = runtime + "/" + LockName(display);
        const std::string victim = runtime + "/notes";
        const std::string notes = "the user's notes\n";
        ChildProcess bystander;
        int held = -1;
        switch (c.planted) {
        case Planted::Fifo: ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); break;
        case Planted::HardLink:
            std::ofstream(victim) << notes;
            ASSERT_EQ(link(victim.c_str(), lock.c_str()), 0);
            break;
        case Planted::HeldLock: {
            ASSERT_TRUE(bystander.start({"sleep", "60"}, {}));
            held = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            ASSERT_GE(held, 0);
            const std::string pid = std::to_string(bystander.pid()) + "\n";
            ASSERT_EQ(write(held, pid.data(), pid.size()), (ssize_t)pid.size());
            struct flock whole = {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
            ASSERT_EQ(fcntl(held, F_SETLK, &whole), 0);
            break;
        }
        }

        std::string output;
        EXPECT_EQ(RunSaver({"--idle-disable"}, runtime, display, &output), 0) << output;
        EXPECT_NE(output.find("no watcher was running"), std::string::npos) << output;
        EXPECT_EQ(RunSaver({"--idle", "600"}, runtime, display, &output), 1) << output;
        EXPECT_NE(output.find(c.idleSays), std::string::npos) << output;
        if (c.planted == Planted::HardLink) {
            EXPECT_EQ(ReadWholeFile(victim), notes);
        }
        if (c.planted == Planted::HeldLock) {
            EXPECT_TRUE(Alive(bystander.pid())) << "the other process was signalled";
        }

        if (held >= 0) close(held);
        RunToEnd({"rm", "-rf", runtime}, {}, 10000);
    }
    // The private folder that the watcher took in place of the one others
    // may write.
    unlink(("/tmp/velomire-" + std::to_string(getuid()) + "/" + LockName(display)).c_str());
}

// The genuine watcher is still the one that `--idle-disable` stops.
TEST(WatcherLock, TheSessionsOwnWatcherIsStopped) {
    PrivateXvfb xvfb("640x480x24");
    ASSERT_TRUE(xvfb.ok());
    const std::string runtime = MakeFolder("velomire-lock", 0700);
    ASSERT_FALSE(runtime.empty());
    const std::string log = runtime + "/watcher.log";
    ChildProcess watcher;
    ASSERT_TRUE(watcher.start({"env", "-i", "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime,
                               "DISPLAY=" + xvfb.display(), std::string(VELOMIRE_NATIVE_DIR) + "/velomire", "--idle",
                               "600"},
                              {}, log));
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find("watching for") != std::string::npos; }, Patient(10000)))
        << ReadWholeFile(log);
    std::string output;
    EXPECT_EQ(RunSaver({"--idle-disable"}, runtime, xvfb.display(), &output), 0) << output;
    EXPECT_NE(output.find("stopped the watcher (pid " + std::to_string(watcher.pid()) + ")"), std::string::npos)
        << output;
    int code = -1;
    EXPECT_TRUE(watcher.wait(Patient(5000), &code)) << "the watcher stays";
    EXPECT_EQ(code, 0);
    RunToEnd({"rm", "-rf", runtime}, {}, 10000);
}

// Another user made /tmp/velomire-UID first and no runtime folder is set:
// the lock goes to the user's state folder in the home, where the second
// watcher finds it and `--idle-disable` stops the first.
TEST(WatcherLock, AnotherUsersFolderInTmpSendsTheLockHome) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to act as two users";
    const passwd* user = getpwnam("nobody");
    ASSERT_NE(user, nullptr);
    const std::string taken = "/tmp/velomire-" + std::to_string(user->pw_uid);
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0) << taken << " exists already: remove it";
    const std::unique_ptr<const char, void (*)(const char*)> untake(taken.c_str(),
                                                                    [](const char* path) { std::filesystem::remove_all(path); });
    PrivateXvfb xvfb("640x480x24");
    ASSERT_TRUE(xvfb.ok());
    const std::string home = MakeUserFolder("velomire-lock-home");
    const std::string logs = MakeFolder("velomire-lock-log", 0700);
    ASSERT_FALSE(home.empty() || logs.empty());
    const std::vector<std::string> env = {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + home,
                                          "DISPLAY=" + xvfb.display(),
                                          StagedProgram(std::string(VELOMIRE_NATIVE_DIR) + "/velomire")};
    const auto asUser = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = env;
        argv.insert(argv.end(), args.begin(), args.end());
        return AsSessionUser(argv);
    };
    ChildProcess watcher;
    ASSERT_TRUE(watcher.start(asUser({"--idle", "600"}), {}, logs + "/watcher.log"));
    EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(logs + "/watcher.log").find("watching for") != std::string::npos; },
                        Patient(10000)))
        << ReadWholeFile(logs + "/watcher.log");
    const std::string folder = home + "/.local/state/velomire";
    struct stat st = {};
    EXPECT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, user->pw_uid);
    EXPECT_EQ(ReadWholeFile(folder + "/" + LockName(xvfb.display())), std::to_string(watcher.pid()) + "\n");

    std::string output;
    EXPECT_EQ(RunToEnd(asUser({"--idle", "600"}), {}, Patient(10000), &output), 1) << output;
    EXPECT_NE(output.find("an idle watcher already runs in this session (pid " + std::to_string(watcher.pid()) + ")"),
              std::string::npos)
        << output;
    // Once the other user's folder is gone, a later watcher still finds the
    // lock in the home, and starts no second watcher in a new /tmp folder.
    ASSERT_EQ(rmdir(taken.c_str()), 0);
    EXPECT_EQ(RunToEnd(asUser({"--idle", "600"}), {}, Patient(10000), &output), 1) << output;
    EXPECT_NE(output.find("an idle watcher already runs in this session (pid " + std::to_string(watcher.pid()) + ")"),
              std::string::npos)
        << output;
    EXPECT_EQ(RunToEnd(asUser({"--idle-disable"}), {}, Patient(10000), &output), 0) << output;
    EXPECT_NE(output.find("stopped the watcher (pid " + std::to_string(watcher.pid()) + ")"), std::string::npos)
        << output;
    int code = -1;
    EXPECT_TRUE(watcher.wait(Patient(5000), &code)) << "the watcher stays";
    RunToEnd({"rm", "-rf", home, logs}, {}, 10000);
}

// The Exec value for each path, as the desktop entry rules have it: quoted
// when it holds more than plain path characters, ", `, $ and \ escaped in
// the quotes, % doubled, then the value's own escapes (\\, \n, \t, \r).
TEST(AutostartEntry, ExecNamesAnyPathOnItsOneLineOrTheEntryIsRefused) {
    struct ExecCase {
        std::string path;
        std::string exec;
    };
    const ExecCase cases[] = {
        {"/usr/bin/velomire", "/usr/bin/velomire"},
        {"/opt/my saver/velomire", R"("/opt/my saver/velomire")"},
        {"/opt/a\"b/velomire", R"("/opt/a\\"b/velomire")"},
        {"/opt/a\\b/velomire", R"("/opt/a\\\\b/velomire")"},
        {"/opt/$HOME`id`/velomire", R"("/opt/\\$HOME\\`id\\`/velomire")"},
        {"/opt/100%/velomire", R"("/opt/100%%/velomire")"},
        {"/opt/a\nb/velomire", R"("/opt/a\nb/velomire")"},
        {"/opt/a\tb\rc/velomire", R"("/opt/a\tb\rc/velomire")"},
        {"/opt/caf\xc3\xa9/velomire", "\"/opt/caf\xc3\xa9/velomire\""},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.exec);
        const std::string entry = idle::AutostartEntry(c.path, 600);
        EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 7) << entry;
        EXPECT_NE(entry.find("\nExec=" + c.exec + " --idle 600\n"), std::string::npos) << entry;
    }

    const std::string home = MakeFolder("velomire-autostart", 0700);
    ASSERT_FALSE(home.empty());
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    for (const std::string path : {"/opt/a\x01" "b/velomire", "/opt/a\x7f/velomire", "/opt/\xff/velomire",
                                   "/opt/\xc3/velomire", "/opt/\xed\xa0\x80/velomire"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(idle::AutostartEntry(path, 600), "");
        std::string why;
        EXPECT_FALSE(idle::WriteAutostartEntry(path, 600, &why));
        EXPECT_NE(why.find("cannot name"), std::string::npos) << why;
        EXPECT_EQ(ReadWholeFile(idle::AutostartEntryPath()), "");
    }
    RunToEnd({"rm", "-rf", home}, {}, 10000);
}

// The lock options follow the timeout, the locker's command line as one
// argument, under the same quoting as the path.
TEST(AutostartEntry, ExecKeepsTheLockOptionsAndTheLockersWordsExactly) {
    struct LockExecCase {
        std::vector<std::string> more;
        std::string tail;
    };
    const LockExecCase cases[] = {
        {{"--lock"}, " --lock"},
        {{"--lock", "--lock-grace", "0"}, " --lock --lock-grace 0"},
        {{"--lock", "--locker", "swaylock -f -c 336699"}, R"( --lock --locker "swaylock -f -c 336699")"},
        {{"--lock", "--locker", "i3lock"}, " --lock --locker i3lock"},
        {{"--lock", "--locker", "sh -c 'echo $HOME \"%u\"'"},
         R"( --lock --locker "sh -c 'echo \\$HOME \\"%%u\\"'")"},
        {{"--lock", "--locker", "a\\b"}, R"( --lock --locker "a\\\\b")"},
    };
    for (const LockExecCase& c : cases) {
        SCOPED_TRACE(c.tail);
        const std::string entry = idle::AutostartEntry("/usr/bin/velomire", 600, c.more);
        EXPECT_NE(entry.find("\nExec=/usr/bin/velomire --idle 600" + c.tail + "\n"), std::string::npos) << entry;
    }
    EXPECT_EQ(idle::AutostartEntry("/usr/bin/velomire", 600, {"--lock", "--locker", "a\x01"}), "");
}

}  // namespace

// ---- mutter: GNOME's compositor, headless in a D-Bus session of its own;
// its idle monitor on the bus, the tests' stand-in for the session manager
// (publishing its inhibitors as the real one does), and a keyboard on its
// seat. mutter has no screenshot tool without its shell: what the saver
// holds and does says whether it covers the output (the GNOME watcher test
// reads the same from its Wayland log).
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <cstdio>
#include <sstream>

#include "HeadlessMutter.h"
#include "IdleSession.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class MutterSession : public IdleSession {
public:
    explicit MutterSession(bool silentSessionManager) {
        if (!m_mutter.ok()) {
            m_error = m_mutter.error();
            return;
        }
        // NOTE: mutter adds the remote-desktop keyboard to the seat at its
        // first key, which no window receives.
        if (!m_mutter.startSessionManager(true, silentSessionManager) || !m_mutter.startKeyboard() || !m_mutter.pressKey())
            m_error = "the session manager's stand-in or the keyboard did not start: " + m_mutter.log();
    }

    std::string error() const override { return m_error; }
    std::map<std::string, std::string> clientEnv() const override {
        return m_mutter.clientEnv();
    }
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const override {
        return m_mutter.asUser(argv);
    }
    std::string userDir() const override { return m_mutter.runtimeDir(); }

    bool pressKey() override { return m_mutter.pressKey(); }
    bool inhibit() override { return (m_cookie = m_mutter.inhibit(8)) != 0; }
    bool release() override { return m_mutter.uninhibit(m_cookie); }

    // The running saver holds buffers of the output's size (the size of
    // mutter's full-screen configure: shared-memory files, as software GL
    // draws into, 4 bytes a pixel) and goes on drawing (its CPU time grows).
    bool saverCovers() override {
        const pid_t saver = Saver();
        if (saver == 0 || OutputSizedBuffers(saver) == 0) return false;
        const long before = CpuTicks(saver);
        usleep(300 * 1000);
        return CpuTicks(saver) > before;
    }
    bool saverGone() override { return Saver() == 0; }
    std::string describe() override {
        const pid_t saver = Saver();
        if (saver == 0) return "no saver runs on mutter";
        return "a saver runs (pid " + std::to_string(saver) + ") with " + std::to_string(OutputSizedBuffers(saver)) +
               " buffers of the output's size";
    }

private:
    // The saver running in this session: the program, not the watcher,
    // whose runtime folder is this one.
    pid_t Saver() const {
        DIR* proc = opendir("/proc");
        if (proc == nullptr) return 0;
        pid_t found = 0;
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = (pid_t)atoi(entry->d_name);
            if (pid <= 0 || found != 0) continue;
            char exe[4096] = {};
            const std::string dir = "/proc/" + std::string(entry->d_name);
            if (readlink((dir + "/exe").c_str(), exe, sizeof exe - 1) <= 0) continue;
            const std::string program(exe);
            if (program.size() < 9 || program.compare(program.size() - 9, 9, "/velomire") != 0) continue;
            std::string environ = ReadText(dir + "/environ");
            for (char& c : environ)
                if (c == '\0') c = '\n';
            if (("\n" + environ).find("\nXDG_RUNTIME_DIR=" + userDir() + "\n") != std::string::npos) found = pid;
        }
        closedir(proc);
        return found;
    }
    static int OutputSizedBuffers(pid_t saver) {
        const unsigned long size = (unsigned long)HeadlessMutter::kWidth * HeadlessMutter::kHeight * 4;
        std::istringstream maps(ReadText("/proc/" + std::to_string(saver) + "/maps"));
        int count = 0;
        for (std::string line; std::getline(maps, line);) {
            unsigned long from = 0, to = 0;
            if (line.find("/memfd:") == std::string::npos || sscanf(line.c_str(), "%lx-%lx", &from, &to) != 2)
                continue;
            if (to - from == size) ++count;
        }
        return count;
    }
    static long CpuTicks(pid_t saver) {
        const std::string stat = ReadText("/proc/" + std::to_string(saver) + "/stat");
        const size_t paren = stat.rfind(')');
        long utime = 0, stime = 0;
        if (paren == std::string::npos ||
            sscanf(stat.c_str() + paren + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                   &stime) != 2)
            return -1;
        return utime + stime;
    }

    HeadlessMutter m_mutter;
    std::string m_error;
    unsigned m_cookie = 0;
};

}  // namespace

std::unique_ptr<IdleSession> MakeMutterSession() { return std::make_unique<MutterSession>(false); }
std::unique_ptr<IdleSession> MakeMutterSessionWithSilentSessionManager() {
    return std::make_unique<MutterSession>(true);
}

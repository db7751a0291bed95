// The staged copies (StagedFiles.h): one folder per test process, every
// user may read it and run what it holds, removed at the process's exit by
// the process that made it.
#include "StagedFiles.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// What a program of the native build looks for in its own folder.
const char* const kBesideEachOther[] = {"velomire", "velomire-wayland.so", "velomire-idle"};

[[noreturn]] void Fail(const std::string& what, const std::string& why = strerror(errno)) {
    fprintf(stderr, "cannot stage %s for the session's user: %s\n", what.c_str(), why.c_str());
    exit(1);
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

class Stage {
public:
    ~Stage() {
        // NOTE: a forked child that exits through exit() runs this too; only
        // the process that made the folder removes it.
        if (!m_dir.empty() && getpid() == m_owner) nftw(m_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string copy(const std::string& given) {
        std::lock_guard<std::mutex> hold(m_lock);
        char* real = realpath(given.c_str(), nullptr);
        if (real == nullptr) Fail(given);
        const std::string path = real;
        free(real);
        const auto known = m_copies.find(path);
        if (known != m_copies.end()) return known->second;
        if (m_dir.empty()) makeFolder();
        // The name it was given: a program looks for its neighbours by it.
        const size_t slash = given.rfind('/');
        const std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
        const std::string target = m_dir + "/" + name;
        for (const auto& entry : m_copies)
            if (entry.second == target) Fail(path, entry.first + " is staged under the same name");
        copyFile(path, target);
        m_copies[path] = target;
        return target;
    }

private:
    void makeFolder() {
        char dir[] = "/tmp/velomire-staged-XXXXXX";
        if (mkdtemp(dir) == nullptr || chmod(dir, 0755) != 0) Fail("a folder in /tmp");
        m_dir = dir;
        m_owner = getpid();
    }

    // Readable by everyone; executable by everyone when it was by anyone.
    static void copyFile(const std::string& from, const std::string& to) {
        const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (in < 0 || fstat(in, &info) != 0) Fail(from);
        if (!S_ISREG(info.st_mode)) Fail(from, "not a regular file");
        const mode_t mode = (info.st_mode & 0111) != 0 ? 0755 : 0644;
        const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (out < 0) Fail(from);
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = read(in, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail(from);
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(out, buffer + done, (size_t)(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) Fail(from + " to " + to);
                done += w;
            }
        }
        close(in);
        // The umask may have taken bits away.
        if (fchmod(out, mode) != 0 || close(out) != 0) Fail(from + " to " + to);
    }

    std::mutex m_lock;
    std::string m_dir;
    pid_t m_owner = 0;
    std::map<std::string, std::string> m_copies;  // real source path -> its copy
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

}  // namespace

std::string Staged(const std::string& path) { return TheStage().copy(path); }

std::string StagedProgram(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    for (const char* name : kBesideEachOther) {
        const std::string sibling = folder + "/" + name;
        if (sibling != path && access(sibling.c_str(), F_OK) == 0) Staged(sibling);
    }
    return Staged(path);
}

// Messages to a standard error that nobody reads fast enough: the writer in
// a child whose descriptor 2 is set up as each row says, then the saver and
// the watcher themselves with a full pipe there. A message may be dropped or
// cut; the writer must never wait, nor make the pipe it shares non-blocking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "MessageOutput.h"
#include "Patience.h"

namespace {

const size_t kFiller = 65536;  // a pipe's default capacity on Linux

// What stands behind descriptor 2.
enum class Behind {
    Pipe,              // read after the writer ends
    FullPipe,          // filled to its capacity first
    PipeNobodyReads,   // its reader closed
    PipeOfAnotherUser, // one this process may not open again
    FullPipeOfAnotherUser,
    File,              // a log file with a line in it already
};

struct Pipe {
    int read = -1, write = -1;
};

Pipe MakePipe() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    return {fds[0], fds[1]};
}

// Fills a pipe until it takes no more; the bytes written.
size_t Fill(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'f');
    size_t total = 0;
    ssize_t n;
    while ((n = write(fd, chunk.data(), chunk.size())) > 0) total += (size_t)n;
    fcntl(fd, F_SETFL, flags);
    return total;
}

std::string ReadAll(int fd) {
    std::string all;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, (size_t)n);
    return all;
}

// Waits for a child up to a limit; false (and the child killed) when it is
// still there, *status otherwise.
bool WaitLimited(pid_t pid, int ms, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (waitpid(pid, status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Makes a pipe impossible for this process to open again through /proc: as
// root, by becoming another user (the pipe stays root's, mode 0600);
// otherwise by taking every permission from the pipe.
void LoseThePipe(int fd) {
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            _exit(3);
    } else if (fchmod(fd, 0) != 0) {
        _exit(3);
    }
}

struct WriterCase {
    const char* name;
    Behind behind;
    std::string text;
    // What the reader finds after the filler (if any); "" for nothing.
    std::function<void(const std::string&)> check;
};

void Exactly(const std::string& expected, const std::string& read) { EXPECT_EQ(read, expected); }

TEST(MessageOutput, NeverWaitsNorChangesTheSharedPipeAndCutsOrDropsWhatDoesNotFit) {
    std::string accents;
    for (int i = 0; i < 3000; ++i) accents += "\xc3\xa9";  // é: 6000 bytes
    const WriterCase cases[] = {
        {"a line", Behind::Pipe, "hello", [](const std::string& r) { Exactly("velomire: hello\n", r); }},
        {"a newline in the text stays in its line", Behind::Pipe, "a\nb",
         [](const std::string& r) { Exactly("velomire: a\\nb\n", r); }},
        {"a line longer than a pipe takes at once is cut between characters", Behind::Pipe, accents,
         [](const std::string& r) {
             EXPECT_LE(r.size(), common::kLongestMessageLine);
             EXPECT_GT(r.size(), common::kLongestMessageLine - 16);
             ASSERT_EQ(r.compare(0, 10, "velomire: "), 0) << r.substr(0, 20);
             const std::string tail = " [...]\n";
             ASSERT_GT(r.size(), tail.size());
             EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
             const std::string body = r.substr(10, r.size() - 10 - tail.size());
             EXPECT_EQ(body.size() % 2, 0u);
             for (size_t i = 0; i < body.size(); i += 2) ASSERT_EQ(body.compare(i, 2, "\xc3\xa9"), 0) << i;
         }},
        {"a full pipe: dropped", Behind::FullPipe, "hello", [](const std::string& r) { Exactly("", r); }},
        {"a pipe nobody reads: dropped, and no SIGPIPE", Behind::PipeNobodyReads, "hello", nullptr},
        {"another user's pipe with room", Behind::PipeOfAnotherUser, "hello",
         [](const std::string& r) { Exactly("velomire: hello\n", r); }},
        {"another user's full pipe: dropped", Behind::FullPipeOfAnotherUser, "hello",
         [](const std::string& r) { Exactly("", r); }},
        {"a log file: appended", Behind::File, "hello",
         [](const std::string& r) { Exactly("before\nvelomire: hello\n", r); }},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe p;
        std::string file;
        int target = -1;
        size_t filled = 0;
        if (c.behind == Behind::File) {
            file = ::testing::TempDir() + "velomire-message-output-" + std::to_string(getpid());
            target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
            ASSERT_EQ(write(target, "before\n", 7), 7);
        } else {
            p = MakePipe();
            ASSERT_GE(p.read, 0);
            target = p.write;
            if (c.behind == Behind::FullPipe || c.behind == Behind::FullPipeOfAnotherUser) {
                filled = Fill(p.write);
                ASSERT_EQ(filled, kFiller);
            }
            if (c.behind == Behind::PipeNobodyReads) {
                close(p.read);
                p.read = -1;
            }
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(target, STDERR_FILENO);
            if (c.behind == Behind::PipeOfAnotherUser || c.behind == Behind::FullPipeOfAnotherUser)
                LoseThePipe(STDERR_FILENO);
            common::SetMessagePrefix("velomire");
            common::Say(c.text);
            _exit(0);
        }
        int status = 0;
        EXPECT_TRUE(WaitLimited(child, Patient(5000), &status)) << "the writer waited";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(fcntl(target, F_GETFL) & O_NONBLOCK, 0) << "the shared description was made non-blocking";
        close(target);
        std::string read;
        if (!file.empty()) {
            const int in = open(file.c_str(), O_RDONLY);
            read = ReadAll(in);
            close(in);
            unlink(file.c_str());
        } else if (p.read >= 0) {
            read = ReadAll(p.read);
            close(p.read);
            ASSERT_GE(read.size(), filled);
            EXPECT_EQ(read.substr(0, filled), std::string(filled, 'f')) << "the filler came back changed";
            read = read.substr(filled);
        }
        if (c.check) c.check(read);
    }
}

// The programs themselves, each with a full pipe as standard error and a
// message to write at once (a saver's unknown VELOMIRE_BACKEND, a watcher
// with no idle source): each ends, by itself or at the stop signal it is
// sent, and the pipe it shares stays blocking.
TEST(FullStandardError, NeitherTheSaverNorTheWatcherWaitsOnIt) {
    struct ProgramCase {
        const char* name;
        std::vector<std::string> argv;
    };
    const ProgramCase cases[] = {
        {"the saver", {"env", "-i", "PATH=/usr/bin:/bin", "VELOMIRE_BACKEND=neither",
                       std::string(VELOMIRE_NATIVE_DIR) + "/velomire"}},
        {"the watcher", {"env", "-i", "PATH=/usr/bin:/bin", std::string(VELOMIRE_NATIVE_DIR) + "/velomire-idle",
                         "--idle", "600"}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe p = MakePipe();
        ASSERT_GE(p.read, 0);
        ASSERT_EQ(Fill(p.write), kFiller);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(p.write, STDERR_FILENO);
            std::vector<char*> argv;
            for (const std::string& arg : c.argv) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(Patient(500)));
        kill(child, SIGTERM);
        int status = 0;
        EXPECT_TRUE(WaitLimited(child, Patient(5000), &status)) << "it waits on its standard error";
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(fcntl(p.write, F_GETFL) & O_NONBLOCK, 0) << "the shared description was made non-blocking";
        close(p.write);
        close(p.read);
    }
}

}  // namespace

// Pictures of a headless GNOME Shell's screen, taken by shell_pictures and read
// back through ImageMagick (see ShellPictures.h).
#include "ShellPictures.h"

#include <cstdlib>

#include "SessionUser.h"
#include "StagedFiles.h"
#include "WaitFor.h"

// Runs the picture-taking helper and learns how far it is from the log it writes. The constructor
// starts it through the session's asUser() with the log as its output, and taken() reads that log
// anew at each call, so waitForTaken() needs no other channel. pixels() and keep() run a program
// on a finished picture, so wait for picture n first.
ShellPictures::ShellPictures(const HeadlessMutter& session, const std::string& name, int count)
    : m_prefix(session.runtimeDir() + "/" + name), m_log(session.runtimeDir() + "/" + name + ".log") {
    std::vector<std::string> argv = {Staged(VELOMIRE_SHELL_PICTURES), m_prefix};
    if (count > 0) argv.push_back(std::to_string(count));
    m_helper.start(session.asUser(argv), session.clientEnv(), m_log);
}

bool ShellPictures::waitForTaken(int n, int timeoutMs) {
    // A helper that ends stops the wait early; taken() then decides, as its last picture may still
    // be n.
    return WaitFor([&] { return taken() >= n || !m_helper.running(); }, timeoutMs) && taken() >= n;
}

int ShellPictures::taken() const {
    const std::string text = log();
    // The last "took 12" gives 12: five characters are skipped.
    const size_t last = text.rfind("took ");
    return last == std::string::npos ? 0 : atoi(text.c_str() + last + 5);
}

std::string ShellPictures::log() const { return ReadWholeFile(m_log); }

// ImageMagick turns the shell's PNG into bare 8-bit RGB.
std::vector<uint8_t> ShellPictures::pixels(int n) const {
    const std::string raw = path(n) + ".rgb";
    if (RunToEnd({"convert", path(n), "-depth", "8", "rgb:" + raw}, {}, 30000) != 0) return {};
    const std::string bytes = ReadWholeFile(raw);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ShellPictures::keep(int n) const {
    const char* folder = getenv("VELOMIRE_TEST_PICTURES");
    if (folder != nullptr && *folder != '\0') RunToEnd({"cp", path(n), folder}, {}, 10000);
}

// Pictures of a headless GNOME Shell's screen (the whole output), taken by
// the tests' helper shell_pictures as the session's user, and read back as
// RGB pixels for a test to look at.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessMutter.h"

class ShellPictures {
public:
    // Pictures name-1.png, name-2.png ... in the session's runtime folder,
    // one each 50 ms at most: `count` of them, or (0) until stopped.
    ShellPictures(const HeadlessMutter& session, const std::string& name, int count = 0);
    // Until picture n is written (false when the helper failed: see log()).
    bool waitForTaken(int n, int timeoutMs);
    // How many are written now.
    int taken() const;
    void stop() { m_helper.kill(); }
    std::string log() const;
    // Picture n as RGB bytes, row by row; empty when it cannot be read.
    std::vector<uint8_t> pixels(int n) const;
    // VELOMIRE_TEST_PICTURES names a folder: picture n is copied there,
    // to be looked at.
    void keep(int n) const;
    std::string path(int n) const { return m_prefix + "-" + std::to_string(n) + ".png"; }

private:
    std::string m_prefix, m_log;
    ChildProcess m_helper;
};

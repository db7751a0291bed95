// The fresh start at a new size, in the same process: a stop signal that
// arrives just before the exec still ends the run, and no descriptor the
// old image opened lives on in the new one. Test-only builds put the signal
// and a leaky descriptor exactly there (see cmake/tests/Programs.cmake).
#include <dirent.h>

#include <csignal>

#include "DaemonSupport.h"

namespace {

std::string TestBuild(const char* name) { return std::string(VELOMIRE_BUILD_DIR) + "/" + name; }

int DescriptorCount(pid_t pid) {
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

class RestartCase : public DaemonCase {
protected:
    // Starts the build into a host window of its own and waits for its scene.
    void Start(const char* build) {
        m_host = m_probe->createWindow(0, 0, 400, 300, false);
        auto env = Env();
        env["XSCREENSAVER_WINDOW"] = std::to_string(m_host);
        ASSERT_TRUE(m_saver.start({TestBuild(build), "--root"}, env, g_work + "/" + build + ".log"));
        std::string why;
        ASSERT_TRUE(SceneFills(*m_probe, 0, 0, 400, 300, &why)) << why;
    }
    void ResizeHost(int width, int height) {
        RunToEnd({"xdotool", "windowsize", std::to_string(m_host), std::to_string(width), std::to_string(height)},
                 Env(), 10000);
    }
    void TearDown() override {
        if (m_host != 0) m_probe->destroyWindow(m_host);
    }

    unsigned long m_host = 0;
    ChildProcess m_saver;
};

TEST_F(RestartCase, StopSignalJustBeforeTheExecEndsTheRun) {
    Start("velomire-stopatrestart");
    ResizeHost(320, 240);  // the fresh start meets SIGTERM before its exec
    int code = -1;
    EXPECT_TRUE(m_saver.wait(3000, &code)) << "the stop signal was lost across the fresh start";
    EXPECT_EQ(0, code);
}

TEST_F(RestartCase, NoDescriptorOfTheOldImageOutlivesAFreshStart) {
    Start("velomire-leakyfd");
    const int atStart = DescriptorCount(m_saver.pid());
    ASSERT_GT(atStart, 3);
    const struct {
        int width, height;
    } sizes[] = {{320, 240}, {360, 270}, {400, 300}};
    for (const auto& size : sizes) {
        ResizeHost(size.width, size.height);
        Pause(1000);
        std::string why;
        ASSERT_TRUE(SceneFills(*m_probe, 0, 0, size.width, size.height, &why))
            << size.width << 'x' << size.height << ": " << why;
    }
    EXPECT_TRUE(m_saver.running());
    EXPECT_EQ(atStart, DescriptorCount(m_saver.pid())) << "descriptors after three fresh starts";
}

}  // namespace

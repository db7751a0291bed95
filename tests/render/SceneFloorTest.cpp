// The benchmark's scene floor measures the very scene the program draws:
// the scene's GL and GLU calls of the set-up and the first frames, written
// down in each (SceneCallTrace.c), are the same call for call, arguments,
// texture and glyph bits included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "WaitFor.h"

namespace {

const int kFrames = 3;

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The program's calls until it has drawn kFrames frames, or what it wrote
// by the time limit.
std::vector<std::string> SceneCallsOf(const std::vector<std::string>& argv, const std::string& display,
                                      const std::string& trace) {
    ChildProcess program;
    const std::map<std::string, std::string> env = {
        {"DISPLAY", display},
        {"LD_PRELOAD", VELOMIRE_SCENE_TRACE_PRELOAD},
        {"VELOMIRE_SCENE_TRACE", trace},
        {"VELOMIRE_SCENE_TRACE_FRAMES", std::to_string(kFrames)},
    };
    if (!program.start(argv, env)) return {};
    WaitFor([&] {
        const std::vector<std::string> lines = Lines(trace);
        return !lines.empty() && lines.back() == "end";
    }, Patient(30000));
    program.kill();
    return Lines(trace);
}

TEST(SceneFloor, DrawsTheProgramsSceneCallForCall) {
    PrivateXvfb xvfb("1024x768x24");
    ASSERT_TRUE(xvfb.ok());
    char dir[] = "/tmp/velomire-scene-floor-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string folder = dir;

    const std::vector<std::string> program =
        SceneCallsOf({VELOMIRE_NATIVE_DIR "/velomire"}, xvfb.display(), folder + "/program.log");
    const std::vector<std::string> floor =
        SceneCallsOf({VELOMIRE_SCENE_FLOOR, VELOMIRE_PLANET_BMP}, xvfb.display(), folder + "/floor.log");
    std::filesystem::remove_all(folder);

    ASSERT_FALSE(program.empty());
    ASSERT_EQ("end", program.back()) << "the program did not draw " << kFrames << " frames";
    ASSERT_FALSE(floor.empty());
    ASSERT_EQ("end", floor.back()) << "the floor did not draw " << kFrames << " frames";
    for (size_t i = 0; i < program.size() && i < floor.size(); ++i)
        ASSERT_EQ(program[i], floor[i]) << "call " << i << " differs";
    EXPECT_EQ(program.size(), floor.size());
}

}  // namespace

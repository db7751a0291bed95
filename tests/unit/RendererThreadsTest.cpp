// llvmpipe's thread count: by the picture's size, never more than the
// cores, and never over the user's own setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RendererThreads.h"

namespace {

TEST(RendererThreads, FewestThatKeepTheTick) {
    struct Case {
        int cores;
        long pixels;
        int threads;
    };
    const Case cases[] = {
        {15, 152 * 112, 1},   {15, 640 * 480, 1},   {15, 1024 * 768, 1},  {15, 1280 * 1024, 2},
        {15, 1920 * 1080, 2}, {15, 1920 * 1200, 2}, {15, 2560 * 1440, 4}, {15, 3840 * 2160, 10},
        {15, 7680 * 4320, 15}, {8, 3840 * 2160, 8},  {4, 3840 * 2160, 4},  {2, 3840 * 2160, 2},
        {2, 1920 * 1080, 2},  {1, 1920 * 1080, 1},  {2, 0, 1},             {1, 152 * 112, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer::RendererThreadsFor(c.cores, c.pixels), c.threads) << c.cores << " cores, " << c.pixels;
}

// The variable as the process finds it, and after the choice for a
// full-size picture (two threads on any machine of two cores or more).
TEST(RendererThreads, UsersOwnSettingWins) {
    struct Case {
        const char* what;
        const char* before;  // LP_NUM_THREADS, NULL when unset
        const char* ours;    // the program's mark of its own choice, NULL when unset
        const char* after;
    };
    const std::string two = layer::UsableCores() >= 2 ? "2" : "1";
    const Case cases[] = {
        {"unset", nullptr, nullptr, two.c_str()},
        {"empty", "", nullptr, two.c_str()},
        {"the user's", "7", nullptr, "7"},
        {"the user's, beside an old mark", "7", "1", "7"},
        {"this program's, for another size", "1", "1", two.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before ? setenv("LP_NUM_THREADS", c.before, 1) : unsetenv("LP_NUM_THREADS");
        c.ours ? setenv("VELOMIRE_LP_NUM_THREADS", c.ours, 1) : unsetenv("VELOMIRE_LP_NUM_THREADS");
        layer::ChooseRendererThreads(1920L * 1080);
        ASSERT_NE(getenv("LP_NUM_THREADS"), nullptr);
        EXPECT_STREQ(getenv("LP_NUM_THREADS"), c.after);
    }
}

}  // namespace

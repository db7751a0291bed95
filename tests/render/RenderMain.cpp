// Runs the tests, then leaves at once with their result: nothing may talk to
// the X server once it is stopped, since the backend treats a lost server as
// a normal end (code 0).
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

void StopRenderDisplay();

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    StopRenderDisplay();
    _exit(result);
}

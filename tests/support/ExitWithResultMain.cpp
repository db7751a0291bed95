// main() of the tests that use the X11 backend: names the X11 driver (the
// session would choose Wayland on a Wayland desktop), runs the tests, then
// leaves at once with their result. The backend ends a process with code 0 when its X
// server goes away (as the program must), and the tests' private server is
// stopped before the process's exit handlers run; leaving through them would
// turn a failed run into a passed one.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "Driver.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    layer::UseDriver(layer::X11Driver());
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    _exit(result);
}

# What the tests and the bench share to start what they measure: test_harness
# (a private Xvfb, child processes, the session's user and the files staged
# for it), test_compositors (headless sway and Weston, and virtual input on
# their seats) and test_support (the harness with the X probes that
# read a display from outside). None needs GoogleTest, so the bench builds
# without it.
include_guard(GLOBAL)
find_package(X11 REQUIRED)
set(velomire_tests_dir ${CMAKE_CURRENT_LIST_DIR}/../tests)

add_library(test_harness STATIC
    ${velomire_tests_dir}/support/PrivateXvfb.cpp
    ${velomire_tests_dir}/support/ChildProcess.cpp
    ${velomire_tests_dir}/support/SessionUser.cpp
    ${velomire_tests_dir}/support/StagedFiles.cpp)
target_include_directories(test_harness PUBLIC ${velomire_tests_dir}/support)
target_compile_features(test_harness PUBLIC cxx_std_20)

add_library(test_compositors STATIC
    ${velomire_tests_dir}/wayland/HeadlessCompositor.cpp
    ${velomire_tests_dir}/wayland/VirtualInput.cpp)
target_include_directories(test_compositors PUBLIC ${velomire_tests_dir}/wayland)
target_link_libraries(test_compositors PUBLIC test_harness)

add_library(test_support STATIC ${velomire_tests_dir}/support/XProbe.cpp ${velomire_tests_dir}/support/BoxReader.cpp)
target_link_libraries(test_support PUBLIC test_harness X11::X11 X11::Xext X11::Xtst X11::Xfixes X11::Xrandr)

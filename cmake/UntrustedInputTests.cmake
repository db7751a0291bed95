# Both programs against what they did not make themselves: a standard error
# nobody reads, and the watcher's lock and autostart entry where another
# program or user left something in their place. No display, but for the
# row that stops a genuine watcher.
add_executable(standard_error_test tests/process/StandardErrorTest.cpp)
target_link_libraries(standard_error_test PRIVATE velomire_common test_support GTest::gtest_main)
target_compile_definitions(standard_error_test PRIVATE VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(standard_error_test velomire velomire-idle)
add_test(NAME standard_error COMMAND standard_error_test)

add_executable(watcher_files_test tests/idle/WatcherFilesTest.cpp src/idle/Autostart.cpp)
target_include_directories(watcher_files_test PRIVATE src/idle)
target_link_libraries(watcher_files_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(watcher_files_test PRIVATE VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(watcher_files_test velomire velomire-idle)
add_test(NAME watcher_files COMMAND watcher_files_test)

set_tests_properties(standard_error watcher_files PROPERTIES LABELS process TIMEOUT 180)

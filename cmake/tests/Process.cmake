# The process tests: whole programs from outside, native and under Wine, and
# both programs against what they did not make themselves.
velomire_add_test(process PROGRAM process_test LABELS process TIMEOUT 1500
    SOURCES tests/process/ProcessTest.cpp tests/process/SaverBuilds.cpp LINKS test_support GTest::gtest)
target_compile_definitions(process_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VERSION="${PROJECT_VERSION}"
  VELOMIRE_INSTALLED_DRIVER="${VELOMIRE_INSTALLED_DRIVER_DIR}/velomire-wayland.so"
  VELOMIRE_WIN32_DIR="${CMAKE_SOURCE_DIR}/build/win32"
  VELOMIRE_WIN64_DIR="${CMAKE_SOURCE_DIR}/build/win64")
# The Wayland driver's module as another build would have made it.
add_library(other_build_driver MODULE tests/process/OtherBuildDriver.cpp)
target_compile_definitions(process_test PRIVATE VELOMIRE_OTHER_BUILD_DRIVER="$<TARGET_FILE:other_build_driver>")
add_dependencies(process_test velomire velomire-idle velomire-nopicture velomire-nomem other_build_driver)

# A standard error nobody reads, and the watcher's lock and autostart entry
# where another program or user left something in their place. No display,
# but for the row that stops a genuine watcher.
velomire_add_test(standard_error PROGRAM standard_error_test LABELS process TIMEOUT 180
    SOURCES tests/process/StandardErrorTest.cpp LINKS velomire_common test_support GTest::gtest_main)
target_compile_definitions(standard_error_test PRIVATE VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(standard_error_test velomire velomire-idle)

velomire_add_test(watcher_files PROGRAM watcher_files_test LABELS process TIMEOUT 180
    SOURCES tests/idle/WatcherFilesTest.cpp src/idle/session/Autostart.cpp LINKS test_support GTest::gtest_main)
target_include_directories(watcher_files_test PRIVATE src/idle)
target_compile_definitions(watcher_files_test PRIVATE VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(watcher_files_test velomire velomire-idle)

# The program as a module of the real screen-saver daemons, run from the
# Debian package that `make package` builds into build/deb (installed on a
# throw-away system, unpacked anywhere else: see tests/daemon/prepare-module.sh).
add_executable(daemon_test tests/daemon/DaemonMain.cpp tests/daemon/DaemonSupport.cpp
  tests/daemon/XScreenSaverTest.cpp tests/daemon/XSecureLockTest.cpp tests/daemon/ModuleTest.cpp
  tests/daemon/RestartTest.cpp tests/daemon/MateFamilyTest.cpp tests/daemon/FramePacingTest.cpp
  tests/daemon/PackageTest.cpp)
target_link_libraries(daemon_test PRIVATE test_support GTest::gtest)
target_compile_definitions(daemon_test PRIVATE
  VELOMIRE_PREPARE_MODULE="${CMAKE_SOURCE_DIR}/tests/daemon/prepare-module.sh"
  VELOMIRE_BUILD_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_PACKAGE_DIR="${CMAKE_SOURCE_DIR}/build/deb")
add_dependencies(daemon_test velomire velomire_docs velomire-nomem velomire-stopatrestart velomire-leakyfd)
# Frames counted by the bench's swap counter, preloaded into the module (the
# bench is left out of sanitizer builds, where the daemon tests do not run).
target_include_directories(daemon_test PRIVATE bench)
target_compile_definitions(daemon_test PRIVATE
  VELOMIRE_SWAP_COUNTER="${CMAKE_BINARY_DIR}/bench/libswap_counter.so")
if(NOT VELOMIRE_SANITIZE)
  add_dependencies(daemon_test swap_counter)
endif()
# Xfce's screen saver is packaged from Debian 13 on: its case is a test of its
# own, reported as skipped (with the reason) where the daemon is missing.
velomire_add_test(daemon PROGRAM daemon_test ARGS --gtest_filter=-*Xfce* LABELS daemon TIMEOUT 900
    PROPERTIES RESOURCE_LOCK velomire_package SKIP_RETURN_CODE 77)
velomire_add_test(daemon_xfce PROGRAM daemon_test ARGS --gtest_filter=*Xfce* LABELS daemon TIMEOUT 900
    PROPERTIES RESOURCE_LOCK velomire_package SKIP_RETURN_CODE 77)

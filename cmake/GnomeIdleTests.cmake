# The GNOME idle source on headless mutter in a D-Bus session of its own:
# the source driven alone by a probe, then the whole watcher with the saver;
# the tests' stand-in for the session manager (a real one cannot run
# headless beside mutter), and a keyboard on mutter's seat.
add_executable(gnome_idle_probe tests/idle/gnome_idle_probe.cpp)
target_link_libraries(gnome_idle_probe PRIVATE idle_gnome)
add_executable(session_manager_standin tests/idle/session_manager_standin.cpp)
target_link_libraries(session_manager_standin PRIVATE PkgConfig::SDBUS)
add_executable(mutter_keyboard tests/idle/mutter_keyboard.cpp)
target_link_libraries(mutter_keyboard PRIVATE PkgConfig::SDBUS)
# GNOME Shell offers its lock screen only where a display manager answers.
add_executable(display_manager_standin tests/idle/display_manager_standin.cpp)
target_link_libraries(display_manager_standin PRIVATE PkgConfig::SDBUS)

add_executable(gnome_idle_test tests/idle/GnomeIdleTest.cpp tests/idle/GnomeWatcherTest.cpp
                               tests/idle/HeadlessMutter.cpp)
target_include_directories(gnome_idle_test PRIVATE tests/idle)
target_link_libraries(gnome_idle_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(gnome_idle_test PRIVATE
  VELOMIRE_GNOME_IDLE_PROBE="$<TARGET_FILE:gnome_idle_probe>"
  VELOMIRE_SESSION_MANAGER_STANDIN="$<TARGET_FILE:session_manager_standin>"
  VELOMIRE_MUTTER_KEYBOARD="$<TARGET_FILE:mutter_keyboard>"
  VELOMIRE_WL_WINDOW="$<TARGET_FILE:wl_window>"
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(gnome_idle_test gnome_idle_probe session_manager_standin mutter_keyboard display_manager_standin
                 wl_window velomire velomire-idle)
foreach(test gnome_idle_test every_output_test idle_watcher_test)
  target_compile_definitions(${test} PRIVATE
    VELOMIRE_DISPLAY_MANAGER_STANDIN="$<TARGET_FILE:display_manager_standin>")
endforeach()
# The source alone, the whole watcher with the saver (beside the mutter rows
# of the watcher's table), and the saver behind the dark screen of mutter's
# own blanking.
add_test(NAME gnome_idle COMMAND gnome_idle_test --gtest_filter=GnomeIdle.*)
add_test(NAME gnome_watcher COMMAND gnome_idle_test --gtest_filter=GnomeWatcher.*)
add_test(NAME gnome_watcher_blank COMMAND gnome_idle_test --gtest_filter=GnomeWatcherBehindBlank.*)
# The whole GNOME Shell, headless, with its own lock screen.
add_test(NAME gnome_shell_lock COMMAND gnome_idle_test --gtest_filter=GnomeShellLock.*)
set_tests_properties(gnome_idle gnome_watcher gnome_watcher_blank gnome_shell_lock PROPERTIES LABELS gnome TIMEOUT 600)

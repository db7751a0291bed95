# The GNOME idle source on headless mutter in a D-Bus session of its own:
# the source alone, driven by a probe; the whole watcher with the saver
# (beside the mutter rows of the watcher's table); and the saver behind the
# dark screen of mutter's own blanking; and no saver behind GNOME Shell's
# own lock.
add_executable(gnome_idle_test tests/idle/GnomeIdleTest.cpp tests/idle/GnomeWatcherTest.cpp)
target_include_directories(gnome_idle_test PRIVATE tests/idle)
target_link_libraries(gnome_idle_test PRIVATE test_support test_mutter GTest::gtest_main)
target_compile_definitions(gnome_idle_test PRIVATE
  VELOMIRE_GNOME_IDLE_PROBE="$<TARGET_FILE:gnome_idle_probe>"
  VELOMIRE_SESSION_MANAGER_STANDIN="$<TARGET_FILE:session_manager_standin>"
  VELOMIRE_MUTTER_KEYBOARD="$<TARGET_FILE:mutter_keyboard>"
  VELOMIRE_WL_WINDOW="$<TARGET_FILE:wl_window>"
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(gnome_idle_test gnome_idle_probe session_manager_standin mutter_keyboard wl_window velomire
                 velomire-idle)
velomire_add_test(gnome_idle PROGRAM gnome_idle_test ARGS --gtest_filter=GnomeIdle.* LABELS gnome TIMEOUT 600)
velomire_add_test(gnome_watcher PROGRAM gnome_idle_test ARGS --gtest_filter=GnomeWatcher.* LABELS gnome TIMEOUT 600)
velomire_add_test(gnome_watcher_blank PROGRAM gnome_idle_test ARGS --gtest_filter=GnomeWatcherBehindBlank.*
    LABELS gnome TIMEOUT 600)
# The whole GNOME Shell, headless, with its own lock screen.
velomire_add_test(gnome_shell_lock PROGRAM gnome_idle_test ARGS --gtest_filter=GnomeShellLock.* LABELS gnome
    TIMEOUT 600)

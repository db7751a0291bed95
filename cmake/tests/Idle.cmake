# The idle watcher from outside: on each desktop's real idle source (a
# private Xvfb, a headless sway, a headless mutter; one table of cases over
# all), against an X client gone mid-query, and covering every output.

# The programs a session of these tests starts, and where each is.
set(idle_session_programs
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>"
  VELOMIRE_WL_WINDOW="$<TARGET_FILE:wl_window>"
  VELOMIRE_SESSION_MANAGER_STANDIN="$<TARGET_FILE:session_manager_standin>"
  VELOMIRE_MUTTER_KEYBOARD="$<TARGET_FILE:mutter_keyboard>")

velomire_add_test(idle_watcher PROGRAM idle_watcher_test LABELS idle TIMEOUT 900
    SOURCES tests/idle/IdleWatcherTest.cpp tests/idle/Sessions.cpp tests/idle/MutterSession.cpp
            tests/idle/BusSessions.cpp
    LINKS test_support test_compositors test_mutter GTest::gtest_main)
target_include_directories(idle_watcher_test PRIVATE tests/idle)
target_compile_definitions(idle_watcher_test PRIVATE ${idle_session_programs}
  VELOMIRE_X_SUSPEND="$<TARGET_FILE:x_suspend>"
  VELOMIRE_SCREENSAVER_INHIBITOR="$<TARGET_FILE:screensaver_inhibitor>"
  VELOMIRE_DESKTOP_STANDIN="$<TARGET_FILE:desktop_standin>")
add_dependencies(idle_watcher_test velomire velomire-idle virtual_input x_suspend wl_window
                 session_manager_standin mutter_keyboard screensaver_inhibitor desktop_standin)

velomire_add_test(x11_idle_client_gone PROGRAM x11_idle_client_gone_test LABELS idle TIMEOUT 120
    SOURCES tests/idle/ClientGoneTest.cpp LINKS test_support GTest::gtest_main)
target_compile_definitions(x11_idle_client_gone_test PRIVATE
  VELOMIRE_IDLE_CLIENT_GONE="$<TARGET_FILE:velomire-idle-client-gone>"
  VELOMIRE_X_SUSPEND="$<TARGET_FILE:x_suspend>")
add_dependencies(x11_idle_client_gone_test velomire-idle-client-gone x_suspend)

# Every output covered at once (tests/idle/EveryOutputTest.cpp): the saver
# and its companions on a headless sway with outputs of different sizes, on
# a headless mutter with two virtual monitors and on an Xvfb with two RandR
# monitors; one nudge on a headless KWin.
velomire_add_test(every_output PROGRAM every_output_test LABELS idle wayland TIMEOUT 600
    SOURCES tests/idle/EveryOutputTest.cpp tests/idle/HeadlessKWin.cpp
    LINKS test_support test_compositors test_mutter GTest::gtest_main)
target_include_directories(every_output_test PRIVATE tests/idle)
target_compile_definitions(every_output_test PRIVATE ${idle_session_programs}
  VELOMIRE_INSTALLED_DRIVER="${VELOMIRE_INSTALLED_DRIVER_DIR}/velomire-wayland.so"
  VELOMIRE_KWIN_SCREENSHOT="$<TARGET_FILE:kwin_screenshot>")
add_dependencies(every_output_test velomire velomire-idle virtual_input wl_window kwin_screenshot)

# Lock on resume through the real lockers (swaylock, i3lock, xsecurelock)
# on two outputs of sway and of an Xvfb, and through KWin's own screen
# locker on a headless KWin.
velomire_add_test(lock_on_resume PROGRAM lock_on_resume_test LABELS idle TIMEOUT 300
    SOURCES tests/idle/LockOnResumeTest.cpp tests/idle/HeadlessKWin.cpp
    LINKS test_support test_compositors test_mutter GTest::gtest_main)
target_include_directories(lock_on_resume_test PRIVATE tests/idle)
target_compile_definitions(lock_on_resume_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>"
  VELOMIRE_WL_WINDOW="$<TARGET_FILE:wl_window>"
  VELOMIRE_KWIN_SCREENSHOT="$<TARGET_FILE:kwin_screenshot>")
add_dependencies(lock_on_resume_test velomire velomire-idle virtual_input wl_window kwin_screenshot)

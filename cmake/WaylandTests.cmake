# The saver on real headless Wayland compositors (sway, Weston): the input
# helper that holds virtual devices on the seat, and the session tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(VIRTUAL_INPUT_GEN ${CMAKE_BINARY_DIR}/virtual_input_protocols)
set(VIRTUAL_INPUT_PROTOCOL_SOURCES)
foreach(p virtual-keyboard-unstable-v1 wlr-virtual-pointer-unstable-v1)
  set(xml ${CMAKE_SOURCE_DIR}/protocols/${p}.xml)
  add_custom_command(
    OUTPUT ${VIRTUAL_INPUT_GEN}/${p}-client-protocol.h ${VIRTUAL_INPUT_GEN}/${p}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VIRTUAL_INPUT_GEN}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${VIRTUAL_INPUT_GEN}/${p}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${VIRTUAL_INPUT_GEN}/${p}-protocol.c
    DEPENDS ${xml})
  list(APPEND VIRTUAL_INPUT_PROTOCOL_SOURCES
       ${VIRTUAL_INPUT_GEN}/${p}-client-protocol.h ${VIRTUAL_INPUT_GEN}/${p}-protocol.c)
endforeach()

add_executable(virtual_input tests/wayland/virtual_input.c ${VIRTUAL_INPUT_PROTOCOL_SOURCES})
target_include_directories(virtual_input PRIVATE ${VIRTUAL_INPUT_GEN})
target_link_libraries(virtual_input PRIVATE PkgConfig::WAYLAND_CLIENT PkgConfig::XKBCOMMON)

add_executable(wayland_session_test tests/wayland/WaylandSessionTest.cpp
               tests/wayland/HeadlessCompositor.cpp tests/wayland/VirtualInput.cpp)
target_include_directories(wayland_session_test PRIVATE src/scene)
target_link_libraries(wayland_session_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(wayland_session_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>")
add_dependencies(wayland_session_test velomire velomire-nopicture virtual_input)
add_test(NAME wayland COMMAND wayland_session_test)
set_tests_properties(wayland PROPERTIES LABELS wayland TIMEOUT 900)

# A saver nobody sees rests: on sway with its output powered off, on a
# stand-in compositor that reports its output off but answers frames, and on
# Xvfb under a full-screen window. Frames are counted by the bench's swap
# counter, which sanitizer builds leave out.
if(NOT VELOMIRE_SANITIZE)
  add_executable(rest_test tests/rest/RestTest.cpp tests/wayland/HeadlessCompositor.cpp)
  target_include_directories(rest_test PRIVATE tests/wayland ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(rest_test PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(rest_test PRIVATE
    VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
    VELOMIRE_SWAP_COUNTER="${CMAKE_BINARY_DIR}/bench/libswap_counter.so")
  add_dependencies(rest_test velomire swap_counter)
  # The compositor that answers frames of an output it reports powered off
  # (cmake/Bench.cmake).
  target_compile_definitions(rest_test PRIVATE
    VELOMIRE_POWER_REPORTING_COMPOSITOR="$<TARGET_FILE:power_reporting_compositor>")
  add_dependencies(rest_test power_reporting_compositor)
  add_test(NAME rest COMMAND rest_test)
  set_tests_properties(rest PROPERTIES LABELS "wayland;process" TIMEOUT 300)
endif()

# The idle watcher on each desktop's real idle source (tests/idle): a
# private Xvfb, a headless sway and a headless mutter, one table of cases
# over all.
add_executable(x_suspend tests/idle/x_suspend.c)
target_link_libraries(x_suspend PRIVATE X11::X11 X11::Xss)
add_executable(idle_watcher_test tests/idle/IdleWatcherTest.cpp tests/idle/Sessions.cpp
               tests/wayland/HeadlessCompositor.cpp tests/wayland/VirtualInput.cpp
               tests/idle/MutterSession.cpp tests/idle/HeadlessMutter.cpp)
target_include_directories(idle_watcher_test PRIVATE tests/idle tests/wayland)
target_link_libraries(idle_watcher_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(idle_watcher_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>"
  VELOMIRE_X_SUSPEND="$<TARGET_FILE:x_suspend>")
add_dependencies(idle_watcher_test velomire velomire-idle virtual_input x_suspend)
# The mutter rows' helpers (cmake/GnomeIdleTests.cmake).
target_compile_definitions(idle_watcher_test PRIVATE
  VELOMIRE_SESSION_MANAGER_STANDIN="$<TARGET_FILE:session_manager_standin>"
  VELOMIRE_MUTTER_KEYBOARD="$<TARGET_FILE:mutter_keyboard>")
add_dependencies(idle_watcher_test session_manager_standin mutter_keyboard)
# An application's org.freedesktop.ScreenSaver inhibit, and the desktop
# services the watcher asks, on a session bus of the row's own.
target_sources(idle_watcher_test PRIVATE tests/idle/BusSessions.cpp)
add_executable(screensaver_inhibitor tests/idle/screensaver_inhibitor.c)
target_link_libraries(screensaver_inhibitor PRIVATE PkgConfig::IDLE_DEPS)
add_executable(desktop_standin tests/idle/desktop_standin.cpp)
target_link_libraries(desktop_standin PRIVATE PkgConfig::IDLE_DEPS)
target_compile_definitions(idle_watcher_test PRIVATE
  VELOMIRE_SCREENSAVER_INHIBITOR="$<TARGET_FILE:screensaver_inhibitor>"
  VELOMIRE_DESKTOP_STANDIN="$<TARGET_FILE:desktop_standin>")
add_dependencies(idle_watcher_test screensaver_inhibitor desktop_standin)
add_test(NAME idle_watcher COMMAND idle_watcher_test)
set_tests_properties(idle_watcher PROPERTIES LABELS idle TIMEOUT 900)

# Lock on resume through the real lockers (swaylock, i3lock, xsecurelock)
# on two outputs of sway and of an Xvfb.
add_executable(lock_on_resume_test tests/idle/LockOnResumeTest.cpp tests/wayland/HeadlessCompositor.cpp
               tests/wayland/VirtualInput.cpp)
target_include_directories(lock_on_resume_test PRIVATE tests/idle tests/wayland)
target_link_libraries(lock_on_resume_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(lock_on_resume_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>")
add_dependencies(lock_on_resume_test velomire velomire-idle virtual_input)
add_test(NAME lock_on_resume COMMAND lock_on_resume_test)
set_tests_properties(lock_on_resume PROPERTIES LABELS idle TIMEOUT 300)

# A test build of the watcher: a client gone between its listing of the X
# clients and its query of their resources, on every listing, through the
# linker (tests/support/ClientGoneAfterListing.cpp).
velomire_watcher_program(velomire-idle-client-gone tests/support/ClientGoneAfterListing.cpp)
target_link_options(velomire-idle-client-gone PRIVATE -Wl,--wrap=XResQueryClients)
add_executable(x11_idle_client_gone_test tests/idle/ClientGoneTest.cpp)
target_link_libraries(x11_idle_client_gone_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(x11_idle_client_gone_test PRIVATE
  VELOMIRE_IDLE_CLIENT_GONE="$<TARGET_FILE:velomire-idle-client-gone>"
  VELOMIRE_X_SUSPEND="$<TARGET_FILE:x_suspend>")
add_dependencies(x11_idle_client_gone_test velomire-idle-client-gone x_suspend)
add_test(NAME x11_idle_client_gone COMMAND x11_idle_client_gone_test)
set_tests_properties(x11_idle_client_gone PROPERTIES LABELS idle TIMEOUT 120)

add_executable(idle_command_line_test tests/unit/IdleCommandLineTest.cpp src/idle/CommandLine.cpp)
target_include_directories(idle_command_line_test PRIVATE src/idle)
target_link_libraries(idle_command_line_test PRIVATE GTest::gtest_main)
add_test(NAME idle_command_line COMMAND idle_command_line_test)
set_tests_properties(idle_command_line PROPERTIES LABELS unit)

add_executable(inhibitor_table_test tests/unit/InhibitorTableTest.cpp src/idle/InhibitorTable.cpp)
target_include_directories(inhibitor_table_test PRIVATE src/idle)
target_link_libraries(inhibitor_table_test PRIVATE GTest::gtest_main)
add_test(NAME inhibitor_table COMMAND inhibitor_table_test)
set_tests_properties(inhibitor_table PROPERTIES LABELS unit)

add_executable(wl_window tests/idle/wl_window.c ${VELOMIRE_PROTOCOL_DIR}/xdg-shell-protocol.c
               ${VELOMIRE_PROTOCOL_DIR}/xdg-shell-client-protocol.h)
target_include_directories(wl_window PRIVATE ${VELOMIRE_PROTOCOL_DIR})
target_link_libraries(wl_window PRIVATE PkgConfig::WAYLAND_CLIENT)
target_compile_definitions(idle_watcher_test PRIVATE VELOMIRE_WL_WINDOW="$<TARGET_FILE:wl_window>")
add_dependencies(idle_watcher_test wl_window)

# Every output covered at once (tests/idle/EveryOutputTest.cpp): the saver
# and its companions on a headless sway with outputs of different sizes, on
# a headless mutter with two virtual monitors and on an Xvfb with two RandR
# monitors.
add_executable(every_output_test tests/idle/EveryOutputTest.cpp tests/wayland/HeadlessCompositor.cpp
               tests/wayland/VirtualInput.cpp tests/idle/HeadlessMutter.cpp)
target_include_directories(every_output_test PRIVATE tests/idle tests/wayland)
target_link_libraries(every_output_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(every_output_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>"
  VELOMIRE_WL_WINDOW="$<TARGET_FILE:wl_window>"
  VELOMIRE_SESSION_MANAGER_STANDIN="$<TARGET_FILE:session_manager_standin>"
  VELOMIRE_MUTTER_KEYBOARD="$<TARGET_FILE:mutter_keyboard>")
add_dependencies(every_output_test velomire velomire-idle virtual_input wl_window)
add_test(NAME every_output COMMAND every_output_test)
set_tests_properties(every_output PROPERTIES LABELS "idle;wayland" TIMEOUT 600)

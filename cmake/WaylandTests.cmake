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
target_include_directories(wayland_session_test PRIVATE src/drawwnd)
target_link_libraries(wayland_session_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(wayland_session_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>")
add_dependencies(wayland_session_test velomire velomire-nopicture virtual_input)
add_test(NAME wayland COMMAND wayland_session_test)
set_tests_properties(wayland PROPERTIES LABELS wayland TIMEOUT 900)

# A saver nobody sees rests: on sway with its output powered off, and on Xvfb
# under a full-screen window. Frames are
# counted by the bench's swap counter, which sanitizer builds leave out.
if(NOT VELOMIRE_SANITIZE)
  add_executable(rest_test tests/rest/RestTest.cpp tests/wayland/HeadlessCompositor.cpp)
  target_include_directories(rest_test PRIVATE tests/wayland ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(rest_test PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(rest_test PRIVATE
    VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
    VELOMIRE_SWAP_COUNTER="${CMAKE_BINARY_DIR}/bench/libswap_counter.so")
  add_dependencies(rest_test velomire swap_counter)
  add_test(NAME rest COMMAND rest_test)
  set_tests_properties(rest PROPERTIES LABELS "wayland;process" TIMEOUT 300)
endif()

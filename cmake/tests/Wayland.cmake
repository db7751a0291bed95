# The saver on real headless Wayland compositors (sway, Weston), and a saver
# nobody sees resting there and on Xvfb.
velomire_add_test(wayland PROGRAM wayland_session_test LABELS wayland TIMEOUT 900
    SOURCES tests/wayland/WaylandSessionTest.cpp LINKS test_support test_compositors GTest::gtest_main)
target_include_directories(wayland_session_test PRIVATE src/scene)
target_compile_definitions(wayland_session_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VIRTUAL_INPUT="$<TARGET_FILE:virtual_input>")
add_dependencies(wayland_session_test velomire velomire-nopicture virtual_input)

# A saver nobody sees rests: on sway with its output powered off, on a
# stand-in compositor that reports its output off but answers frames (the
# bench's power_reporting_compositor), and on Xvfb under a full-screen
# window. Frames are counted by the bench's swap counter, which sanitizer
# builds leave out.
if(NOT VELOMIRE_SANITIZE)
  velomire_add_test(rest PROGRAM rest_test LABELS wayland process TIMEOUT 300
      SOURCES tests/rest/RestTest.cpp LINKS test_support test_compositors GTest::gtest_main)
  target_include_directories(rest_test PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(rest_test PRIVATE
    VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
    VELOMIRE_SWAP_COUNTER="${CMAKE_BINARY_DIR}/bench/libswap_counter.so"
    VELOMIRE_POWER_REPORTING_COMPOSITOR="$<TARGET_FILE:power_reporting_compositor>")
  add_dependencies(rest_test velomire swap_counter power_reporting_compositor)
endif()

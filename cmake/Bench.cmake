# The benchmark's programs (`make bench`, scripts/run-bench.sh): the driver,
# the preloadable swap counter and the two floor programs. Nothing here is a
# test; the figures are printed, not judged. Left out of sanitizer builds:
# their figures would mean nothing, and a sanitized preload breaks programs.
if(VELOMIRE_SANITIZE)
  return()
endif()
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
set(VELOMIRE_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR}/../bench)
set(VELOMIRE_BENCH_OUT ${CMAKE_BINARY_DIR}/bench)
# The floors draw the saver's own scene; on their own (bench/CMakeLists.txt)
# they build it here.
if(NOT TARGET velomire_scene)
  include(${CMAKE_CURRENT_LIST_DIR}/Scene.cmake)
endif()

# Private X servers, compositors and child processes, as the tests start them.
include(${CMAKE_CURRENT_LIST_DIR}/TestSupport.cmake)

# Counts glXSwapBuffers calls of any program it is preloaded into.
add_library(swap_counter SHARED ${VELOMIRE_BENCH_DIR}/swap_counter.c)
set_target_properties(swap_counter PROPERTIES C_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${VELOMIRE_BENCH_OUT})
target_link_libraries(swap_counter PRIVATE ${CMAKE_DL_LIBS})

# The same counter for 32-bit processes (the 32-bit Wine that runs the shipped
# Velomire.scr), where the compiler can make them (gcc-multilib). Both are
# also laid out as lib/<multiarch>/libswap_counter.so, the folders ld.so's
# $LIB names on Debian, so that one LD_PRELOAD entry, .../$LIB/libswap_counter.so,
# gives every process of a mixed 32- and 64-bit Wine the one of its own size.
include(CheckCSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -m32)
set(CMAKE_REQUIRED_LINK_OPTIONS -m32)
set(CMAKE_REQUIRED_LIBRARIES ${CMAKE_DL_LIBS})
check_c_source_compiles("#include <dlfcn.h>\nint main(void) { return dlsym(0, \"x\") != 0; }"
                        VELOMIRE_BENCH_HAS_M32)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_LIBRARIES)
if(CMAKE_LIBRARY_ARCHITECTURE)
  add_custom_command(TARGET swap_counter POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELOMIRE_BENCH_OUT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}
    COMMAND ${CMAKE_COMMAND} -E create_symlink ../../libswap_counter.so
            ${VELOMIRE_BENCH_OUT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libswap_counter.so)
endif()
if(VELOMIRE_BENCH_HAS_M32)
  add_library(swap_counter32 SHARED ${VELOMIRE_BENCH_DIR}/swap_counter.c)
  target_compile_options(swap_counter32 PRIVATE -m32)
  target_link_options(swap_counter32 PRIVATE -m32)
  set_target_properties(swap_counter32 PROPERTIES C_VISIBILITY_PRESET hidden OUTPUT_NAME swap_counter
                        LIBRARY_OUTPUT_DIRECTORY ${VELOMIRE_BENCH_OUT}/lib/i386-linux-gnu)
  target_link_libraries(swap_counter32 PRIVATE ${CMAKE_DL_LIBS})
endif()

# The scene drawn with nothing else but Xlib and GLX; and a bare clear-and-swap.
add_executable(scene_floor ${VELOMIRE_BENCH_DIR}/scene_floor.c)
target_compile_definitions(scene_floor PRIVATE
  VELOMIRE_PLANET_BMP="${CMAKE_CURRENT_LIST_DIR}/../res/planet.bmp")
target_link_libraries(scene_floor PRIVATE velomire_scene OpenGL::GL X11::X11)
add_executable(clear_floor ${VELOMIRE_BENCH_DIR}/clear_floor.c)
target_link_libraries(clear_floor PRIVATE OpenGL::GL X11::X11)

add_executable(saver_bench ${VELOMIRE_BENCH_DIR}/SaverBench.cpp ${VELOMIRE_BENCH_DIR}/Run.cpp
               ${VELOMIRE_BENCH_DIR}/Rounds.cpp ${VELOMIRE_BENCH_DIR}/Report.cpp
               ${VELOMIRE_BENCH_DIR}/ProcStats.cpp ${VELOMIRE_BENCH_DIR}/BenchProcess.cpp
               ${VELOMIRE_BENCH_DIR}/../src/framework/linux/RendererThreads.cpp)
# The saver's own thread rule, for the floor run at the saver's threads.
target_include_directories(saver_bench PRIVATE ${VELOMIRE_BENCH_DIR}/../src/framework/linux)
target_compile_features(saver_bench PRIVATE cxx_std_20)
target_link_libraries(saver_bench PRIVATE test_harness X11::X11 X11::Xtst)

set_target_properties(scene_floor clear_floor saver_bench PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${VELOMIRE_BENCH_OUT})

# The Wayland row: the scene floor through EGL on a layer surface, and the
# driver that runs it, the saver and the X11 build on a headless sway. Only
# where the Wayland development files are there.
include(${CMAKE_CURRENT_LIST_DIR}/WaylandProtocols.cmake)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(BENCH_WAYLAND IMPORTED_TARGET wayland-client wayland-egl egl)
endif()
if(BENCH_WAYLAND_FOUND AND WAYLAND_PROTOCOLS_DIR AND WAYLAND_SCANNER)
  set(generated)
  velomire_wayland_protocol(generated ${CMAKE_CURRENT_LIST_DIR}/../protocols/wlr-layer-shell-unstable-v1.xml)
  velomire_wayland_protocol(generated ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
  add_executable(scene_floor_wayland ${VELOMIRE_BENCH_DIR}/scene_floor_wayland.c ${generated})
  target_include_directories(scene_floor_wayland PRIVATE ${VELOMIRE_PROTOCOL_DIR})
  target_compile_definitions(scene_floor_wayland PRIVATE
    VELOMIRE_PLANET_BMP="${CMAKE_CURRENT_LIST_DIR}/../res/planet.bmp")
  target_link_libraries(scene_floor_wayland PRIVATE PkgConfig::BENCH_WAYLAND velomire_scene OpenGL::OpenGL)
  add_executable(wayland_bench ${VELOMIRE_BENCH_DIR}/WaylandBench.cpp ${VELOMIRE_BENCH_DIR}/ProcStats.cpp
                 ${VELOMIRE_BENCH_DIR}/BenchProcess.cpp)
  target_include_directories(wayland_bench PRIVATE ${VELOMIRE_BENCH_DIR})
  target_link_libraries(wayland_bench PRIVATE test_compositors)
  target_compile_features(wayland_bench PRIVATE cxx_std_20)
  # What the saver costs while nobody sees it, on sway and on Xvfb.
  add_executable(rest_bench ${VELOMIRE_BENCH_DIR}/RestBench.cpp ${VELOMIRE_BENCH_DIR}/ProcStats.cpp
                 ${VELOMIRE_BENCH_DIR}/BenchProcess.cpp)
  target_include_directories(rest_bench PRIVATE ${VELOMIRE_BENCH_DIR})
  target_link_libraries(rest_bench PRIVATE test_compositors X11::X11)
  target_compile_features(rest_bench PRIVATE cxx_std_20)
  # A compositor that reports its outputs' power but answers frames whatever
  # the power, for the rest bench and the rest test; the interfaces' code is
  # the same for both ends.
  pkg_check_modules(BENCH_WAYLAND_SERVER IMPORTED_TARGET wayland-server)
  if(BENCH_WAYLAND_SERVER_FOUND)
    set(standin)
    velomire_wayland_protocol(standin ${CMAKE_CURRENT_LIST_DIR}/../protocols/wlr-layer-shell-unstable-v1.xml SERVER)
    velomire_wayland_protocol(standin
        ${CMAKE_CURRENT_LIST_DIR}/../protocols/wlr-output-power-management-unstable-v1.xml SERVER)
    # The layer shell names xdg_popup.
    velomire_wayland_protocol(standin ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml SERVER)
    add_executable(power_reporting_compositor ${VELOMIRE_BENCH_DIR}/power_reporting_compositor.c ${standin})
    target_include_directories(power_reporting_compositor PRIVATE ${VELOMIRE_PROTOCOL_DIR})
    target_link_libraries(power_reporting_compositor PRIVATE PkgConfig::BENCH_WAYLAND_SERVER)
    set_target_properties(power_reporting_compositor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELOMIRE_BENCH_OUT})
  endif()
  # What covering two outputs costs, on sway and on Xvfb.
  add_executable(outputs_bench ${VELOMIRE_BENCH_DIR}/OutputsBench.cpp ${VELOMIRE_BENCH_DIR}/ProcStats.cpp
                 ${VELOMIRE_BENCH_DIR}/BenchProcess.cpp)
  target_include_directories(outputs_bench PRIVATE ${VELOMIRE_BENCH_DIR})
  target_link_libraries(outputs_bench PRIVATE test_compositors X11::X11)
  target_compile_features(outputs_bench PRIVATE cxx_std_20)
  set_target_properties(scene_floor_wayland wayland_bench rest_bench outputs_bench PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${VELOMIRE_BENCH_OUT})
endif()

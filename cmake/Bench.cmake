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

# Counts glXSwapBuffers calls of any program it is preloaded into.
add_library(swap_counter SHARED ${VELOMIRE_BENCH_DIR}/swap_counter.c)
set_target_properties(swap_counter PROPERTIES C_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${VELOMIRE_BENCH_OUT})
target_link_libraries(swap_counter PRIVATE ${CMAKE_DL_LIBS})

# The scene drawn with nothing but Xlib, GLX and GLU; and a bare clear-and-swap.
add_executable(scene_floor ${VELOMIRE_BENCH_DIR}/scene_floor.c)
target_compile_definitions(scene_floor PRIVATE
  VELOMIRE_PLANET_BMP="${CMAKE_CURRENT_LIST_DIR}/../res/planet.bmp")
target_link_libraries(scene_floor PRIVATE OpenGL::GLU OpenGL::GL X11::X11)
add_executable(clear_floor ${VELOMIRE_BENCH_DIR}/clear_floor.c)
target_link_libraries(clear_floor PRIVATE OpenGL::GL X11::X11)

add_executable(saver_bench ${VELOMIRE_BENCH_DIR}/SaverBench.cpp ${VELOMIRE_BENCH_DIR}/Run.cpp
               ${VELOMIRE_BENCH_DIR}/Rounds.cpp ${VELOMIRE_BENCH_DIR}/Report.cpp
               ${VELOMIRE_BENCH_DIR}/ProcStats.cpp ${VELOMIRE_BENCH_DIR}/BenchProcess.cpp)
target_compile_features(saver_bench PRIVATE cxx_std_17)
target_link_libraries(saver_bench PRIVATE X11::X11 X11::Xtst)

set_target_properties(scene_floor clear_floor saver_bench PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${VELOMIRE_BENCH_OUT})

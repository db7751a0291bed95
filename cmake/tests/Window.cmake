# The window-level tests: the layer, the framework and the program's own
# windows on a private X server each, and rendered frames read back.
if(NOT TARGET X11::Xtst)
  message(WARNING "libXtst not found: window-level tests are not built")
  return()
endif()

# The main of the tests whose cases each run in a process of their own:
# OpenGL is set up once per process, as in the program.
add_library(test_exit_with_result_main OBJECT tests/support/ExitWithResultMain.cpp)
target_link_libraries(test_exit_with_result_main PUBLIC framework_linux GTest::gtest)

# Each program runs on its own private X server.
function(velomire_window_test name)
  velomire_add_test(${name} LABELS window TIMEOUT 120
      SOURCES ${ARGN} tests/window/WindowTestSupport.cpp
      LINKS framework_linux test_harness test_exit_with_result_main X11::Xtst X11::Xfixes GTest::gtest)
  target_include_directories(${name} PRIVATE tests/window)
endfunction()

velomire_window_test(window_input_test tests/window/InputTest.cpp)
velomire_window_test(window_queue_test tests/window/QueueTest.cpp)
velomire_window_test(window_lifecycle_test tests/window/LifecycleTest.cpp)
velomire_window_test(window_gl_test tests/window/GlTest.cpp)
velomire_window_test(window_messagebox_test tests/window/MessageBoxTest.cpp)

# Its own server, which it kills: no shared environment.
velomire_add_test(window_server_loss_test LABELS window TIMEOUT 60
    SOURCES tests/window/ServerLossTest.cpp LINKS framework_linux test_harness test_exit_with_result_main)

# Sanitizer builds: the leak suppressions hide what they name and no more.
if(VELOMIRE_SANITIZE)
  add_executable(lsan_glx_leak tests/lsan/GlxLeak.cpp)
  target_link_libraries(lsan_glx_leak PRIVATE framework_linux)
  velomire_window_test(window_leak_report_test tests/lsan/LeakReportTest.cpp)
  target_compile_definitions(window_leak_report_test PRIVATE
      VELOMIRE_GLX_LEAK="$<TARGET_FILE:lsan_glx_leak>"
      VELOMIRE_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/lsan/program.supp")
  add_dependencies(window_leak_report_test lsan_glx_leak)
endif()

# Resources need no display, but are the layer's and tested with it.
velomire_add_test(window_resources_test LABELS window
    SOURCES tests/window/ResourcesTest.cpp LINKS framework_linux test_exit_with_result_main)

# The X error scope, on a server of its own.
velomire_add_test(common_x11 PROGRAM common_x11_test LABELS window TIMEOUT 60
    SOURCES tests/common/XErrorScopeTest.cpp LINKS velomire_common_x11 test_harness GTest::gtest_main)

# The full-screen window itself, with the drawing window under it and the
# layer: its messages sent one by one.
set(VELOMIRE_DRAWING_SOURCES src/drawwnd/DrawWnd.cpp src/drawwnd/GLSetup.cpp src/drawwnd/DrawFrame.cpp
                             src/drawwnd/DrawBanner.cpp src/drawwnd/TextureHeap.cpp)
velomire_window_test(window_saverwnd_test tests/window/SaverWndTest.cpp
    src/saverwnd/SaverWnd.cpp ${VELOMIRE_DRAWING_SOURCES} res/linux/Resources.cpp ${PLANET_ASM})
target_include_directories(window_saverwnd_test PRIVATE ${VELOMIRE_APP_INCLUDES})
target_link_libraries(window_saverwnd_test PRIVATE velomire_scene)

# The framework's failure paths with the program's own drawing window. Device
# contexts fail on demand through the linker: --wrap on the layer's
# BeginPaint and GetDC (their C++ symbol names), so the product carries no
# switch for it.
velomire_window_test(window_framework_test tests/window/FrameworkFailureTest.cpp ${VELOMIRE_DRAWING_SOURCES})
target_include_directories(window_framework_test PRIVATE ${VELOMIRE_APP_INCLUDES})
target_link_libraries(window_framework_test PRIVATE velomire_scene)
target_link_options(window_framework_test PRIVATE
    -Wl,--wrap=_Z10BeginPaintP6HWND__P11PAINTSTRUCT -Wl,--wrap=_Z5GetDCP6HWND__)
velomire_window_test(window_stacking_test tests/window/StackingTest.cpp)
velomire_window_test(window_grab_test tests/window/GrabTest.cpp)
velomire_window_test(window_x_error_test tests/window/XErrorTest.cpp)
# Replaces the global allocation functions: a program of its own.
velomire_window_test(window_callback_boundary_test tests/window/CallbackBoundaryTest.cpp)

# Rendered frames read back, each case in its own process.
velomire_embed_bitmap(HALVES_ASM velomire_halves_bmp ${CMAKE_SOURCE_DIR}/res/test/halves.bmp)
set(RENDER_SOURCES tests/render/RenderHarness.cpp ${VELOMIRE_DRAWING_SOURCES})
add_executable(render_scene_test tests/render/SceneTest.cpp ${RENDER_SOURCES}
                                 res/linux/Resources.cpp ${PLANET_ASM})
add_executable(render_geometry_test tests/render/GeometryTest.cpp ${RENDER_SOURCES}
                                    tests/render/HalvesResources.cpp ${HALVES_ASM})
add_executable(render_drawwnd_edges_test tests/render/DrawWndEdgesTest.cpp ${RENDER_SOURCES}
                                         res/linux/Resources.cpp ${PLANET_ASM})
foreach(t render_scene_test render_geometry_test render_drawwnd_edges_test)
  target_include_directories(${t} PRIVATE ${VELOMIRE_APP_INCLUDES} tests/render)
  target_link_libraries(${t} PRIVATE framework_linux velomire_scene test_support test_exit_with_result_main
                                     GTest::gtest)
endforeach()
foreach(c Scene.FirstFrameInPictureColoursThenBlueOnlyAndTurning Scene.CreditLineStandsWhereTheViewPutsIt
          Scene.NarrowWindowShowsNoCreditLine)
  velomire_add_test(render_${c} PROGRAM render_scene_test ARGS --gtest_filter=${c} LABELS window)
endforeach()
foreach(c Geometry.PictureTopLiesOnThePlanetsLowerPartAndRingsBlendOrHide)
  velomire_add_test(render_${c} PROGRAM render_geometry_test ARGS --gtest_filter=${c} LABELS window)
endforeach()
foreach(c DrawWndEdges.FirstPaintLeavesTextureBlendAndDepthStateForTheFrames
          DrawWndEdges.TickBeforeTheFirstPaintDrawsNothingButAdvancesTheSpin
          DrawWndEdges.ResizeKeepsTheViewportAndPerspectiveOfTheFirstPaint
          DrawWndEdges.OnlyTimerOneDrawsAFrameOtherTimersGetTheDefaultHandling)
  velomire_add_test(render_${c} PROGRAM render_drawwnd_edges_test ARGS --gtest_filter=${c} LABELS window)
endforeach()

# The bench's scene floor against the program: the same scene calls. Not in
# sanitizer builds, which have no floor (and take no preload).
if(NOT VELOMIRE_SANITIZE)
  add_library(scene_call_trace SHARED tests/support/SceneCallTrace.c)
  target_link_libraries(scene_call_trace PRIVATE ${CMAKE_DL_LIBS})
  velomire_add_test(render_SceneFloor.DrawsTheProgramsSceneCallForCall PROGRAM render_scene_floor_test
      LABELS window SOURCES tests/render/SceneFloorTest.cpp LINKS test_support GTest::gtest_main)
  target_compile_definitions(render_scene_floor_test PRIVATE
    VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
    VELOMIRE_SCENE_FLOOR="$<TARGET_FILE:scene_floor>"
    VELOMIRE_PLANET_BMP="${CMAKE_SOURCE_DIR}/res/planet.bmp"
    VELOMIRE_SCENE_TRACE_PRELOAD="$<TARGET_FILE:scene_call_trace>")
  add_dependencies(render_scene_floor_test velomire scene_floor scene_call_trace)
endif()

# Tests of the native build. Labels: unit (no display), window (a private X
# server), process (whole programs, native and under Wine), resources (the
# Windows file read back).

add_executable(saver_mode_test tests/unit/SaverModeTest.cpp src/app/SaverMode.cpp)
target_include_directories(saver_mode_test PRIVATE src/app)
target_link_libraries(saver_mode_test PRIVATE framework_linux GTest::gtest_main)
add_test(NAME saver_mode COMMAND saver_mode_test)

add_executable(scene_logic_test tests/unit/SpinAngleTest.cpp tests/unit/BannerFontTest.cpp)
target_include_directories(scene_logic_test PRIVATE src/scene)
target_link_libraries(scene_logic_test PRIVATE GTest::gtest_main)
add_test(NAME scene_logic COMMAND scene_logic_test)

add_executable(daemon_command_line_test tests/unit/DaemonCommandLineTest.cpp
                                        src/framework/linux/DaemonCommandLine.cpp)
target_include_directories(daemon_command_line_test PRIVATE src/framework/linux)
target_link_libraries(daemon_command_line_test PRIVATE GTest::gtest_main)
add_test(NAME daemon_command_line COMMAND daemon_command_line_test)

# The entry's settings of Mesa's software renderer: threads, shader cache.
add_executable(renderer_settings_test tests/unit/RendererThreadsTest.cpp tests/unit/ShaderCacheFolderTest.cpp
                                      src/framework/linux/RendererThreads.cpp
                                      src/framework/linux/ShaderCacheFolder.cpp)
target_include_directories(renderer_settings_test PRIVATE src/framework/linux)
target_link_libraries(renderer_settings_test PRIVATE GTest::gtest_main)
add_test(NAME renderer_settings COMMAND renderer_settings_test)

# The layer's OpenGL rules and driver choice, over a stand-in driver.
add_executable(gl_policy_test tests/unit/GlPolicyTest.cpp)
target_link_libraries(gl_policy_test PRIVATE framework_linux GTest::gtest_main)
add_test(NAME gl_policy COMMAND gl_policy_test)

# The layer's input calls, read back from its window table and queue.
add_executable(layer_input_test tests/unit/LayerInputTest.cpp)
target_link_libraries(layer_input_test PRIVATE framework_linux GTest::gtest_main)
add_test(NAME layer_input COMMAND layer_input_test)

# The fresh-root scripts' reader of apt's mirror configuration.
add_test(NAME apt_source COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/apt_source_test.sh)

set_tests_properties(saver_mode scene_logic daemon_command_line renderer_settings gl_policy layer_input apt_source PROPERTIES LABELS unit)

# Shared helpers of the tests that need a display.
add_library(test_support STATIC tests/support/PrivateXvfb.cpp tests/support/ChildProcess.cpp
                                tests/support/XProbe.cpp tests/support/BoxReader.cpp
                                tests/support/SessionUser.cpp tests/support/StagedFiles.cpp)
target_include_directories(test_support PUBLIC tests/support)
target_link_libraries(test_support PUBLIC X11::X11 X11::Xext X11::Xtst X11::Xfixes X11::Xrandr)

# What another user runs, staged where that user can reach it.
add_executable(staged_files_test tests/unit/StagedFilesTest.cpp)
target_link_libraries(staged_files_test PRIVATE test_support GTest::gtest_main)
add_test(NAME staged_files COMMAND staged_files_test)
set_tests_properties(staged_files PROPERTIES LABELS unit)

add_executable(process_test tests/process/ProcessTest.cpp tests/process/SaverBuilds.cpp)
target_link_libraries(process_test PRIVATE test_support GTest::gtest)
target_compile_definitions(process_test PRIVATE
  VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
  VELOMIRE_VERSION="${PROJECT_VERSION}"
  VELOMIRE_INSTALLED_DRIVER="${VELOMIRE_INSTALLED_DRIVER_DIR}/velomire-wayland.so"
  VELOMIRE_WIN32_DIR="${CMAKE_SOURCE_DIR}/build/win32"
  VELOMIRE_WIN64_DIR="${CMAKE_SOURCE_DIR}/build/win64")
add_dependencies(process_test velomire velomire-idle velomire-nopicture velomire-nomem)
add_test(NAME process COMMAND process_test)
set_tests_properties(process PROPERTIES LABELS process TIMEOUT 1500)

# The shipped Windows file, and the 64-bit test build, read back.
add_executable(resource_check tests/resources/ResourceCheckTest.cpp tests/resources/PeResources.cpp)
target_link_libraries(resource_check PRIVATE GTest::gtest_main)
add_test(NAME resources_win32 COMMAND resource_check)
set_tests_properties(resources_win32 PROPERTIES LABELS resources
  ENVIRONMENT "VELOMIRE_SCR=${CMAKE_SOURCE_DIR}/build/win32/Velomire.scr;VELOMIRE_EXPECT_MACHINE=i386")
add_test(NAME resources_win64 COMMAND resource_check)
set_tests_properties(resources_win64 PROPERTIES LABELS resources
  ENVIRONMENT "VELOMIRE_SCR=${CMAKE_SOURCE_DIR}/build/win64/Velomire.scr;VELOMIRE_EXPECT_MACHINE=amd64")

# Rendered frames read back, each case in its own process: OpenGL is set up
# once per process, as in the program.
velomire_embed_bitmap(HALVES_ASM velomire_halves_bmp ${CMAKE_SOURCE_DIR}/res/test/halves.bmp)
set(RENDER_SOURCES tests/render/RenderHarness.cpp tests/support/ExitWithResultMain.cpp src/drawwnd/DrawWnd.cpp src/drawwnd/GLSetup.cpp
                   src/drawwnd/DrawFrame.cpp src/drawwnd/DrawBanner.cpp src/drawwnd/TextureHeap.cpp)
add_executable(render_scene_test tests/render/SceneTest.cpp ${RENDER_SOURCES}
                                 res/linux/Resources.cpp ${PLANET_ASM})
add_executable(render_geometry_test tests/render/GeometryTest.cpp ${RENDER_SOURCES}
                                    tests/render/HalvesResources.cpp ${HALVES_ASM})
add_executable(render_drawwnd_edges_test tests/render/DrawWndEdgesTest.cpp ${RENDER_SOURCES}
                                         res/linux/Resources.cpp ${PLANET_ASM})
foreach(t render_scene_test render_geometry_test render_drawwnd_edges_test)
  target_include_directories(${t} PRIVATE ${VELOMIRE_APP_INCLUDES} tests/render)
  target_link_libraries(${t} PRIVATE framework_linux velomire_scene test_support GTest::gtest)
endforeach()
foreach(c Scene.FirstFrameInPictureColoursThenBlueOnlyAndTurning Scene.CreditLineStandsWhereTheViewPutsIt
          Scene.NarrowWindowShowsNoCreditLine)
  add_test(NAME render_${c} COMMAND render_scene_test --gtest_filter=${c})
  set_tests_properties(render_${c} PROPERTIES LABELS window)
endforeach()
foreach(c Geometry.PictureTopLiesOnThePlanetsLowerPartAndRingsBlendOrHide)
  add_test(NAME render_${c} COMMAND render_geometry_test --gtest_filter=${c})
  set_tests_properties(render_${c} PROPERTIES LABELS window)
endforeach()

foreach(c DrawWndEdges.FirstPaintLeavesTextureBlendAndDepthStateForTheFrames
          DrawWndEdges.TickBeforeTheFirstPaintDrawsNothingButAdvancesTheSpin
          DrawWndEdges.ResizeKeepsTheViewportAndPerspectiveOfTheFirstPaint
          DrawWndEdges.OnlyTimerOneDrawsAFrameOtherTimersGetTheDefaultHandling)
  add_test(NAME render_${c} COMMAND render_drawwnd_edges_test --gtest_filter=${c})
  set_tests_properties(render_${c} PROPERTIES LABELS window)
endforeach()

# The bench's scene floor against the program: the same scene calls. Not in
# sanitizer builds, which have no floor (and take no preload).
if(NOT VELOMIRE_SANITIZE)
  add_library(scene_call_trace SHARED tests/support/SceneCallTrace.c)
  target_link_libraries(scene_call_trace PRIVATE ${CMAKE_DL_LIBS})
  add_executable(render_scene_floor_test tests/render/SceneFloorTest.cpp)
  target_link_libraries(render_scene_floor_test PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(render_scene_floor_test PRIVATE
    VELOMIRE_NATIVE_DIR="${CMAKE_BINARY_DIR}"
    VELOMIRE_SCENE_FLOOR="$<TARGET_FILE:scene_floor>"
    VELOMIRE_PLANET_BMP="${CMAKE_SOURCE_DIR}/res/planet.bmp"
    VELOMIRE_SCENE_TRACE_PRELOAD="$<TARGET_FILE:scene_call_trace>")
  add_dependencies(render_scene_floor_test velomire scene_floor scene_call_trace)
  add_test(NAME render_SceneFloor.DrawsTheProgramsSceneCallForCall COMMAND render_scene_floor_test)
  set_tests_properties(render_SceneFloor.DrawsTheProgramsSceneCallForCall PROPERTIES LABELS window)
endif()

# The command-line decision under libFuzzer (clang), for a bounded time;
# `make fuzz` runs it longer.
add_test(NAME fuzz_command_line COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/run-fuzz.sh 20)
set_tests_properties(fuzz_command_line PROPERTIES LABELS fuzz TIMEOUT 300)

# valgrind memcheck over a short full-screen run ended by a key.
add_test(NAME memcheck_fullscreen
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/valgrind/memcheck-fullscreen.sh $<TARGET_FILE:velomire>)
set_tests_properties(memcheck_fullscreen PROPERTIES LABELS valgrind TIMEOUT 300)
# The same run of a program that never draws (here Mesa finds no driver, so
# GL cannot start and no window comes) must fail, not come out clean.
add_test(NAME memcheck_never_drew
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/valgrind/memcheck-fullscreen.sh $<TARGET_FILE:velomire>)
set_tests_properties(memcheck_never_drew PROPERTIES LABELS valgrind TIMEOUT 300
  ENVIRONMENT LIBGL_DRIVERS_PATH=/nonexistent
  PASS_REGULAR_EXPRESSION "memcheck failed: the program('s full-screen window never came| drew no frame)")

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
add_test(NAME daemon COMMAND daemon_test --gtest_filter=-*Xfce*)
add_test(NAME daemon_xfce COMMAND daemon_test --gtest_filter=*Xfce*)
set_tests_properties(daemon daemon_xfce PROPERTIES LABELS daemon TIMEOUT 900
                     RESOURCE_LOCK velomire_package SKIP_RETURN_CODE 77)

# Debian's own checks of the source and binary package: lintian (pedantic)
# and blhc on its build log; the package is built first if `make package`
# has not.
add_test(NAME package_checks
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check-package.sh ${CMAKE_SOURCE_DIR}/build/deb)
set_tests_properties(package_checks PROPERTIES LABELS package TIMEOUT 900 RESOURCE_LOCK velomire_package)

# The full-screen window itself, with the drawing window under it and the
# layer: its messages sent one by one.
if(TARGET X11::Xtst)
  velomire_window_test(window_saverwnd_test tests/window/SaverWndTest.cpp
      src/saverwnd/SaverWnd.cpp src/drawwnd/DrawWnd.cpp src/drawwnd/GLSetup.cpp src/drawwnd/DrawFrame.cpp
      src/drawwnd/DrawBanner.cpp src/drawwnd/TextureHeap.cpp res/linux/Resources.cpp ${PLANET_ASM})
  target_include_directories(window_saverwnd_test PRIVATE ${VELOMIRE_APP_INCLUDES})
  target_link_libraries(window_saverwnd_test PRIVATE velomire_scene)
endif()

# The framework's failure paths with the program's own drawing window. Device
# contexts fail on demand through the linker: --wrap on the layer's
# BeginPaint and GetDC (their C++ symbol names), so the product carries no
# switch for it.
if(TARGET X11::Xtst)
  velomire_window_test(window_framework_test tests/window/FrameworkFailureTest.cpp
      src/drawwnd/DrawWnd.cpp src/drawwnd/GLSetup.cpp src/drawwnd/DrawFrame.cpp
      src/drawwnd/DrawBanner.cpp src/drawwnd/TextureHeap.cpp)
  target_include_directories(window_framework_test PRIVATE ${VELOMIRE_APP_INCLUDES})
  target_link_libraries(window_framework_test PRIVATE velomire_scene)
  target_link_options(window_framework_test PRIVATE
      -Wl,--wrap=_Z10BeginPaintP6HWND__P11PAINTSTRUCT -Wl,--wrap=_Z5GetDCP6HWND__)
  velomire_window_test(window_stacking_test tests/window/StackingTest.cpp)
  velomire_window_test(window_grab_test tests/window/GrabTest.cpp)
  velomire_window_test(window_x_error_test tests/window/XErrorTest.cpp)
  # Replaces the global allocation functions: a program of its own.
  velomire_window_test(window_callback_boundary_test tests/window/CallbackBoundaryTest.cpp)
endif()

# The Windows release's installer (make dist), run silently under the 32-bit
# Wine through its table of cases; skipped where 32-bit code cannot run, and
# the emulated PC runs the same cases there. The same table on 64-bit test
# builds of the installer under wine64 runs everywhere.
add_test(NAME installer_win32 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/installer/run-installer-test.sh win32)
set_tests_properties(installer_win32 PROPERTIES LABELS installer SKIP_RETURN_CODE 77 TIMEOUT 900)
add_test(NAME installer_win64 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/installer/run-installer-test.sh win64)
set_tests_properties(installer_win64 PROPERTIES LABELS installer TIMEOUT 900)

# The shipped 32-bit Velomire.scr itself, in an emulated PC where this
# machine's kernel refuses 32-bit code (the guest image is built once and
# cached). Slow: a generous limit only stops a hung run.
add_test(NAME emulator_win32
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/emulator/run-in-emulator.sh $<TARGET_FILE:process_test>)
set_tests_properties(emulator_win32 PROPERTIES LABELS emulator TIMEOUT 5400 SKIP_RETURN_CODE 77)

include(cmake/WaylandTests.cmake)
include(cmake/GnomeIdleTests.cmake)

# The Linux framework: the framework's portable core, the shared layer (the
# slice of the Win32 API that it and the program call: windows, queue,
# timers, resources) and its display drivers. The program links
# framework_linux and framework_linux_main (its entry point); window-level
# tests link framework_linux alone and bring GoogleTest's main. The name
# framework_linux stays as an alias.
set(VELOMIRE_LINUX_LAYER_SOURCES
    src/framework/linux/Layer.cpp
    src/framework/linux/WindowTable.cpp
    src/framework/linux/Queue.cpp
    src/framework/linux/Input.cpp
    src/framework/linux/Paint.cpp
    src/framework/linux/Resources.cpp
    src/framework/linux/Runtime.cpp
    src/framework/linux/DriverCalls.cpp
    src/framework/linux/Gl.cpp
    src/framework/linux/DriverChoice.cpp
    src/framework/linux/DriverModule.cpp
    src/framework/linux/StopSignals.cpp
    src/framework/linux/FreshStart.cpp
    src/framework/linux/OutputRole.cpp
    src/framework/linux/DaemonCommandLine.cpp
    src/framework/linux/MessageBox.cpp
    src/framework/linux/RendererThreads.cpp)
set(VELOMIRE_X11_SOURCES
    src/framework/x11/X11Driver.cpp
    src/framework/x11/Display.cpp
    src/framework/x11/XWindow.cpp
    src/framework/x11/Input.cpp
    src/framework/x11/Grab.cpp
    src/framework/x11/Gl.cpp
    src/framework/x11/MessageBox.cpp
    src/framework/x11/DaemonHost.cpp
    src/framework/x11/MonitorPower.cpp)

if(NOT TARGET OpenGL::GLU)
  find_library(GLU_LIBRARY GLU REQUIRED)
  add_library(OpenGL::GLU UNKNOWN IMPORTED)
  set_target_properties(OpenGL::GLU PROPERTIES IMPORTED_LOCATION ${GLU_LIBRARY})
endif()
if(NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "the X11 driver needs libXrandr (libxrandr-dev)")
endif()

add_library(framework_linux STATIC
    ${VELOMIRE_FRAMEWORK_SOURCES} ${VELOMIRE_LINUX_LAYER_SOURCES} ${VELOMIRE_X11_SOURCES})
target_include_directories(framework_linux PUBLIC
    ${CMAKE_SOURCE_DIR}/src/framework ${CMAKE_SOURCE_DIR}/src/framework/linux
    ${CMAKE_SOURCE_DIR}/src/framework/x11)
target_link_libraries(framework_linux PUBLIC X11::X11 X11::Xext X11::Xrandr OpenGL::OpenGL OpenGL::GLX OpenGL::GLU
                      ${CMAKE_DL_LIBS} velomire_common_x11)

# main(): only the program links it.
add_library(framework_linux_main OBJECT src/framework/linux/Entry.cpp src/framework/linux/HelpAndVersion.cpp
            src/framework/linux/ShaderCacheFolder.cpp)
target_link_libraries(framework_linux_main PUBLIC framework_linux)
target_compile_definitions(framework_linux_main PRIVATE VELOMIRE_VERSION="${PROJECT_VERSION}")

# Window-level tests: each program runs on its own private X server.
if(NOT VELOMIRE_TESTS)
elseif(TARGET X11::Xtst)
  function(velomire_window_test name)
    add_executable(${name} ${ARGN}
        tests/window/WindowTestSupport.cpp tests/support/PrivateXvfb.cpp
        tests/support/ExitWithResultMain.cpp)
    target_include_directories(${name} PRIVATE tests/window tests/support)
    target_link_libraries(${name} PRIVATE framework_linux X11::Xtst X11::Xfixes GTest::gtest)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS window TIMEOUT 120)
  endfunction()

  velomire_window_test(window_input_test tests/window/InputTest.cpp)
  velomire_window_test(window_queue_test tests/window/QueueTest.cpp)
  velomire_window_test(window_lifecycle_test tests/window/LifecycleTest.cpp)
  velomire_window_test(window_gl_test tests/window/GlTest.cpp)
  velomire_window_test(window_messagebox_test tests/window/MessageBoxTest.cpp)

  # Its own server, which it kills: no shared environment.
  add_executable(window_server_loss_test tests/window/ServerLossTest.cpp tests/support/PrivateXvfb.cpp
      tests/support/ExitWithResultMain.cpp)
  target_include_directories(window_server_loss_test PRIVATE tests/support)
  target_link_libraries(window_server_loss_test PRIVATE framework_linux GTest::gtest)
  add_test(NAME window_server_loss_test COMMAND window_server_loss_test)
  set_tests_properties(window_server_loss_test PROPERTIES LABELS window TIMEOUT 60)

  # Sanitizer builds: the leak suppressions hide what they name and no more.
  if(VELOMIRE_SANITIZE)
    add_executable(lsan_glx_leak tests/lsan/GlxLeak.cpp)
    target_link_libraries(lsan_glx_leak PRIVATE framework_linux)
    velomire_window_test(window_leak_report_test tests/lsan/LeakReportTest.cpp tests/support/ChildProcess.cpp)
    target_compile_definitions(window_leak_report_test PRIVATE
        VELOMIRE_GLX_LEAK="$<TARGET_FILE:lsan_glx_leak>"
        VELOMIRE_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/lsan/program.supp")
    add_dependencies(window_leak_report_test lsan_glx_leak)
  endif()

  # Resources need no display, but are the layer's and tested with it.
  add_executable(window_resources_test tests/window/ResourcesTest.cpp tests/support/ExitWithResultMain.cpp)
  target_link_libraries(window_resources_test PRIVATE framework_linux GTest::gtest)
  add_test(NAME window_resources_test COMMAND window_resources_test)
  set_tests_properties(window_resources_test PROPERTIES LABELS window)
else()
  message(WARNING "libXtst not found: window-level tests are not built")
endif()

# The Linux framework: the framework's portable core, the shared layer (the
# slice of the Win32 API that it and the program call: windows, queue,
# timers, resources) and its display drivers. The program links
# framework_linux and framework_linux_main (its entry point); window-level
# tests link framework_linux alone and bring GoogleTest's main.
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
    src/framework/linux/CoveredOutput.cpp
    src/framework/linux/NewSize.cpp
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

# main() and the program's own options and modes (src/launcher): only the
# program links them.
add_library(framework_linux_main OBJECT src/launcher/Entry.cpp src/launcher/HelpAndVersion.cpp
            src/launcher/OutputRole.cpp src/launcher/DaemonCommandLine.cpp src/launcher/StopSignals.cpp
            src/launcher/FreshStart.cpp src/launcher/ShaderCacheFolder.cpp)
target_include_directories(framework_linux_main PRIVATE ${CMAKE_SOURCE_DIR}/src/launcher)
target_link_libraries(framework_linux_main PUBLIC framework_linux)
target_compile_definitions(framework_linux_main PRIVATE VELOMIRE_VERSION="${PROJECT_VERSION}")

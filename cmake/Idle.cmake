# The idle watcher, velomire-idle: a program of its own, so that its
# libraries (wayland-client, libXss, libXRes, sd-bus) never load into the
# saver. The saver hands `--idle`, `--idle-enable`, `--idle-disable` and
# `--every-output` to it (src/launcher/IdleHandOff.cpp). Each finds the other beside
# itself in the build tree, else where the install rules put it.
pkg_check_modules(IDLE_DEPS REQUIRED IMPORTED_TARGET wayland-client libsystemd)
if(NOT TARGET X11::Xss OR NOT TARGET X11::XRes OR NOT TARGET X11::Xext)
  message(FATAL_ERROR "the idle watcher needs libXss, libXRes and libXext (libxss-dev, libxres-dev, libxext-dev)")
endif()
find_package(PlasmaWaylandProtocols REQUIRED)

set(VELOMIRE_IDLE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/velomire)
file(RELATIVE_PATH VELOMIRE_WATCHER_FROM_SAVER /${VELOMIRE_MODULE_DIR} /${VELOMIRE_IDLE_DIR}/velomire-idle)
file(RELATIVE_PATH VELOMIRE_SAVER_FROM_WATCHER /${VELOMIRE_IDLE_DIR} /${VELOMIRE_MODULE_DIR}/velomire)
file(RELATIVE_PATH VELOMIRE_COMMAND_FROM_WATCHER /${VELOMIRE_IDLE_DIR} /${CMAKE_INSTALL_BINDIR}/velomire)

set(VELOMIRE_IDLE_PROTOCOL_SOURCES)
velomire_wayland_protocol(VELOMIRE_IDLE_PROTOCOL_SOURCES
    ${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml)
velomire_wayland_protocol(VELOMIRE_IDLE_PROTOCOL_SOURCES ${PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml)
# The outputs' names, as the Wayland driver reads them (its protocol sources).
velomire_wayland_protocol(VELOMIRE_IDLE_PROTOCOL_SOURCES
    ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml)
# The cover under the saver while a lock may follow: a layer surface (whose
# protocol refers to xdg-shell's popups).
velomire_wayland_protocol(VELOMIRE_IDLE_PROTOCOL_SOURCES
    ${CMAKE_SOURCE_DIR}/protocols/wlr-layer-shell-unstable-v1.xml)
velomire_wayland_protocol(VELOMIRE_IDLE_PROTOCOL_SOURCES ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)

set(VELOMIRE_IDLE_SOURCES
    src/idle/CommandLine.cpp
    src/idle/EventLoop.cpp
    src/idle/Main.cpp
    src/idle/Programs.cpp
    src/idle/ThrottledLine.cpp
    src/idle/Watcher.cpp
    src/idle/bus/BusCalls.cpp
    src/idle/bus/InhibitorTable.cpp
    src/idle/bus/SaverGuards.cpp
    src/idle/bus/ScreenLockWatch.cpp
    src/idle/bus/ScreenSaverService.cpp
    src/idle/lock/LockCover.cpp
    src/idle/lock/LockOnResume.cpp
    src/idle/lock/Lockers.cpp
    src/idle/lock/SleepWatch.cpp
    src/idle/lock/WaylandLockCover.cpp
    src/idle/lock/X11LockCover.cpp
    src/idle/outputs/WaylandOutputs.cpp
    src/idle/outputs/X11Outputs.cpp
    src/idle/savers/EveryOutput.cpp
    src/idle/savers/EveryOutputOnce.cpp
    src/idle/savers/SaverChild.cpp
    src/idle/session/Autostart.cpp
    src/idle/session/OneWatcherLock.cpp
    src/idle/session/SessionOwner.cpp
    src/idle/sources/BlankDelay.cpp
    src/idle/sources/Sources.cpp
    src/idle/sources/WaylandIdle.cpp
    src/idle/sources/X11Idle.cpp
    ${VELOMIRE_IDLE_PROTOCOL_SOURCES})
function(velomire_watcher_program name)
  add_executable(${name} ${VELOMIRE_IDLE_SOURCES} ${ARGN})
  target_include_directories(${name} PRIVATE src/idle ${VELOMIRE_PROTOCOL_DIR})
  target_link_libraries(${name} PRIVATE PkgConfig::IDLE_DEPS X11::X11 X11::Xss X11::XRes X11::Xext X11::Xrandr
                                        velomire_common_x11 velomire_common_wayland idle_gnome)
  target_compile_definitions(${name} PRIVATE
      VELOMIRE_SAVER_FROM_WATCHER="${VELOMIRE_SAVER_FROM_WATCHER}"
      VELOMIRE_COMMAND_FROM_WATCHER="${VELOMIRE_COMMAND_FROM_WATCHER}"
      VELOMIRE_VERSION="${PROJECT_VERSION}")
endfunction()
velomire_watcher_program(velomire-idle)
# The saver's `--idle` runs it: built with the saver.
add_dependencies(velomire velomire-idle)

target_sources(framework_linux_main PRIVATE src/launcher/IdleHandOff.cpp)
target_compile_definitions(framework_linux_main PRIVATE
    VELOMIRE_WATCHER_FROM_SAVER="${VELOMIRE_WATCHER_FROM_SAVER}")

install(TARGETS velomire-idle RUNTIME DESTINATION ${VELOMIRE_IDLE_DIR})

# Its manual page, compressed as Debian wants it (see Package.cmake). No
# autostart entry is installed: each user enables the watcher.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/velomire-idle.6.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/velomire-idle.6 > ${CMAKE_BINARY_DIR}/velomire-idle.6.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/velomire-idle.6 VERBATIM)
add_custom_target(velomire_idle_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/velomire-idle.6.gz)
install(FILES ${CMAKE_BINARY_DIR}/velomire-idle.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
